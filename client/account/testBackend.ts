// A real backend client whose HTTP requests are answered in memory, so tests
// see the exact queries the client sends (columns, order, limit, filters).
import { createClient } from '@supabase/supabase-js';
import type { BackendClient } from '../foundation/backend';

export interface SentRequest {
  method: string;
  /** `/rest/v1/<table>` or `/functions/v1/<name>`. */
  path: string;
  params: URLSearchParams;
  body: unknown;
}

export interface Reply {
  status?: number;
  body?: unknown;
}

export type Responder = (request: SentRequest) => Reply | Promise<Reply>;

const BASE = 'http://backend.test';
let clients = 0;

export function testBackend(respond: Responder) {
  const requests: SentRequest[] = [];
  const fetchStub = async (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
    const url = new URL(input instanceof Request ? input.url : String(input));
    const text = typeof init?.body === 'string' ? init.body : undefined;
    const request: SentRequest = {
      method: init?.method ?? 'GET',
      path: url.pathname,
      params: url.searchParams,
      body: text === undefined ? undefined : JSON.parse(text),
    };
    requests.push(request);
    const reply = await respond(request);
    return new Response(reply.body === undefined ? '' : JSON.stringify(reply.body), {
      status: reply.status ?? 200,
      headers: { 'Content-Type': 'application/json' },
    });
  };
  const client = createClient(BASE, 'sb_publishable_test', {
    // Each client its own storage key, so several in one document do not share a session.
    auth: {
      persistSession: false,
      autoRefreshToken: false,
      detectSessionInUrl: false,
      storageKey: `test-${(clients += 1)}`,
    },
    global: { fetch: fetchStub },
    realtime: { transport: class {} as never },
  }) as unknown as BackendClient;
  return { client, requests };
}

/** Answers table reads from fixed rows per table; anything else is a 404. */
export function tableRows(rows: Record<string, unknown[] | Reply>): Responder {
  return ({ path }) => {
    const table = path.replace('/rest/v1/', '');
    const answer = rows[table];
    if (answer === undefined) return { status: 404, body: { message: `no table ${table}` } };
    return Array.isArray(answer) ? { body: answer } : answer;
  };
}
