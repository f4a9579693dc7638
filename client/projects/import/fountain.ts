// Fountain files are screenplay text already; only their title is read out of
// the title page (which stays in the text: the breakdown skips it).

const TITLE_KEY = /^title\s*:(.*)$/i;
const ANY_KEY = /^[A-Za-z][A-Za-z ]*:/;

/** Fountain's emphasis marks removed: *, **, ***, _ around words. */
function plain(text: string): string {
  return text
    .replace(/(\*{1,3}|_)(\S(?:.*?\S)?)\1/g, '$2')
    .replace(/\s+/g, ' ')
    .trim();
}

/** True when the text opens with a title page: "Key: value" lines before the first blank line. */
export function hasTitlePage(text: string): boolean {
  const first = text
    .replace(/^\uFEFF/, '')
    .split(/\r?\n/)
    .find((line) => line.trim() !== '');
  return (
    first !== undefined &&
    ANY_KEY.test(first) &&
    /^(?:title|credit|author|authors|source|draft date|contact)\s*:/i.test(first)
  );
}

/** The title of a Fountain title page (its value, or its indented lines joined), or null. */
export function fountainTitle(text: string): string | null {
  if (!hasTitlePage(text)) return null;
  const lines = text.replace(/^\uFEFF/, '').split(/\r?\n/);
  for (let index = 0; index < lines.length && lines[index].trim() !== ''; index += 1) {
    const match = TITLE_KEY.exec(lines[index]);
    if (!match) continue;
    const parts = [match[1]];
    for (let next = index + 1; next < lines.length && /^(?:\t| {2,})\S/.test(lines[next]); next += 1) {
      parts.push(lines[next]);
    }
    const title = plain(parts.join(' '));
    return title === '' ? null : title;
  }
  return null;
}

export interface TitlePage {
  title: string;
  credit: string;
  authors: string[];
  contact: string[];
}

/** A title page in Fountain's keys; a field of several lines is written indented under its key. */
export function titlePageText(page: TitlePage): string {
  const field = (key: string, lines: string[]) => {
    const values = lines.map((line) => line.replace(/\s+/g, ' ').trim()).filter((line) => line !== '');
    if (values.length === 0) return [];
    return values.length === 1 ? [`${key}: ${values[0]}`] : [`${key}:`, ...values.map((value) => `    ${value}`)];
  };
  return [
    ...field('Title', [page.title]),
    ...field('Credit', [page.credit]),
    ...field(page.authors.length > 1 ? 'Authors' : 'Author', page.authors),
    ...field('Contact', page.contact),
  ].join('\n');
}
