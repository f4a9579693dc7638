// An in-memory stand-in for the backend client, for the editor's tests: the
// tables the editor touches, the version procedure and a tiny AI function
// with a credit balance, so whole save sequences run against stored state.
// Table requests can be made to fail to see where a sequence stops.
import type { BackendClient } from '../../foundation/backend';

export type Row = Record<string, unknown>;

export interface TableRequest {
  table: string;
  op: 'select' | 'update';
  values?: Row;
  filters: Array<[string, unknown]>;
}

export interface AiCall {
  task: string;
  body: Row;
}

const COSTS: Record<string, number> = { script_to_scenes: 3, scene_to_storyboard: 3, shot_prompts: 5 };

export function memoryBackend(options: {
  tables: Record<string, Row[]>;
  credits?: number;
  userId?: string;
  /** A table request answered with a failure record instead. */
  failTable?: (request: TableRequest) => boolean;
  /** Awaited before each function call is answered, to hold a sequence mid-way. */
  gate?: (body: Row) => Promise<void>;
}) {
  const tables = options.tables;
  for (const name of ['projects', 'scripts', 'scenes', 'shots']) tables[name] ??= [];
  let credits = options.credits ?? 1000;
  let nextId = 1;
  const aiCalls: AiCall[] = [];
  const requests: TableRequest[] = [];
  const failure = { message: 'row-level failure', details: '', hint: '', code: '42501' };

  function id(prefix: string): string {
    return `${prefix}-${nextId++}`;
  }

  function from(table: string) {
    const request: TableRequest = { table, op: 'select', filters: [] };
    let columns: string[] | null = null;
    let wantsRows = true;
    const ins: Array<[string, unknown[]]> = [];
    const orders: Array<[string, boolean]> = [];

    function matching(): Row[] {
      return (tables[table] ?? []).filter(
        (row) =>
          request.filters.every(([column, value]) => row[column] === value) &&
          ins.every(([column, values]) => values.includes(row[column])),
      );
    }

    function pick(row: Row): Row {
      if (!columns) return { ...row };
      return Object.fromEntries(columns.map((column) => [column, row[column] ?? null]));
    }

    function settle(shape: 'list' | 'single' | 'maybeSingle') {
      requests.push(request);
      if (options.failTable?.(request)) return Promise.resolve({ data: null, error: failure });
      let rows = matching();
      if (request.op === 'update') for (const row of rows) Object.assign(row, request.values);
      if (!wantsRows) return Promise.resolve({ data: null, error: null });
      rows = [...rows].sort((a, b) => {
        for (const [column, ascending] of orders) {
          const x = a[column] as string | number;
          const y = b[column] as string | number;
          if (x !== y) return (x < y ? -1 : 1) * (ascending ? 1 : -1);
        }
        return 0;
      });
      const data = rows.map(pick);
      if (shape === 'list') return Promise.resolve({ data, error: null });
      if (data.length > 1 || (shape === 'single' && data.length === 0)) {
        return Promise.resolve({
          data: null,
          error: { message: 'not one row', details: '', hint: '', code: 'PGRST116' },
        });
      }
      return Promise.resolve({ data: data[0] ?? null, error: null });
    }

    const builder = {
      select(list?: string) {
        columns = list && list !== '*' ? list.split(',') : null;
        wantsRows = true;
        return builder;
      },
      update(values: Row) {
        request.op = 'update';
        request.values = values;
        wantsRows = false;
        return builder;
      },
      eq(column: string, value: unknown) {
        request.filters.push([column, value]);
        return builder;
      },
      in(column: string, values: unknown[]) {
        ins.push([column, values]);
        return builder;
      },
      order(column: string, opts?: { ascending?: boolean }) {
        orders.push([column, opts?.ascending !== false]);
        return builder;
      },
      single: () => settle('single'),
      maybeSingle: () => settle('maybeSingle'),
      then<T>(resolve: (value: { data: unknown; error: unknown }) => T, reject?: (reason: unknown) => T) {
        return settle('list').then(resolve, reject);
      },
    };
    return builder;
  }

  async function rpc(name: string, args: Row) {
    if (name !== 'save_script_version') return { data: null, error: failure };
    const versions = tables.scripts.filter((row) => row.project_id === args.p_project_id);
    for (const row of versions) row.is_current = false;
    const row: Row = {
      id: id('script'),
      project_id: args.p_project_id,
      script_type: args.p_script_type,
      version_number: Math.max(0, ...versions.map((v) => v.version_number as number)) + 1,
      language: args.p_language,
      title: args.p_title,
      logline: args.p_logline,
      synopsis: args.p_synopsis,
      content: args.p_content,
      is_current: true,
      approved: false,
    };
    tables.scripts.push(row);
    return { data: [{ ...row }], error: null };
  }

  // The AI work, reduced to what the editor relies on: a breakdown replaces
  // the screenplay's scenes (one per heading), a storyboard replaces the
  // scene's shots (one per paragraph), prompts fill the three parts.
  function runTask(body: Row) {
    const task = body.task as string;
    if (task === 'script_to_scenes') {
      const old = tables.scenes.filter((s) => s.script_id === body.script_id).map((s) => s.id);
      tables.shots = tables.shots.filter((shot) => !old.includes(shot.scene_id));
      tables.scenes = tables.scenes.filter((s) => s.script_id !== body.script_id);
      const parts = String(body.text).split(/\n(?=(?:INT|EXT)\.)/);
      parts.forEach((part, index) => {
        tables.scenes.push({
          id: id('scene'),
          project_id: body.project_id,
          script_id: body.script_id,
          scene_number: index + 1,
          title: part.split('\n')[0].trim(),
          synopsis: null,
          script_text: part.trim(),
          status: 'generated',
        });
      });
    } else if (task === 'scene_to_storyboard') {
      tables.shots = tables.shots.filter((shot) => shot.scene_id !== body.scene_id);
      const paragraphs = String(body.text)
        .split(/\n\s*\n/)
        .filter((p) => p.trim() !== '');
      paragraphs.forEach((paragraph, index) => {
        tables.shots.push(
          emptyShot({ id: id('shot'), scene_id: body.scene_id, shot_number: index + 1, storyboard_text: paragraph }),
        );
      });
    } else if (task === 'shot_prompts') {
      const shot = tables.shots.find((row) => row.id === body.shot_id);
      if (shot)
        Object.assign(shot, {
          image_prompt: `Where: ${body.text}`,
          video_prompt: 'Acting',
          negative_prompt: 'no text',
        });
    }
  }

  async function invoke(name: string, { body }: { body: Row }) {
    aiCalls.push({ task: String(body.task), body });
    await options.gate?.(body);
    const cost = COSTS[String(body.task)] ?? 0;
    if (name !== 'quillary-ai') return { data: { ok: false, error: 'UNKNOWN_FUNCTION' }, error: null };
    if (cost > credits) return { data: { ok: false, error: 'INSUFFICIENT_CREDITS' }, error: null };
    credits -= cost;
    runTask(body);
    return { data: { ok: true }, error: null };
  }

  const userId = options.userId ?? 'user-1';
  const client = {
    from,
    rpc,
    functions: { invoke },
    auth: { getUser: async () => ({ data: { user: { id: userId } }, error: null }) },
  } as unknown as BackendClient;

  return {
    client,
    tables,
    aiCalls,
    requests,
    credits: () => credits,
  };
}

export function emptyShot(fields: Row): Row {
  return {
    start_seconds: null,
    end_seconds: null,
    duration_seconds: null,
    shot_size: null,
    camera_angle: null,
    camera_movement: null,
    composition: null,
    characters_visible: [],
    action: null,
    location: null,
    lighting: null,
    emotion: null,
    dialogue: null,
    audio_notes: null,
    continuity_notes: null,
    storyboard_text: null,
    image_prompt: null,
    video_prompt: null,
    negative_prompt: null,
    image_prompt_ru: null,
    video_prompt_ru: null,
    negative_prompt_ru: null,
    final_prompt_en: null,
    final_prompt_ru: null,
    final_prompt_style_id: null,
    status: 'draft',
    ...fields,
  };
}
