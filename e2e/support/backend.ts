// Starts a real quillary-backend for a test: fresh temp data folder, free
// loopback port, the shared local publishable key.
import { spawn, execFile, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createClient, type SupabaseClient } from '@supabase/supabase-js';

export const LOCAL_KEY = 'sb_publishable_quillary-local-backend-default0';

export interface RunningBackend {
  url: string;
  key: string;
  dataDir: string;
  stop(): Promise<void>;
  kill(signal?: NodeJS.Signals): void;
  cli(args: string[]): Promise<string>;
}

export function backendBinary(): string {
  return resolve(process.env.QUILLARY_BUILD_DIR ?? 'build', 'backend', 'quillary-backend');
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
  const args = ['serve', '--listen', '127.0.0.1:0', '--data', dataDir, '--publishable-key', LOCAL_KEY];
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
        execFile(backendBinary(), [...cliArgs, '--data', dataDir], (err, stdout, errOut) => {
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
