import { describe, expect, it } from 'vitest';
import { translateText } from '../foundation/translate';
import { updateErrorText } from './updates';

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
    for (const [failure, expected] of rows) expect(updateErrorText(failure), String(failure)).toBe(expected);
  });

  it('every message has its Russian text in the catalog', () => {
    expect(translateText(updateErrorText('UPDATE_HASH_MISMATCH'))).toBe(
      'Файл обновления не прошёл проверку безопасности.',
    );
    expect(translateText(updateErrorText('UPDATE_TOO_LARGE'))).toBe(
      'Не удалось установить обновление. Попробуйте ещё раз позже.',
    );
    expect(translateText(updateErrorText('UPDATE_DOWNLOAD_FAILED'))).toMatch(/^Не удалось скачать/);
    expect(translateText(updateErrorText('UPDATE_INSTALLER_LAUNCH_FAILED'))).toMatch(/^Обновление скачано/);
  });
});
