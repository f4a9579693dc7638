import { afterEach, expect, it, vi } from 'vitest';
import { copyToClipboard } from './clipboard';

afterEach(() => {
  vi.unstubAllGlobals();
  delete (document as { execCommand?: unknown }).execCommand;
});

it('writes through the asynchronous clipboard and passes on its failure', async () => {
  const writeText = vi.fn(async () => undefined);
  vi.stubGlobal('navigator', { clipboard: { writeText } });
  await copyToClipboard(' a\nb ');
  expect(writeText).toHaveBeenCalledWith(' a\nb ');

  writeText.mockRejectedValueOnce(new DOMException('denied', 'NotAllowedError'));
  await expect(copyToClipboard('x')).rejects.toThrow('denied');
});

it('without it, copies the selected text of a hidden text area and removes the area again', async () => {
  vi.stubGlobal('navigator', {});
  const seen: Array<{ selected: string; position: string; opacity: string }> = [];
  (document as { execCommand?: unknown }).execCommand = vi.fn((command: string) => {
    const area =
      document.activeElement instanceof HTMLTextAreaElement
        ? document.activeElement
        : document.querySelector('textarea');
    expect(command).toBe('copy');
    seen.push({
      selected: area ? area.value.slice(area.selectionStart, area.selectionEnd) : '',
      position: area?.style.position ?? '',
      opacity: area?.style.opacity ?? '',
    });
    return true;
  });

  await copyToClipboard('INT. PIER — NIGHT');
  expect(seen).toEqual([{ selected: 'INT. PIER — NIGHT', position: 'fixed', opacity: '0' }]);
  expect(document.querySelector('textarea')).toBeNull();
});

it('reports no failure on the fallback path', async () => {
  vi.stubGlobal('navigator', {});
  (document as { execCommand?: unknown }).execCommand = vi.fn(() => {
    throw new Error('not allowed');
  });
  await expect(copyToClipboard('x')).resolves.toBeUndefined();
  expect(document.querySelector('textarea')).toBeNull();
});
