// Project records: the library's list, rename and delete, and creating a
// project with its first screenplay through the AI function.
import { PostgrestError } from '@supabase/supabase-js';
import { supabase, type BackendClient } from '../foundation/backend';
import type { LanguageCode } from '../foundation/language';
import { runtimeInstruction } from './runtime';
import { AI_FALLBACK, errorMessage, invokeFunction } from '../pipeline/ai';

export const PROJECT_COLUMNS =
  'id,user_id,title,logline,source_type,source_text,target_runtime_seconds,status,created_at,updated_at';

export type ProjectSourceType = 'idea' | 'script';
export type ProjectStatus = 'draft' | 'preproduction';

export interface Project {
  id: string;
  user_id: string;
  title: string;
  logline: string | null;
  source_type: ProjectSourceType;
  source_text: string;
  target_runtime_seconds: number | null;
  /** Shown to the user as stored. */
  status: ProjectStatus | string;
  created_at: string;
  updated_at: string;
}

/** How a project enters: written by the AI from an idea, or an imported screenplay. */
export type NewProjectMode = 'idea' | 'import';

/** The fixed text for a failed creation whose failure carries no showable message. */
export const CREATION_FAILED = 'Project creation failed';

/** The user's projects, most recently updated first. */
export async function listProjects(client: BackendClient = supabase): Promise<Project[]> {
  const { data, error } = await client
    .from('projects')
    .select(PROJECT_COLUMNS)
    .order('updated_at', { ascending: false });
  if (error) throw error;
  return (data ?? []) as Project[];
}

export async function renameProject(id: string, title: string, client: BackendClient = supabase): Promise<void> {
  const { error } = await client.from('projects').update({ title }).eq('id', id);
  if (error) throw error;
}

/** The service removes the project's dependent records with it. */
export async function deleteProject(id: string, client: BackendClient = supabase): Promise<void> {
  const { error } = await client.from('projects').delete().eq('id', id);
  if (error) throw error;
}

/** A usable running time in whole seconds, or null for "automatic". */
export function normalizeRuntime(seconds: number | null | undefined): number | null {
  if (typeof seconds !== 'number' || !Number.isFinite(seconds) || seconds <= 0) return null;
  const whole = Math.round(seconds);
  // Below half a second rounds to nothing; a zero running time means "automatic".
  return whole > 0 ? whole : null;
}

/** What the AI function is asked to write from: the idea gets the runtime instruction in front. */
export function creationText(mode: NewProjectMode, text: string, runtime: number | null): string {
  if (mode === 'idea' && runtime !== null) return `${runtimeInstruction(runtime)}\n\nUSER IDEA:\n${text}`;
  return text;
}

/**
 * Inserts the project as a draft, has the AI function store its first
 * screenplay version, then marks it as in pre-production with the AI's
 * logline. A failure after the insert leaves the draft in place, and
 * `writeFirstScreenplay` can try the draft again.
 */
export async function createProject(
  title: string,
  mode: NewProjectMode,
  text: string,
  language: LanguageCode = 'ru',
  runtimeSeconds: number | null = null,
  client: BackendClient = supabase,
): Promise<Project> {
  const runtime = normalizeRuntime(runtimeSeconds);

  const inserted = await client
    .from('projects')
    .insert({
      title,
      source_type: mode === 'idea' ? 'idea' : 'script',
      source_text: text,
      target_runtime_seconds: runtime,
      status: 'draft',
    })
    .select(PROJECT_COLUMNS)
    .single();
  if (inserted.error) throw inserted.error;
  return writeFirstScreenplay(inserted.data as Project, mode, text, language, client);
}

/**
 * Has the AI function store the project's first screenplay version (written
 * from the idea, or `text` as it is for an import), then marks the project as
 * in pre-production with the AI's logline. A refused or failed call raises an
 * ActionError that names the step; the project stays a draft.
 */
export async function writeFirstScreenplay(
  project: Pick<Project, 'id' | 'title' | 'target_runtime_seconds'>,
  mode: NewProjectMode,
  text: string,
  language: LanguageCode,
  client: BackendClient = supabase,
): Promise<Project> {
  const runtime = normalizeRuntime(project.target_runtime_seconds);
  const answer = await invokeFunction(
    'quillary-ai',
    {
      task: mode === 'idea' ? 'idea_to_script' : 'import_script',
      text: creationText(mode, text, runtime),
      title: project.title,
      project_id: project.id,
      language,
      target_runtime_seconds: runtime,
    },
    AI_FALLBACK,
    client,
  );
  const result = (answer as { data?: { logline?: unknown } | null } | null)?.data;
  const logline = result?.logline;
  const changes: { status: ProjectStatus; logline?: string } = { status: 'preproduction' };
  if (typeof logline === 'string' && logline !== '') changes.logline = logline;

  const updated = await client.from('projects').update(changes).eq('id', project.id).select(PROJECT_COLUMNS).single();
  if (updated.error) throw updated.error;
  return updated.data as Project;
}

/**
 * The text the dialog shows for a failed creation. Function failures and the
 * AI's own error codes carry a message meant for the user; a table failure's
 * text is not shown, so it gets the fixed text. A failed step is told in plain
 * words: which step, and that nothing was charged.
 */
export function creationFailureText(error: unknown): string {
  if (error instanceof Error && !(error instanceof PostgrestError) && error.message !== '') return errorMessage(error);
  return CREATION_FAILED;
}
