// Runs inside the test shell's document (test builds only): saves files the
// way the workspace's export buttons do (a Blob, its object address and an
// anchor with a download name), one step at a time as the driver hands them
// out through __STEPS_URL__ (step i at ?i). A step with an href clicks that address instead.
(async () => {
  const report = (value) => window.webkit.messageHandlers.quillaryTest.postMessage(JSON.stringify(value));
  for (let i = 0; ;) {
    // Asked again when the request was dropped (a navigation turned download stops the document's loads).
    const step = await fetch(`__STEPS_URL__?${i}`).then(
      (r) => r.json(),
      () => null,
    );
    if (!step) continue;
    i += 1;
    if (step.done) break;
    const anchor = document.createElement('a');
    if (step.href) {
      anchor.href = step.href;
    } else {
      const bytes = Uint8Array.from(atob(step.base64), (c) => c.charCodeAt(0));
      anchor.href = URL.createObjectURL(new Blob([bytes], { type: step.type }));
    }
    anchor.download = step.name;
    anchor.rel = 'noopener';
    anchor.style.display = 'none';
    document.body.appendChild(anchor);
    anchor.click();
    anchor.remove();
    report({ clicked: step.name });
  }
})();
