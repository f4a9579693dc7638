/// <reference types="vitest/config" />
import { defineConfig, loadEnv } from 'vite';
import react from '@vitejs/plugin-react';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { siteBuildPlugin } from './client/design/siteBuildPlugin.js';

// The version the packages carry (the top CMakeLists.txt's project version),
// shown by the client wherever it names its version.
function projectVersion(): string {
  const cmake = readFileSync(new URL('./CMakeLists.txt', import.meta.url), 'utf8');
  const version = /^project\(quillary VERSION (\d+\.\d+\.\d+)\b/m.exec(cmake)?.[1];
  if (!version) throw new Error('CMakeLists.txt names no project version');
  return version;
}

// The backdrop stills with their colour filter applied (client/design/backdrops/bake.mjs)
// keep their place and name, as /assets/<filter>/cinema/<still>.webp, so a
// rule names the still it shows; they are made once and never change.
const FILTERED_STILL = /(?:^|\/)design\/backdrops\/filtered\/([a-z]+\/cinema\/[\w-]+\.webp)$/;

function assetFileName(asset: { originalFileNames?: readonly string[] }): string {
  for (const original of asset.originalFileNames ?? []) {
    const still = FILTERED_STILL.exec(original);
    if (still) return `assets/${still[1]}`;
  }
  return 'assets/[name]-[hash][extname]';
}

// The client lives in client/, the public site's static files in site/;
// both end up in dist/, which the shell compiles into its asset table.
// The desktop window is told its user's own local backend at start (each user
// has a port of their own); the built address is the fallback, e.g. in a browser.
function backendUrl(mode: string): string {
  const built =
    process.env.QUILLARY_BACKEND_URL ??
    loadEnv(mode, fileURLToPath(new URL('.', import.meta.url)), 'QUILLARY_').QUILLARY_BACKEND_URL;
  return `(globalThis.__QUILLARY_BACKEND_URL__ ?? ${JSON.stringify(built ?? null)} ?? undefined)`;
}

export default defineConfig(({ mode }) => ({
  root: 'client',
  publicDir: '../site',
  envDir: '..',
  envPrefix: 'QUILLARY_',
  define: {
    __QUILLARY_VERSION__: JSON.stringify(projectVersion()),
    'import.meta.env.QUILLARY_BACKEND_URL': backendUrl(mode),
  },
  plugins: [react(), siteBuildPlugin()],
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    // Scripts keep the default names: the views off the first screen each
    // come from their own chunk (client/views.ts).
    rolldownOptions: { output: { assetFileNames: assetFileName } },
  },
  server: { host: '127.0.0.1', port: 5173, strictPort: true },
  test: {
    root: '.',
    include: ['client/**/*.test.{ts,tsx}'],
    environment: 'jsdom',
    setupFiles: ['client/test-setup.ts'],
    passWithNoTests: true,
  },
}));
