/// <reference types="vite/client" />

// Deployment settings compiled in at build time (see .env at the top).
interface ImportMetaEnv {
  readonly QUILLARY_BACKEND_URL?: string;
  readonly QUILLARY_PUBLISHABLE_KEY?: string;
  readonly QUILLARY_SITE_URL?: string;
  readonly QUILLARY_ADMIN_ID?: string;
  readonly QUILLARY_ADMIN_EMAIL?: string;
  readonly QUILLARY_SUPPORT_EMAIL?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
