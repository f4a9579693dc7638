// Screenplay versions: the current version of a project and saving a new one.
// Saving never overwrites; the service stores a new current version.
import { isAuthSessionMissingError } from '@supabase/supabase-js';
import { supabase, type BackendClient } from '../foundation/backend';
import type { LanguageCode } from '../foundation/language';

export const SCRIPT_COLUMNS =
  'id,project_id,script_type,version_number,language,title,logline,synopsis,content,is_current,approved,created_at,updated_at';

export interface Script {
  id: string;
  project_id: string;
  script_type: 'screenplay' | string;
  version_number: number;
  language: LanguageCode;
  title: string | null;
  logline: string | null;
  synopsis: string | null;
  content: string;
  is_current: boolean;
  approved: boolean;
  created_at: string;
  updated_at: string;
}

/** The project's current screenplay version, or null when it has none. */
export async function loadCurrentScript(projectId: string, client: BackendClient = supabase): Promise<Script | null> {
  const { data, error } = await client
    .from('scripts')
    .select(SCRIPT_COLUMNS)
    .eq('project_id', projectId)
    .eq('script_type', 'screenplay')
    .eq('is_current', true)
    .maybeSingle();
  if (error) throw error;
  return (data as Script | null) ?? null;
}

export async function currentUserId(client: BackendClient = supabase): Promise<string> {
  const { data, error } = await client.auth.getUser();
  // The auth client reports "no session" as an error of its own; for the
  // caller that is simply no signed-in user.
  if (error && !isAuthSessionMissingError(error)) throw error;
  const id = data?.user?.id;
  if (!id) throw new Error('USER_NOT_FOUND');
  return id;
}

/**
 * Stores `text` (trimmed) as the project's new current screenplay version,
 * carrying language, title, logline and synopsis over from `current`, and
 * mirrors it into the project's `source_text`. Gives the new version row.
 */
export async function saveScriptVersion(
  projectId: string,
  current: Pick<Script, 'language' | 'title' | 'logline' | 'synopsis'>,
  text: string,
  client: BackendClient = supabase,
): Promise<Script> {
  const content = text.trim();
  if (content === '') throw new Error('SCRIPT_CONTENT_REQUIRED');

  const userId = await currentUserId(client);

  const { data, error } = await client.rpc('save_script_version', {
    p_user_id: userId,
    p_project_id: projectId,
    p_script_type: 'screenplay',
    p_language: current.language,
    p_title: current.title ?? '',
    p_logline: current.logline ?? '',
    p_synopsis: current.synopsis ?? '',
    p_content: content,
  });
  if (error) throw error;
  const row = (Array.isArray(data) ? data[0] : data) as Script | null | undefined;
  if (!row || !row.id) throw new Error('SCRIPT_SAVE_FAILED');

  const { error: projectError } = await client
    .from('projects')
    .update({ source_text: content, updated_at: new Date().toISOString() })
    .eq('id', projectId);
  if (projectError) throw projectError;
  return row;
}

// Short words that nearly every page of a screenplay in the language has.
const COMMON_WORDS: Readonly<Record<LanguageCode, ReadonlySet<string>>> = {
  ru: new Set([
    'и',
    'в',
    'не',
    'на',
    'что',
    'он',
    'она',
    'я',
    'с',
    'как',
    'это',
    'но',
    'по',
    'к',
    'из',
    'у',
    'за',
    'мы',
    'ты',
    'вы',
    'нет',
    'да',
    'его',
    'её',
    'инт',
    'нат',
    'день',
    'ночь',
  ]),
  en: new Set([
    'the',
    'and',
    'a',
    'to',
    'of',
    'in',
    'is',
    'you',
    'he',
    'she',
    'it',
    'that',
    'on',
    'with',
    'his',
    'her',
    'for',
    'at',
    'int',
    'ext',
    'we',
    'i',
    'not',
    'day',
    'night',
  ]),
};
const WORD_WEIGHT = 5;
const MIN_LETTERS = 12;

/**
 * The language a screenplay (or an idea) is written in, from its letters
 * (Cyrillic against Latin) and its common short words, so that a few names
 * in the other script do not tip it. Null when the text has too few letters
 * to tell.
 */
export function detectScreenplayLanguage(text: string): LanguageCode | null {
  const score = { ru: 0, en: 0 };
  let letters = 0;
  for (const word of text.toLowerCase().match(/[\p{L}]+/gu) ?? []) {
    const cyrillic = (word.match(/\p{Script=Cyrillic}/gu) ?? []).length;
    const latin = (word.match(/\p{Script=Latin}/gu) ?? []).length;
    letters += cyrillic + latin;
    score.ru += cyrillic + (COMMON_WORDS.ru.has(word) ? WORD_WEIGHT : 0);
    score.en += latin + (COMMON_WORDS.en.has(word) ? WORD_WEIGHT : 0);
  }
  if (letters < MIN_LETTERS || score.ru === score.en) return null;
  return score.ru > score.en ? 'ru' : 'en';
}
