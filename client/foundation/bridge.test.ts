import { afterEach, describe, expect, it, vi } from 'vitest';
import { insideDesktopShell, invoke, openUrl, shellVersion } from './bridge';
import { openOutside } from './openOutside';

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

describe('opening an address outside the client', () => {
  it.each([
    ['outside the shell', undefined, 1],
    ['inside the shell', () => Promise.resolve(null), 0],
    ['when the shell refuses', () => Promise.reject('not allowed'), 1],
  ])('%s', async (_case, shellInvoke, newWindows) => {
    if (shellInvoke) window.__SHELL_INTERNALS__ = { invoke: vi.fn(shellInvoke) };
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    const url = 'http://127.0.0.1:54321/functions/v1/quillary-legal/privacy';
    await openOutside(url);
    expect(open).toHaveBeenCalledTimes(newWindows);
    if (newWindows) expect(open).toHaveBeenCalledWith(url, '_blank', 'noopener,noreferrer');
    if (shellInvoke)
      expect(window.__SHELL_INTERNALS__!.invoke).toHaveBeenCalledWith('plugin:opener|open_url', { url }, undefined);
    open.mockRestore();
  });
});
