import { defineConfig } from 'vitest/config';

// End-to-end tests: real Chromium, the real backend, the shell under Xvfb.
// They start their own processes on free loopback ports.
export default defineConfig({
  test: {
    root: '.',
    include: ['e2e/**/*.e2e.ts', 'backend/tests/**/*.test.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
    // A real browser and real processes on a shared two-core machine: a test
    // that loses one race with the machine runs once more; twice fails the run.
    retry: 1,
    passWithNoTests: true,
  },
});
