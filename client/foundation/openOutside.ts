import { insideDesktopShell, openUrl } from './bridge';

/**
 * Opens an address outside the client: through the shell's open-address
 * command in the desktop shell, else (or when the command fails) in a new
 * browsing context with neither opener nor referrer. Nothing is reported.
 */
export async function openOutside(url: string): Promise<void> {
  if (insideDesktopShell()) {
    try {
      await openUrl(url);
      return;
    } catch {
      // Fall through to a new window.
    }
  }
  try {
    window.open(url, '_blank', 'noopener,noreferrer');
  } catch {
    // A blocked window is not reported either.
  }
}
