// The client's deployment settings, compiled in at build time. The defaults
// point at the local backend so that a plain build runs on one machine.

function read(value: string | undefined, fallback: string): string {
  const trimmed = typeof value === 'string' ? value.trim() : '';
  return trimmed === '' ? fallback : trimmed;
}

function withoutTrailingSlash(url: string): string {
  return url.replace(/\/+$/, '');
}

function withTrailingSlash(url: string): string {
  return url.endsWith('/') ? url : `${url}/`;
}

export interface Settings {
  /** Base URL of the backend service, without a trailing "/". */
  readonly backendUrl: string;
  /** The backend's publishable client key. */
  readonly publishableKey: string;
  /** Base address of the public web site, always ending with "/". */
  readonly siteUrl: string;
  /** The single administrator account: its user id ... */
  readonly adminId: string;
  /** ... and its e-mail address, kept in lower case. */
  readonly adminEmail: string;
  readonly supportEmail: string;
}

const env = import.meta.env;

export const settings: Settings = Object.freeze({
  backendUrl: withoutTrailingSlash(read(env.QUILLARY_BACKEND_URL, 'http://127.0.0.1:54321')),
  publishableKey: read(env.QUILLARY_PUBLISHABLE_KEY, 'sb_publishable_quillary-local-backend-default0'),
  siteUrl: withTrailingSlash(read(env.QUILLARY_SITE_URL, 'https://quillary.app/')),
  adminId: read(env.QUILLARY_ADMIN_ID, '7d1c3a52-0f4e-4b8a-9c61-2e5ad0c0a001'),
  adminEmail: read(env.QUILLARY_ADMIN_EMAIL, 'admin@quillary.local').toLowerCase(),
  supportEmail: read(env.QUILLARY_SUPPORT_EMAIL, 'support@quillary.app'),
});
