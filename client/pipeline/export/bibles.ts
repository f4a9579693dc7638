// The character and location bibles as one printable document: each entry's
// name, its summary and its master prompt as the workspace shows it (with the
// approved style on the style line).
import type { Character, Location } from '../records';
import { escapeHtml, printableDocument } from './document';

type Chooser = (russian: string, english: string) => string;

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
  t: Chooser,
  lang: string,
): string {
  const section = (heading: string, entries: string[], empty: string) =>
    `<section><h2>${escapeHtml(heading)}</h2>${entries.join('') || `<p>${escapeHtml(empty)}</p>`}</section>`;
  return printableDocument({
    lang,
    title: `${projectTitle} — ${t('Библии персонажей и локаций', 'Character and location bibles')}`,
    body:
      section(
        t('Персонажи', 'Characters'),
        characters.map((c) => entry(c.name, firstFilled(c.description, c.role), c.master_prompt)),
        t('Персонажей пока нет.', 'No characters yet.'),
      ) +
      section(
        t('Локации', 'Locations'),
        locations.map((l) => entry(l.name, firstFilled(l.description, l.atmosphere), l.master_prompt)),
        t('Локаций пока нет.', 'No locations yet.'),
      ),
  });
}
