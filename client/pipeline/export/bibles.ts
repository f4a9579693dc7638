// The character and location bibles as one printable document: each entry's
// name, its summary and its master prompt as the workspace shows it (with the
// approved style on the style line).
import type { LanguageCode } from '../../foundation/language';
import type { Character, Location } from '../records';
import { escapeHtml, inLanguage, printableDocument } from './document';

function entry(name: string, summary: string | null, prompt: string | null): string {
  const about = (summary ?? '').trim();
  const text = (prompt ?? '').trim();
  return (
    `<article><h3>${escapeHtml(name)}</h3>` +
    (about ? `<p>${escapeHtml(about)}</p>` : '') +
    `<pre>${escapeHtml(text)}</pre></article>`
  );
}

function firstFilled(...texts: Array<string | null | undefined>): string | null {
  return texts.find((value) => typeof value === 'string' && value.trim() !== '') ?? null;
}

export function biblesHtml(
  projectTitle: string,
  characters: readonly Character[],
  locations: readonly Location[],
  language: LanguageCode,
): string {
  const t = (english: string) => inLanguage(language, english);
  const section = (heading: string, entries: string[], empty: string) =>
    `<section><h2>${escapeHtml(heading)}</h2>${entries.join('') || `<p>${escapeHtml(empty)}</p>`}</section>`;
  return printableDocument({
    lang: language,
    title: `${projectTitle} — ${t('Character and location bibles')}`,
    body:
      section(
        t('Characters'),
        characters.map((c) => entry(c.name, firstFilled(c.description, c.role), c.master_prompt)),
        t('No characters yet.'),
      ) +
      section(
        t('Locations'),
        locations.map((l) => entry(l.name, firstFilled(l.description, l.atmosphere), l.master_prompt)),
        t('No locations yet.'),
      ),
  });
}
