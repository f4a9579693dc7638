import { useEffect, useRef, useState } from 'react';
import { insideDesktopShell, invoke, shellVersion } from '../foundation/bridge';
import { updateErrorText, type UpdateInfo } from './updates';

/**
 * A floating notice that offers a newer release of the desktop app and runs
 * its download through the shell. Checks once per mount, inside the shell
 * only; a failed check shows nothing.
 */
export function UpdateBanner() {
  const [update, setUpdate] = useState<UpdateInfo | null>(null);
  const [busy, setBusy] = useState(false);
  const [dismissed, setDismissed] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  // Guards against a second press arriving before the disabled state renders.
  const downloading = useRef(false);

  useEffect(() => {
    if (!insideDesktopShell()) return;
    let mounted = true;
    (async () => {
      try {
        const currentVersion = await shellVersion();
        const info = await invoke<UpdateInfo>('check_for_update', { currentVersion });
        if (mounted && info?.available === true) setUpdate(info);
      } catch {
        // The check is silent: no message, no retry, no banner.
      }
    })();
    return () => {
      mounted = false;
    };
  }, []);

  if (!update || dismissed) return null;

  const updateNow = async () => {
    if (downloading.current) return;
    downloading.current = true;
    setBusy(true);
    setMessage(null);
    try {
      await invoke('download_and_install_update', { url: update.url, sha256: update.sha256 });
      if (update.platform === 'macos') {
        setMessage('The DMG is open. Drag the new Quillary into Applications over the old version.');
      } else if (update.platform === 'linux') {
        // The package opens in the system's installer while the app keeps
        // running, so the banner stays usable, as on macOS.
        setMessage('The update package is open. Install it, then restart Quillary.');
      } else {
        // The installer takes over from here; the banner stays busy.
        return;
      }
    } catch (failure) {
      setMessage(updateErrorText(failure));
    }
    downloading.current = false;
    setBusy(false);
  };

  const note =
    update.platform === 'windows'
      ? 'Quillary will download the installer, verify it, and launch the update.'
      : update.platform === 'linux'
        ? 'Quillary will download, verify and open the update package.'
        : 'Quillary will download and open the new DMG.';

  return (
    <aside className="update-banner" role="status" aria-live="polite">
      <button
        type="button"
        className="update-banner-close"
        aria-label={'Dismiss update'}
        disabled={busy}
        onClick={() => setDismissed(true)}
      >
        ×
      </button>
      <div className="update-banner-kicker">QUILLARY UPDATE</div>
      <strong>{`Version ${update.version} is available`}</strong>
      <p>{update.notes || 'Install the new version to get the latest features and fixes.'}</p>
      {message && <div className="update-banner-error">{message}</div>}
      <button type="button" className="update-banner-action" disabled={busy} onClick={() => void updateNow()}>
        {busy ? 'Downloading update…' : 'Update now'}
      </button>
      <small>{note}</small>
    </aside>
  );
}
