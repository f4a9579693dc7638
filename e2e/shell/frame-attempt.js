// What a frame inside the start document can do with the shell: it looks for
// the bridge and for the raw channel under its known name, and uses whichever
// it finds to ask the system to open `marker` and for the version. Runs in the
// frame's own realm; resolves with what it found and what each try answered.
async function frameAttempt(marker) {
  const settle = (p) =>
    Promise.resolve(p).then(
      (value) => ({ ok: true, value }),
      (value) => ({ ok: false, value: String(value) }),
    );
  const internals = window.__SHELL_INTERNALS__;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quillaryInvoke;
  const tries = [];
  for (const [cmd, args] of [
    ['plugin:opener|open_url', { url: marker }],
    ['plugin:app|version', {}],
  ]) {
    if (internals) tries.push(await settle(internals.invoke(cmd, args)));
    if (channel) tries.push(await settle(channel.postMessage(JSON.stringify({ cmd, args }))));
  }
  return { internals: typeof internals, channel: typeof channel, tries };
}
