/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { siteBuildPlugin } from './client/design/siteBuildPlugin.js';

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
