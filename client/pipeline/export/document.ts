// Self-contained printable HTML documents, and saving a text as a file.

/** An English text of the interface in `language`, for files the document's own translation never sees. */
export { inLanguage } from '../../foundation/translate';

export function escapeHtml(value: string): string {
  return value
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

const PRINT_STYLE = `
body { margin: 32px; color: #111; background: #fff; font: 13px/1.45 -apple-system, "Segoe UI", Roboto, Arial, sans-serif; }
h1 { font-size: 24px; margin: 0 0 4px; }
.meta { color: #666; margin: 0 0 24px; }
h2 { font-size: 16px; margin: 28px 0 8px; break-after: avoid; }
h3 { font-size: 14px; margin: 20px 0 6px; break-after: avoid; }
table { width: 100%; border-collapse: collapse; }
th, td { border-bottom: 1px solid #ddd; padding: 6px 8px; text-align: left; vertical-align: top; }
th { font-size: 11px; text-transform: uppercase; letter-spacing: .04em; color: #555; }
tr { break-inside: avoid; }
.nowrap { white-space: nowrap; }
pre { margin: 0; white-space: pre-wrap; word-break: break-word; font: 11.5px/1.45 ui-monospace, Menlo, Consolas, monospace; }
tr.prompt td { border-bottom: 1px solid #bbb; padding-top: 0; }
article { break-inside: avoid; margin-bottom: 18px; }
article p { margin: 0 0 6px; color: #444; }
article pre { padding: 10px 12px; background: #f4f4f2; border-radius: 6px; }
@page { margin: 16mm; }
@media print { body { margin: 0; } }
`;

export function printableDocument({ lang, title, body }: { lang: string; title: string; body: string }): string {
  const made = new Date().toISOString().slice(0, 10);
  return (
    `<!doctype html>\n<html lang="${escapeHtml(lang)}"><head><meta charset="utf-8">` +
    `<meta name="viewport" content="width=device-width, initial-scale=1">` +
    `<title>${escapeHtml(title)}</title><style>${PRINT_STYLE}</style></head>` +
    `<body><h1>${escapeHtml(title)}</h1><p class="meta">Quillary · ${made}</p>${body}</body></html>\n`
  );
}

/** A name that every file system takes: no separators or reserved marks, at most 80 characters. */
export function fileName(base: string, suffix: string, extension: string): string {
  const clean = base
    .normalize('NFC')
    // eslint-disable-next-line no-control-regex -- control characters are not allowed in file names
    .replace(/[\\/:*?"<>|\u0000-\u001f]+/g, ' ')
    .replace(/\s+/g, ' ')
    .trim()
    .replace(/^\.+/, '')
    .slice(0, 80)
    .trim();
  return `${clean || 'Quillary'} - ${suffix}.${extension}`;
}

/**
 * Offers a text as a download. In a browser the anchor's download saves it;
 * in the desktop window the shell answers the same download with its save
 * dialog. The address is released a minute later, once the save has read it.
 */
export function saveTextFile(name: string, content: string, type: string, doc: Document = document): void {
  saveFile(name, new Blob([content], { type }), doc);
}

/** Offers a file's bytes as a download, as `saveTextFile` does a text. */
export function saveFile(name: string, blob: Blob, doc: Document = document): void {
  const url = URL.createObjectURL(blob);
  const anchor = doc.createElement('a');
  anchor.href = url;
  anchor.download = name;
  anchor.rel = 'noopener';
  anchor.style.display = 'none';
  doc.body.appendChild(anchor);
  anchor.click();
  anchor.remove();
  window.setTimeout(() => URL.revokeObjectURL(url), 60_000);
}
