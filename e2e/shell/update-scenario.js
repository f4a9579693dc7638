// Runs inside the test shell's document over the real client build (test
// builds only): waits for the update banner, reports what it offers, presses
// "Update now" and reports the outcome. The interface is switched to English
// first (the language is read once per document, so the document restarts).
(async () => {
  const report = (value) => window.webkit.messageHandlers.quillaryTest.postMessage(JSON.stringify(value));
  if (localStorage.getItem('quillary-ui-language') !== 'en') {
    localStorage.setItem('quillary-ui-language', 'en');
    location.reload();
    return;
  }
  // Resolves with test()'s first truthy value, re-testing on every change of the document.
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
      observer.observe(document.documentElement, {
        subtree: true,
        childList: true,
        characterData: true,
        attributes: true,
      });
    });
  const painted = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const text = (root, selector) => root.querySelector(selector)?.textContent ?? null;

  const banner = await until(() => document.querySelector('aside.update-banner'));
  const action = banner.querySelector('.update-banner-action');
  report({
    offered: {
      role: banner.getAttribute('role'),
      live: banner.getAttribute('aria-live'),
      kicker: text(banner, '.update-banner-kicker'),
      heading: text(banner, 'strong'),
      notes: text(banner, 'p'),
      action: action.textContent,
      close: banner.querySelector('.update-banner-close')?.getAttribute('aria-label') ?? null,
    },
  });

  action.click();
  const message = await until(() => document.querySelector('.update-banner .update-banner-error'));
  await until(() => !action.disabled);
  await painted();
  report({
    done: {
      message: message.textContent,
      action: action.textContent,
      closeEnabled: !banner.querySelector('.update-banner-close').disabled,
    },
  });
})();
