// The AI actions of the production pipeline. Every action is one call of a
// server function, which stores its results itself; the caller re-reads the
// tables afterwards. A failure is raised as an Error whose message is an error
// code (or one of the client library's own function-call texts), and
// `errorMessage` turns it into the line the user sees.
import { FunctionsHttpError, FunctionsRelayError, PostgrestError } from '@supabase/supabase-js';
import { supabase, type BackendClient } from '../foundation/backend';
import type { LanguageCode } from '../foundation/language';
import { counted } from '../foundation/plural';
import type { Script } from '../projects/scripts';
import type { Scene, Shot } from './records';

/** The answer fields the pipeline reads; everything else of an answer is ignored. */
export interface ActionAnswer {
  ok?: unknown;
  error?: unknown;
  [field: string]: unknown;
}

export const AI_FALLBACK = 'QUILLARY_REQUEST_FAILED';

function nonEmptyText(value: unknown): string | null {
  return typeof value === 'string' && value !== '' ? value : null;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The `error` code of a failed call's JSON body, or null. The answer itself stays unread. */
async function answerErrorCode(failure: unknown): Promise<string | null> {
  if (!(failure instanceof FunctionsHttpError) && !(failure instanceof FunctionsRelayError)) return null;
  const response = (failure as { context?: unknown }).context;
  if (!response || typeof (response as Response).clone !== 'function') return null;
  try {
    const body: unknown = await (response as Response).clone().json();
    return isObject(body) ? nonEmptyText(body.error) : null;
  } catch {
    return null;
  }
}

/** How far a running function call got, as the backend reports it while the call is pending. */
export interface CallProgress {
  /** `working`, `waiting` (the model has the request) or `receiving`. */
  stage: string;
  /** Characters of the model's answer received so far. */
  receivedChars: number;
  /** For a list answer: items complete so far, of `itemsTotal`; both 0 otherwise. */
  itemsDone: number;
  itemsTotal: number;
}

type ProgressListener = (progress: CallProgress | null) => void;

export const REQUEST_ID_HEADER = 'X-Quillary-Request-Id';
export const PROGRESS_POLL_MS = 1000;
const progressListeners = new Set<ProgressListener>();

/**
 * Has every function call that starts from now on report its progress to
 * `listener` while it is pending, and null when it ends. Returns the
 * unregistering. Without a listener no call is tracked and nothing is polled.
 */
export function watchCallProgress(listener: ProgressListener): () => void {
  progressListeners.add(listener);
  return () => {
    progressListeners.delete(listener);
  };
}

function count(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;
}

/** The progress of the caller's own running call `requestId`, or null when there is none to read. */
export async function readCallProgress(
  requestId: string,
  client: BackendClient = supabase,
): Promise<CallProgress | null> {
  try {
    const { data, error } = await client.functions.invoke(`quillary-progress/${requestId}`, { method: 'GET' });
    if (error || !isObject(data) || !isObject(data.data)) return null;
    const p = data.data;
    return {
      stage: typeof p.stage === 'string' ? p.stage : 'working',
      receivedChars: count(p.received_chars),
      itemsDone: count(p.items_done),
      itemsTotal: count(p.items_total),
    };
  } catch {
    return null;
  }
}

/** The suffix of a busy label: "3/12" for a list, "1234 chars" for text, empty before the answer starts. */
export function progressSuffix(progress: CallProgress | null): string {
  if (!progress || progress.stage !== 'receiving') return '';
  if (progress.itemsTotal > 0) return `${Math.min(progress.itemsDone, progress.itemsTotal)}/${progress.itemsTotal}`;
  if (progress.receivedChars <= 0) return '';
  return `${progress.receivedChars} chars`;
}

function newRequestId(): string {
  return `req-${crypto.randomUUID()}`;
}

/** Polls the call's progress one read at a time until the returned stop is called. */
function pollProgress(requestId: string, listeners: ProgressListener[], client: BackendClient): () => void {
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const tick = async () => {
    const progress = await readCallProgress(requestId, client);
    if (stopped) return;
    if (progress) for (const listener of listeners) listener(progress);
    timer = setTimeout(() => void tick(), PROGRESS_POLL_MS);
  };
  timer = setTimeout(() => void tick(), PROGRESS_POLL_MS);
  return () => {
    stopped = true;
    clearTimeout(timer);
    for (const listener of listeners) listener(null);
  };
}

type FunctionAnswer = Awaited<ReturnType<BackendClient['functions']['invoke']>>;

/**
 * Calls the server function `name` as the client library would, and while a
 * listener watches, names the call so that its progress can be read. The
 * answer is returned untouched.
 */
export async function invokeWatched(
  name: string,
  body: Record<string, unknown>,
  client: BackendClient = supabase,
): Promise<FunctionAnswer> {
  const listeners = [...progressListeners];
  if (listeners.length === 0) return client.functions.invoke(name, { body });
  // The request id lets the backend report this call's progress to its owner.
  const requestId = newRequestId();
  const stop = pollProgress(requestId, listeners, client);
  try {
    return await client.functions.invoke(name, { body, headers: { [REQUEST_ID_HEADER]: requestId } });
  } finally {
    stop();
  }
}

/** The paid steps, by the function task (or action) that runs them. */
export type Step =
  | 'idea_to_script'
  | 'import_script'
  | 'script_to_scenes'
  | 'scene_to_storyboard'
  | 'shot_prompts'
  | 'extract_characters'
  | 'extract_locations'
  | 'generate_style'
  | 'translate'
  | 'generate_frame'
  | 'production_breakdown';

/** What each step costs, as the functions charge it. */
export const STEP_COSTS: Readonly<Record<Step, number>> = {
  idea_to_script: 8,
  import_script: 0,
  script_to_scenes: 3,
  scene_to_storyboard: 3,
  shot_prompts: 5,
  extract_characters: 4,
  extract_locations: 3,
  generate_style: 2,
  translate: 1,
  generate_frame: 4,
  production_breakdown: 2,
};

const STEP_NAMES: Readonly<Record<Step, string>> = {
  idea_to_script: 'Writing the screenplay',
  import_script: 'Screenplay import',
  script_to_scenes: 'Scene breakdown',
  scene_to_storyboard: 'Shots of the scene',
  shot_prompts: 'Shot prompt',
  extract_characters: 'Character extraction',
  extract_locations: 'Location extraction',
  generate_style: 'Style generation',
  translate: 'Prompt translation',
  generate_frame: 'Frame picture',
  production_breakdown: 'Production breakdown',
};

/** The step a function call runs, when it is one of the paid steps. */
function stepOf(name: string, body: Record<string, unknown>): Step | undefined {
  const key =
    name === 'quillary-ai' ? body.task : name === 'quillary-style' ? `${String(body.action)}_style` : body.action;
  return typeof key === 'string' && Object.prototype.hasOwnProperty.call(STEP_COSTS, key) ? (key as Step) : undefined;
}

/** The call reached no function answer that could be read: the library's own text is never shown. */
export const CALL_FAILED = 'FUNCTION_CALL_FAILED';

/**
 * A failed function call: the message is its error code; the step it ran, the
 * step's cost and (for a refusal for want of credits) the balance then.
 */
export class ActionError extends Error {
  constructor(
    code: string,
    readonly step?: Step,
    /** Filled by `withBalance` for a refusal for want of credits. */
    public balance?: number,
  ) {
    super(code);
    this.name = 'ActionError';
  }

  get cost(): number | undefined {
    return this.step ? STEP_COSTS[this.step] : undefined;
  }
}

/** The caller's credit balance as the billing view counts it; a missing row is the free plan's 10. */
export async function readBalance(client: BackendClient = supabase): Promise<number | undefined> {
  try {
    const { data, error } = await client
      .from('subscriptions')
      .select('ai_credits_monthly,ai_credits_used')
      .maybeSingle();
    if (error) return undefined;
    const row: Record<string, unknown> = isObject(data) ? data : {};
    const allowance = Number(row.ai_credits_monthly ?? 10);
    const used = Number(row.ai_credits_used ?? 0);
    return Number.isFinite(allowance) && Number.isFinite(used) ? Math.max(0, allowance - used) : undefined;
  } catch {
    return undefined;
  }
}

/** For a refusal for want of credits, notes the balance the message then states; gives the failure back. */
export async function withBalance(failure: unknown, client: BackendClient = supabase): Promise<unknown> {
  if (failure instanceof ActionError && isCreditRefusal(failure) && failure.balance === undefined)
    failure.balance = await readBalance(client);
  return failure;
}

/**
 * Sends `body` to the server function `name`. Raises the function's error code
 * when it answered one (with a failing status or with `ok` false), else
 * CALL_FAILED for a failure with a text of the library's own, else
 * `fallbackCode`, as an ActionError that names the step.
 * Any other answer is success, including one without `ok` and a plain-text one.
 */
export async function invokeFunction(
  name: string,
  body: Record<string, unknown>,
  fallbackCode: string,
  client: BackendClient = supabase,
): Promise<unknown> {
  const step = stepOf(name, body);
  const { data, error } = await invokeWatched(name, body, client);
  if (error) {
    const code = await answerErrorCode(error);
    if (code !== null) throw new ActionError(code, step);
    // The client library's own text ("non-2xx", "failed to send") is no words for the user.
    const message =
      isObject(error) || error instanceof Error ? nonEmptyText((error as { message?: unknown }).message) : null;
    throw new ActionError(message !== null ? CALL_FAILED : fallbackCode, step);
  }
  if (isObject(data) && data.ok === false) throw new ActionError(nonEmptyText(data.error) ?? fallbackCode, step);
  return data;
}

const MESSAGES: Readonly<Record<string, string>> = {
  INSUFFICIENT_CREDITS: 'Not enough AI credits.',
  CURRENT_SCREENPLAY_NOT_FOUND: 'Current screenplay not found.',
  AI_GENERATION_FAILED: 'AI generation failed. Reserved credits were refunded.',
  STYLE_GENERATION_FAILED: 'Could not generate the project style. Reserved credits were refunded.',
  STYLE_DELETE_FAILED: 'Could not delete the selected styles.',
  STYLE_ACTIVATE_FAILED: 'Could not approve this style.',
  STYLE_NOT_FOUND: 'This style no longer exists.',
  [CALL_FAILED]: 'The server did not answer. Try again.',
  REFERENCE_IMAGE_REQUIRED: 'Choose a reference image first.',
  INVALID_REFERENCE_IMAGE: 'Use a JPG, PNG or WEBP image.',
  REFERENCE_IMAGE_TOO_LARGE: 'Reference image must be 10 MB or smaller.',
  FINAL_PROMPT_TRANSLATION_FAILED: 'Could not translate the full prompt. Reserved credit was refunded.',
  STYLE_NOT_APPROVED: 'The approved project style changed. Refresh and try again.',
  CHARACTER_PROMPT_SAVE_FAILED: 'Could not save the character prompt.',
  LOCATION_PROMPT_SAVE_FAILED: 'Could not save the location prompt.',
  FRAME_GENERATION_FAILED: 'The image service made no picture; the sketch stays and the credits were returned.',
  FRAME_GENERATIONS_BUSY: 'Two pictures are already being drawn; try again when one is done.',
  FRAME_SUBJECT_NOT_FOUND: 'This shot or entry no longer exists. Refresh and try again.',
  SCENES_NOT_FOUND: 'Break the screenplay into scenes first.',
};

/**
 * Table and procedure failures: their text is the database's own and is
 * never shown, so they count as failures without a message.
 */
function isTableFailure(error: unknown): boolean {
  if (error instanceof PostgrestError) return true;
  return isObject(error) && !(error instanceof Error) && 'code' in error && 'details' in error && 'hint' in error;
}

/** The code a failure carries: its message, or UNKNOWN_ERROR without one. */
export function errorCode(error: unknown): string {
  if (isTableFailure(error)) return 'UNKNOWN_ERROR';
  let message: string | null = null;
  if (typeof error === 'string') message = error;
  else if (error instanceof Error || isObject(error)) message = nonEmptyText((error as { message?: unknown }).message);
  return message !== null && message.trim() !== '' ? message : 'UNKNOWN_ERROR';
}

/** A step's name, as the failure lines say it. */
export function stepName(step: Step): string {
  return STEP_NAMES[step];
}

/** The plain-words line of a failed paid step, or null when the table's line says enough. */
function stepFailureText(error: ActionError): string | null {
  const step = error.step ? stepName(error.step) : null;
  switch (error.message) {
    case 'INSUFFICIENT_CREDITS':
      if (!error.cost || error.balance === undefined) return null;
      return `Not enough credits: ${step} costs ${creditsText(error.cost)}, your balance is ${error.balance}.`;
    case 'AI_GENERATION_FAILED':
      return step && `${step} failed. Nothing was charged: the reserved credits were returned.`;
    case CALL_FAILED:
      return step && `${step} failed: the server did not answer. Nothing was charged.`;
    default:
      return null;
  }
}

/** The line shown for a failed operation: the table's text, else the code with blanks for underscores. */
export function errorMessage(error: unknown): string {
  if (error instanceof ActionError) {
    const text = stepFailureText(error);
    if (text !== null) return text;
  }
  const code = errorCode(error);
  return Object.prototype.hasOwnProperty.call(MESSAGES, code) ? MESSAGES[code] : code.replace(/_/g, ' ');
}

/** True for a refusal because the balance does not cover the step. */
export function isCreditRefusal(error: unknown): boolean {
  return errorCode(error) === 'INSUFFICIENT_CREDITS';
}

/** A task of the AI function; a failure without a code of its own reads as AI_FALLBACK. */
function runAiTask(body: Record<string, unknown>, client: BackendClient) {
  return invokeFunction('quillary-ai', body, AI_FALLBACK, client);
}

function firstNonEmpty(...texts: Array<string | null | undefined>): string {
  for (const text of texts) if (typeof text === 'string' && text.trim() !== '') return text;
  return '';
}

/** The text sent for a breakdown: the screenplay alone, or with the target running time in front. */
export function sceneBreakdownText(content: string, targetRuntime: unknown): string {
  const seconds =
    targetRuntime === null || targetRuntime === undefined || targetRuntime === '' ? 0 : Number(targetRuntime);
  if (!Number.isFinite(seconds) || seconds <= 0) return content;
  return [
    `TARGET FINISHED RUNTIME: ${seconds.toFixed(0)} seconds.`,
    'Scale scene start times and durations so the complete screenplay approximately fits this intended finished runtime. Preserve the screenplay story and dialogue; do not rewrite or remove major story beats solely to hit the number.',
    '',
    'SCREENPLAY:',
    content,
  ].join('\n');
}

/** Breaks the current screenplay into scenes, scaled to the project's target running time when it has one. */
export async function generateScenes(projectId: string, script: Script, client: BackendClient = supabase) {
  const { data, error } = await client
    .from('projects')
    .select('target_runtime_seconds')
    .eq('id', projectId)
    .maybeSingle();
  if (error) throw error;
  const runtime = isObject(data) ? data.target_runtime_seconds : null;
  return runAiTask(
    {
      task: 'script_to_scenes',
      text: sceneBreakdownText(script.content ?? '', runtime),
      project_id: projectId,
      script_id: script.id,
      language: script.language,
    },
    client,
  );
}

export function generateShots(projectId: string, script: Script, scene: Scene, client: BackendClient = supabase) {
  return runAiTask(
    {
      task: 'scene_to_storyboard',
      text: firstNonEmpty(scene.script_text, scene.synopsis) || 'Storyboard this scene',
      project_id: projectId,
      script_id: script.id,
      scene_id: scene.id,
      language: script.language,
    },
    client,
  );
}

/**
 * Writes the shot's prompt parts (always in English), then drops the cached
 * full prompt, which was composed from the old parts.
 */
export async function generateShotPrompts(
  projectId: string,
  script: Script,
  scene: Scene,
  shot: Shot,
  client: BackendClient = supabase,
) {
  const answer = await runAiTask(
    {
      task: 'shot_prompts',
      text: firstNonEmpty(shot.storyboard_text, shot.action) || 'Generate prompts',
      project_id: projectId,
      script_id: script.id,
      scene_id: scene.id,
      shot_id: shot.id,
      language: 'en',
    },
    client,
  );
  const { error } = await client
    .from('shots')
    .update({ final_prompt_en: null, final_prompt_ru: null, final_prompt_style_id: null })
    .eq('id', shot.id);
  if (error) throw error;
  return answer;
}

/** The function reads the current screenplay itself, so no text is sent. */
function extractBible(
  task: 'extract_characters' | 'extract_locations',
  projectId: string,
  language: LanguageCode,
  client: BackendClient,
) {
  return runAiTask({ task, text: '', project_id: projectId, language }, client);
}

export function extractCharacters(projectId: string, language: LanguageCode, client: BackendClient = supabase) {
  return extractBible('extract_characters', projectId, language, client);
}

export function extractLocations(projectId: string, language: LanguageCode, client: BackendClient = supabase) {
  return extractBible('extract_locations', projectId, language, client);
}

export interface StyleRequest {
  sourceType: 'text' | 'reference';
  inputText?: string;
  file?: File | null;
}

/** The whole file as an RFC 2397 data URL with base64 content and the type the picker reported. */
export function readFileAsDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const result = typeof reader.result === 'string' ? reader.result : '';
      const marker = result.indexOf(';base64,');
      if (!result.startsWith('data:') || marker < 0) {
        reject(new Error('REFERENCE_READ_FAILED'));
        return;
      }
      resolve(`data:${file.type};base64,${result.slice(marker + ';base64,'.length)}`);
    };
    reader.onerror = () => reject(new Error(nonEmptyText(reader.error?.message) ?? 'REFERENCE_READ_FAILED'));
    try {
      reader.readAsDataURL(file);
    } catch (failure) {
      reject(new Error(failure instanceof Error && failure.message !== '' ? failure.message : 'REFERENCE_READ_FAILED'));
    }
  });
}

