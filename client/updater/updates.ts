// What the shell's update commands answer, and how a failed download reads.

/** The answer of `check_for_update`. */
export interface UpdateInfo {
  available: boolean;
  version: string;
  notes: string;
  url: string;
  sha256: string;
  platform: string;
}

function failureText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  if (typeof failure === 'object' && failure !== null && typeof (failure as { message?: unknown }).message === 'string')
    return (failure as { message: string }).message;
  if (failure === undefined || failure === null) return '';
  return String(failure);
}

/** Turns a failed download (an error code, or a bridge failure) into a message (the catalog translates it). */
export function updateErrorText(failure: unknown): string {
  const text = failureText(failure);
  if (text.includes('UPDATE_HASH_MISMATCH')) return 'The update file failed its security check.';
  if (text.includes('UPDATE_DOWNLOAD_FAILED'))
    return 'Could not download the update. Check your connection and try again.';
  if (text.includes('UPDATE_INSTALLER_LAUNCH_FAILED'))
    return 'The update downloaded, but the installer could not be launched.';
  return 'Could not install the update. Please try again later.';
}
