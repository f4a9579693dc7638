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
