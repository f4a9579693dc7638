// Runs inside the test shell's document (test builds only) and reports what
// the bridge and the link interception did. __CORS_URL__, __FRAME_URL__ and
// __FOREIGN_URL__ are filled in by the driver, frameAttempt (frame-attempt.js) is put in front.
(async () => {
  const report = (value) => window.webkit.messageHandlers.quillaryTest.postMessage(JSON.stringify(value));
  // A foreign document in the top frame (the second start goes there last).
  if (location.protocol !== 'quillary:') {
    report({ foreignTop: await frameAttempt('https://example.com/from-foreign-top') });
    return;
  }
  const invoke = window.__SHELL_INTERNALS__.invoke;
  const settle = (p) =>
    p.then(
      (value) => ({ ok: true, value }),
      (value) => ({ ok: false, value }),
    );
  const out = {};
  out.bridgeBeforePageScripts = window.__bridgeSeenByPage;
  out.status = document.getElementById('status').textContent;
  out.secureContext = window.isSecureContext;
  out.documentArea = [window.innerWidth, window.innerHeight];
  out.version = await settle(invoke('plugin:app|version'));
  out.unknown = await settle(invoke('no_such_command', {}));
  out.notGranted = await settle(invoke('plugin:window|close', {}));
  out.missingKey = await settle(invoke('check_for_update', {}));
  out.wrongType = await settle(invoke('download_and_install_update', { url: 'https://example.com/x.dmg', sha256: 5 }));
  out.openHttps = await settle(invoke('plugin:opener|open_url', { url: 'https://example.com/shell-test' }));
  out.openFile = await settle(invoke('plugin:opener|open_url', { url: 'file:///etc/passwd' }));
  out.cors = await fetch('__CORS_URL__').then(
    (r) => r.text(),
    (e) => 'failed: ' + e,
  );

  // Types as fetch sees them: the header and the body's blob.
  out.fetched = {};
  for (const url of ['/assets/index-test.js', '/robots.txt', '/', 'quillary://LOCALHOST/assets/index-test.css']) {
    out.fetched[url] = await fetch(url).then(
      async (r) => ({ status: r.status, type: r.headers.get('content-type'), blobType: (await r.blob()).type }),
      (e) => 'failed: ' + e,
    );
  }

  // Frames inside the start document: one of another origin, one of the local origin.
  const frameLoaded = (src) =>
    new Promise((resolve) => {
      const frame = document.createElement('iframe');
      frame.src = src;
      frame.addEventListener('load', () => resolve(frame), { once: true });
      document.body.appendChild(frame);
    });
  const crossAnswer = new Promise((resolve) =>
    window.addEventListener('message', (e) => {
      if (e.data && e.data.crossFrame) resolve(e.data.crossFrame);
    }),
  );
  await frameLoaded('__FRAME_URL__');
  out.crossFrame = await crossAnswer;
  const local = await frameLoaded('/landing/');
  out.localFrame = await local.contentWindow.eval('(' + frameAttempt.toString() + ')')(
    'https://example.com/from-local-frame',
  );

  const clicks = [
    ['blank', {}],
    ['blank', { metaKey: true }],
    ['blank', { altKey: true }],
    ['blank', { button: 1 }],
    ['plain', {}],
    ['plain', { ctrlKey: true }],
    ['plain', { shiftKey: true }],
    ['mail', {}],
    ['script', {}],
    ['local', {}],
    ['svg', {}],
  ];
  out.clicks = clicks.map(([id, init]) => {
    let prevented = null;
    // Added after the shell's listener, so it sees the shell's verdict; it
    // then keeps the web view from following the link.
    const spy = (e) => {
      prevented = e.defaultPrevented;
      e.preventDefault();
    };
    window.addEventListener('click', spy);
    const target = document.getElementById(id);
    const inner = target.firstElementChild || target;
    inner.dispatchEvent(
      new MouseEvent('click', { bubbles: true, cancelable: true, composed: true, button: 0, ...init }),
    );
    window.removeEventListener('click', spy);
    return { id, init, intercepted: prevented };
  });

  out.persisted = localStorage.getItem('quillary-test-persist');
  localStorage.setItem('quillary-test-persist', 'kept');
  // Two frames, so the document has been painted before the driver looks.
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  report({ results: out });
  if (out.persisted === 'kept') location.href = '__FOREIGN_URL__';
})();