/** Derives a new style option from a description or from a reference image sent inline. */
export async function generateStyle(projectId: string, request: StyleRequest, client: BackendClient = supabase) {
  const body: Record<string, unknown> = {
    action: 'generate',
    project_id: projectId,
    source_type: request.sourceType,
    input_text: (request.inputText ?? '').trim(),
  };
  if (request.sourceType === 'reference') {
    if (!request.file) throw new Error('REFERENCE_IMAGE_REQUIRED');
    body.reference_image = await readFileAsDataUrl(request.file);
    body.reference_file_name = request.file.name;
  }
  return invokeFunction('quillary-style', body, 'STYLE_GENERATION_FAILED', client);
}

/** Approves one style of the project; the empty id removes the approval. */
export function setActiveStyle(projectId: string, styleId: string, client: BackendClient = supabase) {
  return invokeFunction(
    'quillary-style',
    { action: 'set_active', project_id: projectId, style_id: styleId },
    'STYLE_ACTIVATE_FAILED',
    client,
  );
}

export async function deleteStyles(projectId: string, styleIds: string[], client: BackendClient = supabase) {
  if (styleIds.length === 0) return { ok: true, deleted: 0 };
  return invokeFunction(
    'quillary-style',
    { action: 'delete', project_id: projectId, style_ids: [...styleIds] },
    'STYLE_DELETE_FAILED',
    client,
  );
}

/**
 * Has the shot's full prompt, exactly as shown, translated to Russian. The
 * style id lets the function refuse when the approval changed meanwhile.
 */
export function translateFullPrompt(
  projectId: string,
  scene: Scene,
  shot: Shot,
  styleId: string | null,
  finalPromptEn: string,
  client: BackendClient = supabase,
) {
  return invokeFunction(
    'quillary-shot-package',
    {
      action: 'translate',
      project_id: projectId,
      scene_id: scene.id,
      shot_id: shot.id,
      style_id: styleId || null,
      final_prompt_en: finalPromptEn,
    },
    'FINAL_PROMPT_TRANSLATION_FAILED',
    client,
  );
}

/** "5 credits", "1 credit". */
export function creditsText(count: number): string {
  return counted('en', count, 'credits');
}
