import { buildClient, removeDir } from '../support/client';

export { removeDir };

/**
 * Builds a private copy of the client whose compiled-in backend settings point
 * at a test backend. The backend URL is fixed at build time, so a test backend
 * on a free port needs its own build. Returns the folder.
 */
export function buildClientFor(backend: { url: string; key: string }, outDir?: string): Promise<string> {
  return buildClient({ QUILLARY_BACKEND_URL: backend.url, QUILLARY_PUBLISHABLE_KEY: backend.key }, outDir);
}
