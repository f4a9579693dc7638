import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

/**
 * Builds a private copy of the client whose compiled-in backend settings point
 * at a test backend. The backend URL is fixed at build time, so a test backend
 * on a free port needs its own build; building into a temp folder leaves the
 * shared dist/ alone. Returns the folder.
 */
export async function buildClientFor(
  backend: { url: string; key: string },
  outDir?: string,
): Promise<string> {
  const dir = outDir ?? (await mkdtemp(join(tmpdir(), 'quillary-client-')));
  const env = {
    ...process.env,
    QUILLARY_BACKEND_URL: backend.url,
    QUILLARY_PUBLISHABLE_KEY: backend.key,
  };
  await new Promise<void>((resolve, reject) => {
    const child = spawn(
      process.execPath,
      ['node_modules/vite/bin/vite.js', 'build', '--outDir', dir, '--emptyOutDir', '--logLevel', 'error'],
      { env, stdio: ['ignore', 'ignore', 'pipe'] },
    );
    let stderr = '';
    child.stderr.on('data', (chunk) => (stderr += chunk));
    child.on('error', reject);
    child.on('exit', (code) =>
      code === 0 ? resolve() : reject(new Error(`client build failed (${code}): ${stderr}`)),
    );
  });
  return dir;
}

export async function removeDir(dir: string | undefined): Promise<void> {
  if (dir) await rm(dir, { recursive: true, force: true });
}
