// The only channel from the client to the desktop shell. The shell defines
// `__SHELL_INTERNALS__` on the window before any of our scripts run; in a
// plain browser it is absent and every command fails at once.

type ShellInvoke = (command: string, args: Record<string, unknown>, options?: unknown) => Promise<unknown>;

interface ShellInternals {
  invoke: ShellInvoke;
}

declare global {
  interface Window {
    __SHELL_INTERNALS__?: ShellInternals;
  }
}

/** True when the client runs inside the desktop shell's web view. */
export function insideDesktopShell(): boolean {
  return typeof window !== 'undefined' && '__SHELL_INTERNALS__' in window;
}

/**
 * Calls a shell command. Passes the three values through unchanged and adds
 * no handling: rejections are whatever the shell sends (usually a plain text).
 */
export function invoke<T = unknown>(
  command: string,
  args: Record<string, unknown> = {},
  options?: unknown,
): Promise<T> {
  if (!insideDesktopShell()) {
    return Promise.reject(new Error(`Cannot invoke "${command}" outside the desktop shell`));
  }
  return window.__SHELL_INTERNALS__!.invoke(command, args, options) as Promise<T>;
}

/** The application version reported by the shell. */
export function shellVersion(): Promise<string> {
  return invoke<string>('plugin:app|version');
}

/**
 * Hands an address to the system to open outside the window. `with` names a
 * program; keys whose value is undefined are left out of the arguments.
 */
export async function openUrl(url: string, openWith?: string): Promise<void> {
  const args: Record<string, unknown> = { url };
  if (openWith !== undefined) args.with = openWith;
  await invoke('plugin:opener|open_url', args);
}
