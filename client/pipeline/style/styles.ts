// Reads of the project's style options. The options themselves are written by
// the style function (generate, approve, delete); the client only lists them.
import { supabase, type BackendClient } from '../../foundation/backend';
import type { ProjectStyle } from '../records';

export const STYLE_COLUMNS =
  'id,project_id,source_type,input_text,style_prompt_en,reference_path,reference_file_name,is_active,created_at,updated_at';

export const STYLE_REFERENCE_BUCKET = 'project-style-references';

/** Signed reference addresses live an hour; they are made anew at every listing. */
const SIGNED_URL_SECONDS = 3600;

type StyleRow = Omit<ProjectStyle, 'reference_url'>;

/** A signed address of a stored reference image, or null when none can be made. */
async function signedReference(path: string, client: BackendClient): Promise<string | null> {
  try {
    const { data, error } = await client.storage.from(STYLE_REFERENCE_BUCKET).createSignedUrl(path, SIGNED_URL_SECONDS);
    if (error || !data?.signedUrl) return null;
    return data.signedUrl;
  } catch {
    // A missing picture is no reason to lose the list: the card shows without it.
    return null;
  }
}

/** The project's style options, newest first, each with its reference image's signed address. */
export async function listStyles(projectId: string, client: BackendClient = supabase): Promise<ProjectStyle[]> {
  const { data, error } = await client
    .from('project_styles')
    .select(STYLE_COLUMNS)
    .eq('project_id', projectId)
    .order('created_at', { ascending: false });
  if (error) throw error;
  const rows = (data ?? []) as unknown as StyleRow[];
  return Promise.all(
    rows.map(async (row) => ({
      ...row,
      reference_url: row.reference_path ? await signedReference(row.reference_path, client) : null,
    })),
  );
}

/** The approved style's prompt without surrounding blanks, or '' when no style is approved. */
export async function loadApprovedStylePrompt(projectId: string, client: BackendClient = supabase): Promise<string> {
  const { data, error } = await client
    .from('project_styles')
    .select('style_prompt_en')
    .eq('project_id', projectId)
    .eq('is_active', true)
    .maybeSingle();
  if (error) throw error;
  const prompt = (data as { style_prompt_en?: string | null } | null)?.style_prompt_en;
  return typeof prompt === 'string' ? prompt.trim() : '';
}
