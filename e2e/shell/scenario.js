// Runs inside the test shell's document (test builds only) and reports what
// the bridge and the link interception did. __CORS_URL__ is filled in by the driver.
(async () => {
  const report = (value) => window.webkit.messageHandlers.quillaryTest.postMessage(JSON.stringify(value));
  const invoke = window.__SHELL_INTERNALS__.invoke;
  const settle = (p) => p.then((value) => ({ ok: true, value }), (value) => ({ ok: false, value }));
  const out = {};
  out.bridgeBeforePageScripts = window.__bridgeSeenByPage;
  out.status = document.getElementById('status').textContent;
  out.secureContext = window.isSecureContext;
  out.version = await settle(invoke('plugin:app|version'));
  out.unknown = await settle(invoke('no_such_command', {}));
  out.notGranted = await settle(invoke('plugin:window|close', {}));
  out.missingKey = await settle(invoke('check_for_update', {}));
  out.wrongType = await settle(invoke('download_and_install_update', { url: 'https://example.com/x.dmg', sha256: 5 }));
  out.openHttps = await settle(invoke('plugin:opener|open_url', { url: 'https://example.com/shell-test' }));
  out.openFile = await settle(invoke('plugin:opener|open_url', { url: 'file:///etc/passwd' }));
  out.cors = await fetch('__CORS_URL__').then((r) => r.text(), (e) => 'failed: ' + e);

  const clicks = [
    ['blank', {}], ['blank', { metaKey: true }], ['blank', { altKey: true }], ['blank', { button: 1 }],
    ['plain', {}], ['plain', { ctrlKey: true }], ['plain', { shiftKey: true }],
    ['mail', {}], ['script', {}], ['local', {}], ['svg', {}],
  ];
  out.clicks = clicks.map(([id, init]) => {
    let prevented = null;
    // Added after the shell's listener, so it sees the shell's verdict; it
    // then keeps the web view from following the link.
    const spy = (e) => { prevented = e.defaultPrevented; e.preventDefault(); };
    window.addEventListener('click', spy);
    const target = document.getElementById(id);
    const inner = target.firstElementChild || target;
    inner.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, composed: true, button: 0, ...init }));
    window.removeEventListener('click', spy);
    return { id, init, intercepted: prevented };
  });

  out.persisted = localStorage.getItem('quillary-test-persist');
  localStorage.setItem('quillary-test-persist', 'kept');
  // Two frames, so the document has been painted before the driver looks.
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  report({ results: out });
})();
