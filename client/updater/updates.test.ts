import { describe, expect, it } from 'vitest';
import { updateErrorText } from './updates';

const en = (_ru: string, english: string) => english;
const ru = (russian: string) => russian;

describe('updateErrorText', () => {
  it('reads error objects and plain values, codes in a fixed order', () => {
    const generic = 'Could not install the update. Please try again later.';
    const rows: [unknown, string][] = [
      ['UPDATE_HASH_MISMATCH', 'The update file failed its security check.'],
      [new Error('UPDATE_DOWNLOAD_FAILED'), 'Could not download the update. Check your connection and try again.'],
      [
        { message: 'x UPDATE_INSTALLER_LAUNCH_FAILED y' },
        'The update downloaded, but the installer could not be launched.',
      ],
      // The first listed code wins when a text holds several.
      ['UPDATE_DOWNLOAD_FAILED UPDATE_HASH_MISMATCH', 'The update file failed its security check.'],
      ['UPDATE_TOO_LARGE', generic],
      ['UPDATE_SAVE_FAILED', generic],
      ['command download_and_install_update not found', generic],
      [{ code: 'UPDATE_HASH_MISMATCH' }, generic],
      [null, generic],
      [undefined, generic],
    ];
    for (const [failure, expected] of rows) expect(updateErrorText(failure, en), String(failure)).toBe(expected);
  });

  it('speaks Russian through the chooser', () => {
    expect(updateErrorText('UPDATE_HASH_MISMATCH', ru)).toBe('Файл обновления не прошёл проверку безопасности.');
    expect(updateErrorText('UPDATE_TOO_LARGE', ru)).toBe('Не удалось установить обновление. Попробуй ещё раз позже.');
  });
});
