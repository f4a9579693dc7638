// Runs in the measured window's document (the bench shell over the real client
// signed in, or the minimal window). Reports, as epoch milliseconds where a
// time is given: the first meaningful paint (the library with its new-project
// card, or the minimal page), the opening times of the new-project dialog,
// then keeps its first text field focused and reports the paint after each
// input. The driver fills in the session, its storage key and any extra style rules.
(async () => {
  const report = (value) => window.webkit.messageHandlers.quillaryTest.postMessage(JSON.stringify(value));
  const now = () => performance.timeOrigin + performance.now();
  const painted = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const until = (test) =>
    new Promise((resolve) => {
      const first = test();
      if (first) return resolve(first);
      const observer = new MutationObserver(() => {
        const value = test();
        if (value) {
          observer.disconnect();
          resolve(value);
        }
      });
      observer.observe(document.documentElement, { subtree: true, childList: true, attributes: true });
    });
  const visible = (selector) =>
    [...document.querySelectorAll(selector)].find(
      (e) => e.offsetParent !== null || (getComputedStyle(e).position === 'fixed' && !e.closest('[hidden]')),
    );

  if (location.protocol === 'quillary:' && !localStorage.getItem('__SESSION_KEY__')) {
    localStorage.setItem('__SESSION_KEY__', JSON.stringify(__SESSION__));
    report({ seeded: true });
    return;
  }
  const extra = `__EXTRA_CSS__`;
  if (extra) document.head.appendChild(Object.assign(document.createElement('style'), { textContent: extra }));

  const opener = await until(() => document.querySelector('.new-card'));
  await painted();
  const nav = performance.getEntriesByType('navigation')[0];
  report({
    phases: {
      navigationStart: performance.timeOrigin,
      domContentLoaded: nav ? nav.domContentLoadedEventEnd : null,
      painted: performance.now(),
      slowest: performance
        .getEntriesByType('resource')
        .sort((a, b) => b.responseEnd - a.responseEnd)
        .slice(0, 3)
        .map((r) => `${r.name.replace(/^.*\/\/[^/]+/, '')} ${Math.round(r.startTime)}-${Math.round(r.responseEnd)}`),
    },
  });
  report({ painted: now() });

  const opens = [];
  let field = null;
  for (let i = 0; i < 4; i++) {
    const t0 = performance.now();
    opener.click();
    const card = await until(() => visible('.modal-card'));
    await painted();
    opens.push(performance.now() - t0);
    field = card.querySelector('input:not([type]), input[type=text]');
    if (i === 3) break;
    [...card.querySelectorAll('.modal-actions button')].find((b) => /cancel|отмена/i.test(b.textContent)).click();
    await until(() => !visible('.modal-card'));
    await painted();
  }
  report({ opens });

  field.focus();
  field.addEventListener('input', () => painted().then(() => report({ key: now() })));
  await painted();
  report({ typing: true });
})();
