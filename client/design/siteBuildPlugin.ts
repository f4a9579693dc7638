import { readdirSync, readFileSync, writeFileSync, existsSync } from 'node:fs';
import { join, relative, extname, resolve } from 'node:path';
import { loadEnv, type Plugin, type ResolvedConfig } from 'vite';

// The public site's files (site/) are copied into the build as they are; the
// few that name the site's own address or the support mailbox carry the
// placeholders below, which are filled in from the deployment settings so one
// source serves any deployment. The update manifests' digests describe the
// release installers, which are published beside the site, not kept here.

const TEXT_EXTENSIONS = new Set(['.html', '.txt', '.xml', '.json']);
const PLACEHOLDER = /%QUILLARY_[A-Z_]+%/g;
const HAS_PLACEHOLDER = /%QUILLARY_[A-Z_]+%/;

export interface SiteSettings {
  /** Absolute base address of the public site, always ending in "/". */
  siteUrl: string;
  /** Scheme and host of the site: installers live at its root, under /downloads/. */
  siteOrigin: string;
  supportEmail: string;
}

/** Checks and normalises the settings; throws a readable error on bad input. */
export function siteSettings(env: Record<string, string | undefined>): SiteSettings {
  const raw = (env.QUILLARY_SITE_URL ?? '').trim();
  let url: URL;
  try {
    url = new URL(raw);
  } catch {
    throw new Error(`QUILLARY_SITE_URL must be an absolute address, got "${raw}"`);
  }
  if (url.protocol !== 'https:' && url.protocol !== 'http:') {
    throw new Error(`QUILLARY_SITE_URL must use https (or http), got "${raw}"`);
  }
  if (url.search || url.hash || url.username || url.password) {
    throw new Error(
      `QUILLARY_SITE_URL must be a plain base address without query, fragment or credentials, got "${raw}"`,
    );
  }
  if (!url.pathname.endsWith('/')) url.pathname += '/';

  const supportEmail = (env.QUILLARY_SUPPORT_EMAIL ?? '').trim();
  if (!/^[^\s@<>"'&]+@[^\s@<>"'&]+\.[^\s@<>"'&]+$/.test(supportEmail)) {
    throw new Error(`QUILLARY_SUPPORT_EMAIL must be an e-mail address, got "${supportEmail}"`);
  }
  return { siteUrl: url.href, siteOrigin: url.origin, supportEmail };
}

/** Replaces every placeholder; an unknown one is an error, not left behind. */
export function fillPlaceholders(text: string, settings: SiteSettings, where: string): string {
  return text.replace(PLACEHOLDER, (token) => {
    if (token === '%QUILLARY_SITE_URL%') return settings.siteUrl;
    if (token === '%QUILLARY_SITE_ORIGIN%') return settings.siteOrigin;
    if (token === '%QUILLARY_SUPPORT_EMAIL%') return settings.supportEmail;
    throw new Error(`${where}: unknown placeholder ${token}`);
  });
}

function walk(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) =>
    entry.isDirectory() ? walk(join(dir, entry.name)) : [join(dir, entry.name)],
  );
}

export function siteBuildPlugin(): Plugin {
  let config: ResolvedConfig;
  let cached: SiteSettings | undefined;
  // Read on first use, so tools that load this configuration without building
  // the site (the unit test runner) never need the deployment settings.
  const settings = (): SiteSettings =>
    (cached ??= siteSettings(loadEnv(config.mode, config.envDir || process.cwd(), 'QUILLARY_')));

  const templated = (): string[] =>
    config.publicDir && existsSync(config.publicDir)
      ? walk(config.publicDir).filter(
          (file) => TEXT_EXTENSIONS.has(extname(file)) && HAS_PLACEHOLDER.test(readFileSync(file, 'utf8')),
        )
      : [];

  return {
    name: 'quillary-site',
    configResolved(resolved) {
      config = resolved;
    },
    // The development server answers the templated files already filled in.
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const path = decodeURIComponent((req.url ?? '/').split('?')[0]);
        const candidates = [path, join(path, 'index.html')];
        for (const candidate of candidates) {
          const file = join(config.publicDir, candidate);
          if (!file.startsWith(config.publicDir) || !existsSync(file) || !TEXT_EXTENSIONS.has(extname(file))) continue;
          const text = readFileSync(file, 'utf8');
          if (!HAS_PLACEHOLDER.test(text)) continue;
          const types: Record<string, string> = {
            '.html': 'text/html',
            '.txt': 'text/plain',
            '.xml': 'application/xml',
            '.json': 'application/json',
          };
          res.setHeader('Content-Type', `${types[extname(file)]}; charset=utf-8`);
          res.end(fillPlaceholders(text, settings(), candidate));
          return;
        }
        next();
      });
    },
    writeBundle() {
      settings();
      const outDir = resolve(config.root, config.build.outDir);
      for (const source of templated()) {
        const name = relative(config.publicDir, source);
        const target = join(outDir, name);
        writeFileSync(target, fillPlaceholders(readFileSync(source, 'utf8'), settings(), name));
      }
    },
  };
}
