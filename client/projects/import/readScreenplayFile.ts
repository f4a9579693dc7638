// A chosen or dropped screenplay file as screenplay text and, where the file
// has a title page, its title. Every failure is a ScreenplayFileError with a
// code the dialog turns into one line of text; nothing is changed on failure.
import { FdxReadError, fdxToScreenplay } from './fdx';
import { fountainTitle, hasTitlePage } from './fountain';
import { cleanPages, pagesFromPlainText } from './pageText';
import { loadPdfLibrary, PdfReadError, readPdfPages } from './pdf';
import { screenplayShape } from './screenplayText';

/** 10 MiB: a feature screenplay is well under 1 MB as text and a few MB as PDF. */
export const MAX_SCREENPLAY_FILE_BYTES = 10 * 1024 * 1024;

export const SCREENPLAY_FILE_ACCEPT = '.fountain,.spmd,.fdx,.pdf,.txt';

export type ScreenplayFileKind = 'fountain' | 'fdx' | 'pdf' | 'text';

export type ScreenplayFileErrorCode =
  | 'FILE_TOO_LARGE'
  | 'FILE_TYPE'
  | 'FILE_EMPTY'
  | 'FILE_UNREADABLE'
  | 'NOT_SCREENPLAY'
  | 'XML_BROKEN'
  | 'PDF_ENCRYPTED'
  | 'PDF_BROKEN'
  | 'PDF_NO_TEXT'
  | 'PDF_READER_UNAVAILABLE';

export class ScreenplayFileError extends Error {
  constructor(readonly code: ScreenplayFileErrorCode) {
    super(code);
    this.name = 'ScreenplayFileError';
  }
}

export interface ImportedScreenplay {
  text: string;
  title: string | null;
  kind: ScreenplayFileKind;
}

export interface ReadOptions {
  /** The PDF library to use instead of the document's lazily loaded one (tests run it in Node). */
  pdfLibrary?: typeof import('pdfjs-dist');
}

function kindOf(name: string): ScreenplayFileKind | null {
  const extension = /\.([^.]+)$/.exec(name.toLowerCase())?.[1];
  if (extension === 'fountain' || extension === 'spmd') return 'fountain';
  if (extension === 'fdx') return 'fdx';
  if (extension === 'pdf') return 'pdf';
  if (extension === 'txt' || extension === 'text') return 'text';
  return null;
}

async function bytesOf(file: Blob): Promise<Uint8Array> {
  try {
    if (typeof file.arrayBuffer === 'function') return new Uint8Array(await file.arrayBuffer());
    return await new Promise<Uint8Array>((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
      reader.onerror = () => reject(reader.error);
      reader.readAsArrayBuffer(file);
    });
  } catch {
    throw new ScreenplayFileError('FILE_UNREADABLE');
  }
}

function startsWith(bytes: Uint8Array, magic: string): boolean {
  return magic.split('').every((char, index) => bytes[index] === char.charCodeAt(0));
}

/** UTF-8 (with or without its mark), UTF-16 with a mark, otherwise the Cyrillic Windows code page. */
export function decodeText(bytes: Uint8Array): string {
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return new TextDecoder('utf-16le').decode(bytes.subarray(2));
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return new TextDecoder('utf-16be').decode(bytes.subarray(2));
  // A NUL byte means a binary file (a word processor's, an image) whatever its name says.
  if (bytes.includes(0)) throw new ScreenplayFileError('NOT_SCREENPLAY');
  let text: string;
  try {
    text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    // Older Russian texts are often saved in this code page.
    text = new TextDecoder('windows-1251').decode(bytes);
  }
  return text.replace(/^\uFEFF/, '').replace(/\r\n?/g, '\n');
}

function checked(imported: ImportedScreenplay): ImportedScreenplay {
  const shape = screenplayShape(imported.text);
  if (shape.headings === 0 && shape.cues === 0) throw new ScreenplayFileError('NOT_SCREENPLAY');
  return imported;
}

export async function readScreenplayFile(file: File, options: ReadOptions = {}): Promise<ImportedScreenplay> {
  const kind = kindOf(file.name);
  if (kind === null) throw new ScreenplayFileError('FILE_TYPE');
  if (file.size > MAX_SCREENPLAY_FILE_BYTES) throw new ScreenplayFileError('FILE_TOO_LARGE');
  if (file.size === 0) throw new ScreenplayFileError('FILE_EMPTY');
  const bytes = await bytesOf(file);

  if (kind === 'pdf' || startsWith(bytes, '%PDF-')) {
    if (!startsWith(bytes, '%PDF-')) throw new ScreenplayFileError('PDF_BROKEN');
    const library =
      options.pdfLibrary ??
      (await loadPdfLibrary().catch(() => {
        throw new ScreenplayFileError('PDF_READER_UNAVAILABLE');
      }));
    try {
      const cleaned = cleanPages(await readPdfPages(bytes, library));
      return checked({ text: cleaned.text, title: cleaned.title, kind: 'pdf' });
    } catch (failure) {
      if (failure instanceof PdfReadError) throw new ScreenplayFileError(failure.code);
      throw failure;
    }
  }

  const text = decodeText(bytes);
  if (text.trim() === '') throw new ScreenplayFileError('FILE_EMPTY');

  if (kind === 'fdx' || /^\s*<\?xml[^>]*>\s*<FinalDraft\b/.test(text)) {
    try {
      return checked({ ...fdxToScreenplay(text), kind: 'fdx' });
    } catch (failure) {
      if (failure instanceof FdxReadError) {
        throw new ScreenplayFileError(failure.code === 'XML_BROKEN' ? 'XML_BROKEN' : 'NOT_SCREENPLAY');
      }
      throw failure;
    }
  }

  if (kind === 'fountain' || hasTitlePage(text)) {
    return checked({ text: text.trim(), title: fountainTitle(text), kind: 'fountain' });
  }
  const cleaned = cleanPages(pagesFromPlainText(text));
  return checked({ text: cleaned.text, title: cleaned.title, kind: 'text' });
}
