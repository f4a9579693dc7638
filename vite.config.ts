/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { siteBuildPlugin } from './client/design/siteBuildPlugin.js';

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
export default defineConfig({
  root: 'client',
  publicDir: '../site',
  envDir: '..',
  envPrefix: 'QUILLARY_',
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
});
