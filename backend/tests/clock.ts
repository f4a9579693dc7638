// A backend whose clock a test moves forward instead of waiting (a test
// install only: the clock file is honoured together with --test-checkout).
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startBackend, type RunningBackend } from '../../e2e/support/backend';

export interface ClockedBackend extends RunningBackend {
  // Moves the backend's clock `ms` milliseconds further ahead.
  advance(ms: number): void;
}

export async function startClockedBackend(args: string[] = []): Promise<ClockedBackend> {
  const dir = mkdtempSync(join(tmpdir(), 'quillary-clock-'));
  const file = join(dir, 'offset');
  let offset = 0;
  writeFileSync(file, '0');
  const be = await startBackend({ testCheckout: true, args: ['--test-clock', file, ...args] });
  return {
    ...be,
    advance(ms: number) {
      offset += ms;
      writeFileSync(file, String(offset));
    },
    async stop() {
      await be.stop();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
