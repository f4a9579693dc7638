// A recording stand-in for the backend client in unit tests: every table
// request, procedure and function call is written down, and the test decides
// each answer.
import { vi } from 'vitest';
import type { BackendClient } from '../foundation/backend';

export interface TableCall {
  table: string;
  op: 'select' | 'insert' | 'update' | 'delete';
  values?: unknown;
  columns?: string;
  filters: Array<[string, unknown]>;
  order?: [string, { ascending?: boolean } | undefined];
  shape: 'list' | 'single' | 'maybeSingle';
}

export interface Answer {
  data?: unknown;
  error?: unknown;
}

export function fakeBackend(answers: {
  table?: (call: TableCall) => Answer;
  invoke?: (name: string, body: unknown) => Answer;
  rpc?: (name: string, args: unknown) => Answer;
  user?: () => Answer;
}) {
  const tableCalls: TableCall[] = [];

  function from(table: string) {
    const call: TableCall = { table, op: 'select', filters: [], shape: 'list' };
    const settle = () => {
      tableCalls.push(call);
      const answer = answers.table?.(call) ?? {};
      return Promise.resolve({ data: answer.data ?? null, error: answer.error ?? null });
    };
    const builder = {
      select(columns: string) {
        call.columns = columns;
        return builder;
      },
      insert(values: unknown) {
        call.op = 'insert';
        call.values = values;
        return builder;
      },
      update(values: unknown) {
        call.op = 'update';
        call.values = values;
        return builder;
      },
      delete() {
        call.op = 'delete';
        return builder;
      },
      eq(column: string, value: unknown) {
        call.filters.push([column, value]);
        return builder;
      },
      order(column: string, options?: { ascending?: boolean }) {
        call.order = [column, options];
        return builder;
      },
      single() {
        call.shape = 'single';
        return settle();
      },
      maybeSingle() {
        call.shape = 'maybeSingle';
        return settle();
      },
      then<T>(resolve: (value: { data: unknown; error: unknown }) => T, reject?: (reason: unknown) => T) {
        return settle().then(resolve, reject);
      },
    };
    return builder;
  }

  const invoke = vi.fn(async (name: string, options: { body: unknown }) => {
    const answer = answers.invoke?.(name, options.body) ?? {};
    return { data: answer.data ?? null, error: answer.error ?? null };
  });
  const rpc = vi.fn(async (name: string, args: unknown) => {
    const answer = answers.rpc?.(name, args) ?? {};
    return { data: answer.data ?? null, error: answer.error ?? null };
  });
  const getUser = vi.fn(async () => {
    const answer = answers.user?.() ?? {};
    return { data: answer.data ?? { user: null }, error: answer.error ?? null };
  });

  const client = { from, rpc, functions: { invoke }, auth: { getUser } } as unknown as BackendClient;
  return { client, tableCalls, invoke, rpc, getUser };
}
