// Generated pictures of shots and bible entries. The frames function writes
// them (every version kept); the client lists them with signed addresses and
// asks for new ones.
import { supabase, type BackendClient } from '../../foundation/backend';
import { ActionError, invokeFunction } from '../ai';
import { STYLE_REFERENCE_BUCKET } from '../style/styles';

export type FrameSubject = 'shot' | 'character' | 'location';

export interface Frame {
  id: string;
  subject_kind: FrameSubject;
  subject_id: string;
  width: number;
  height: number;
  approved: boolean;
  created_at: string;
  /** Signed address of the picture, valid for an hour; null when none could be made. */
  url: string | null;
}

export const FRAME_COLUMNS = 'id,subject_kind,subject_id,storage_path,width,height,approved,created_at';
export const FRAME_COST = 4;
const SIGNED_URL_SECONDS = 3600;

/** Said when the backend has no image service: the sketch stays. */
export const NO_IMAGE_SERVICE = 'No image service is configured, so the sketch stays. Nothing was charged.';

/** A signed address of a stored picture, or null: a missing file leaves its frame's sketch. */
async function signed(path: string, client: BackendClient): Promise<string | null> {
  try {
    const { data, error } = await client.storage.from(STYLE_REFERENCE_BUCKET).createSignedUrl(path, SIGNED_URL_SECONDS);
    return error || !data?.signedUrl ? null : data.signedUrl;
  } catch {
    return null;
  }
}

/** The project's pictures, newest first, each with a signed address. */
export async function loadFrames(projectId: string, client: BackendClient = supabase): Promise<Frame[]> {
  const { data, error } = await client
    .from('frames')
    .select(FRAME_COLUMNS)
    .eq('project_id', projectId)
    .order('created_at', { ascending: false });
  if (error) throw error;
  const rows = (data ?? []) as unknown as Array<Omit<Frame, 'url'> & { storage_path: string }>;
  if (rows.length === 0) return [];
  const urls = await Promise.all(rows.map((row) => signed(row.storage_path, client)));
  return rows.map(({ storage_path: _path, ...row }, index) => ({ ...row, url: urls[index] }));
}

/** Asks for a new picture of a subject from its composed prompt. */
export async function generateFrame(
  projectId: string,
  subject: FrameSubject,
  subjectId: string,
  prompt: string,
  client: BackendClient = supabase,
): Promise<void> {
  try {
    await invokeFunction(
      'quillary-frames',
      { action: 'generate_frame', project_id: projectId, subject_kind: subject, subject_id: subjectId, prompt },
      'FRAME_GENERATION_FAILED',
      client,
    );
  } catch (failure) {
    if (failure instanceof ActionError && failure.message === 'IMAGE_SERVICE_NOT_CONFIGURED')
      throw new Error(NO_IMAGE_SERVICE, { cause: failure });
    throw failure;
  }
}

/** Makes one picture the subject's approved one: the look its shots follow. */
export async function approveFrame(projectId: string, frameId: string, client: BackendClient = supabase) {
  await invokeFunction(
    'quillary-frames',
    { action: 'approve_frame', project_id: projectId, frame_id: frameId },
    'FRAME_NOT_FOUND',
    client,
  );
}

/** The pictures of each subject, newest first. */
export function framesBySubject(frames: readonly Frame[]): Map<string, Frame[]> {
  const by = new Map<string, Frame[]>();
  for (const frame of frames) by.set(frame.subject_id, [...(by.get(frame.subject_id) ?? []), frame]);
  return by;
}
