import { afterEach, describe, expect, it, vi } from 'vitest';
import { insideDesktopShell, invoke, openUrl, shellVersion } from './bridge';

afterEach(() => {
  delete window.__SHELL_INTERNALS__;
});

describe('bridge', () => {
  it('outside the shell reports so and attempts nothing', async () => {
    expect(insideDesktopShell()).toBe(false);
    await expect(invoke('check_for_update', { currentVersion: '0.1.7' })).rejects.toThrow(/outside the desktop shell/);
  });

  it('passes calls through to the shell unchanged', async () => {
    const shellInvoke = vi.fn(async (command: string, _args: Record<string, unknown>, _options?: unknown) =>
      command === 'plugin:app|version' ? '0.1.7' : null,
    );
    window.__SHELL_INTERNALS__ = { invoke: shellInvoke };
    expect(insideDesktopShell()).toBe(true);

    expect(await shellVersion()).toBe('0.1.7');
    expect(await openUrl('https://example.com/')).toBeUndefined();
    await openUrl('mailto:a@example.com', 'mail-app');
    await invoke('x');
    expect(shellInvoke.mock.calls).toEqual([
      ['plugin:app|version', {}, undefined],
      ['plugin:opener|open_url', { url: 'https://example.com/' }, undefined],
      ['plugin:opener|open_url', { url: 'mailto:a@example.com', with: 'mail-app' }, undefined],
      ['x', {}, undefined],
    ]);
    expect(Object.keys(shellInvoke.mock.calls[1][1])).toEqual(['url']);
  });

  it('propagates the shell’s plain-text rejection', async () => {
    window.__SHELL_INTERNALS__ = { invoke: () => Promise.reject('url not allowed by the opener scope') };
    await expect(openUrl('file:///etc/passwd')).rejects.toBe('url not allowed by the opener scope');
  });
});
