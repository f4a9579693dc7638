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

type Chooser = (russian: string, english: string) => string;

function failureText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  if (typeof failure === 'object' && failure !== null && typeof (failure as { message?: unknown }).message === 'string')
    return (failure as { message: string }).message;
  if (failure === undefined || failure === null) return '';
  return String(failure);
}

/** Turns a failed download (an error code, or a bridge failure) into a message. */
export function updateErrorText(failure: unknown, t: Chooser): string {
  const text = failureText(failure);
  if (text.includes('UPDATE_HASH_MISMATCH'))
    return t('Файл обновления не прошёл проверку безопасности.', 'The update file failed its security check.');
  if (text.includes('UPDATE_DOWNLOAD_FAILED'))
    return t(
      'Не удалось скачать обновление. Проверь интернет и попробуй ещё раз.',
      'Could not download the update. Check your connection and try again.',
    );
  if (text.includes('UPDATE_INSTALLER_LAUNCH_FAILED'))
    return t(
      'Обновление скачано, но установщик не запустился.',
      'The update downloaded, but the installer could not be launched.',
    );
  return t(
    'Не удалось установить обновление. Попробуй ещё раз позже.',
    'Could not install the update. Please try again later.',
  );
}
