// Starts a real quillary-backend for a test: fresh temp data folder, free
// loopback port, the shared local publishable key.
import { spawn, spawnSync, execFile, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';
import { createClient, type SupabaseClient } from '@supabase/supabase-js';

export const LOCAL_KEY = 'sb_publishable_quillary-local-backend-default0';

export interface RunningBackend {
  url: string;
  key: string;
  dataDir: string;
  /** The PostgreSQL database it keeps its data in; none for SQLite in dataDir. */
  database?: string;
  stop(): Promise<void>;
  kill(signal?: NodeJS.Signals): void;
  cli(args: string[]): Promise<string>;
}

export function backendBinary(): string {
  return resolve(process.env.QUILLARY_BUILD_DIR ?? 'build', 'backend', 'quillary-backend');
}

// With QUILLARY_TEST_POSTGRES set (a server address, as the PostgreSQL pass
// of `make test` sets it), every backend keeps its data in a database of its
// own on that server, named after its data folder, so a backend started
// again on the same folder finds its rows.
function testDatabase(dataDir: string): string | undefined {
  const server = process.env.QUILLARY_TEST_POSTGRES;
  if (!server) return undefined;
  const name = `q_${basename(dataDir)
    .toLowerCase()
    .replace(/[^a-z0-9]/g, '_')}`;
  const created = spawnSync('psql', ['-X', '-q', '-d', server, '-c', `CREATE DATABASE "${name}"`], {
    encoding: 'utf8',
  });
  if (created.status !== 0 && !/already exists/.test(created.stderr))
    throw new Error(`cannot create the test database ${name}: ${created.stderr}`);
  const url = new URL(server);
  url.pathname = `/${name}`;
  return url.toString();
}

export async function startBackend(
  opts: {
    site?: string;
    args?: string[];
    env?: Record<string, string>;
    dataDir?: string;
    // The built-in test checkout (plans activated without payment), as `make run` has it.
    testCheckout?: boolean;
  } = {},
): Promise<RunningBackend> {
  const dataDir = opts.dataDir ?? mkdtempSync(join(tmpdir(), 'quillary-backend-'));
  const ownsDir = !opts.dataDir;
  const database = testDatabase(dataDir);
  const store = database ? ['--database', database, '--database-pool', '8'] : [];
  const args = ['serve', '--listen', '127.0.0.1:0', '--data', dataDir, '--publishable-key', LOCAL_KEY, ...store];
  if (opts.site) args.push('--site', opts.site);
  if (opts.testCheckout) args.push('--test-checkout');
  args.push(...(opts.args ?? []));
  const child: ChildProcess = spawn(backendBinary(), args, {
    env: { ...process.env, ...opts.env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr!.on('data', (d: Buffer) => {
    stderr += d.toString();
  });
  const exited = new Promise<void>((res) => child.once('exit', () => res()));

  const url = await new Promise<string>((res, rej) => {
    let out = '';
    const onData = (d: Buffer) => {
      out += d.toString();
      const m = /listening on (http:\/\/\S+)/.exec(out);
      if (m) {
        child.stdout!.off('data', onData);
        res(m[1]);
      }
    };
    child.stdout!.on('data', onData);
    child.once('exit', (code, sig) =>
      rej(new Error(`quillary-backend exited before it was ready (${code ?? sig}): ${stderr}`)),
    );
    child.once('error', rej);
  });
  child.stdout!.resume();

  return {
    url,
    key: LOCAL_KEY,
    dataDir,
    database,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        await exited;
      }
      if (ownsDir) rmSync(dataDir, { recursive: true, force: true });
    },
    kill(signal: NodeJS.Signals = 'SIGKILL') {
      child.kill(signal);
    },
    cli(cliArgs: string[]) {
      return new Promise<string>((res, rej) => {
        execFile(backendBinary(), [...cliArgs, '--data', dataDir, ...store], (err, stdout, errOut) => {
          if (err) rej(new Error(`quillary-backend ${cliArgs[0]} failed: ${errOut || err.message}`));
          else res(stdout);
        });
      });
    },
  };
}

// A client like the desktop one, but without persisted sessions or realtime.
export function makeClient(url: string, key: string): SupabaseClient {
  return createClient(url, key, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: class {} as never },
  });
}
