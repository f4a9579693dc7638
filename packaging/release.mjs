#!/usr/bin/env node
// Publishes a release into one folder that is the public site's root as a
// static host (or `quillary-backend serve --site`) serves it: the built site,
// the desktop package under downloads/ (by version, and as "latest" for the
// download links), and updates/linux.json offering that very file: the
// project's version, its release notes, its address on the configured site
// and its SHA-256. A macOS or Windows manifest is written only for an
// installer put into downloads/ beforehand; without one there is none, which
// the window reads as "no update".
//
//   node packaging/release.mjs [--build DIR] [--out DIR] [--package FILE]
//
// --build   the configured build folder (default build): its release.env
//           names the version, the site and cpack
// --out     the release folder (default release); earlier versions' files
//           in its downloads/ stay
// --package a desktop package already built from that tree (default: cpack
//           builds it)
//
// A version once published never changes: releasing it again with other
// bytes is refused (the packages are reproducible, so the same commit gives
// the same bytes). The landing page's download links are written from the
// files the release holds, each with its size and SHA-256. Every check runs
// before the release folder is touched.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const notesFile = path.join(root, 'packaging', 'release-notes.md');
// The updater refuses anything larger.
const MAX_INSTALLER_BYTES = 104_857_600;
// Installers built on other machines, published when present in downloads/.
const OTHER_PLATFORMS = [
  {
    platform: 'windows',
    label: 'Windows',
    kind: 'Installer',
    versioned: (v) => `Quillary-${v}-x64-setup.exe`,
    latest: 'Quillary-latest-x64-setup.exe',
  },
  {
    platform: 'macos',
    label: 'macOS',
    kind: 'Disk image',
    versioned: (v) => `Quillary-${v}-universal.dmg`,
    latest: 'Quillary-latest-universal.dmg',
  },
];

class ReleaseError extends Error {}
const fail = (message) => {
  throw new ReleaseError(message);
};

function parseArgs(argv) {
  const args = { build: 'build', out: 'release', package: null };
  for (let i = 0; i < argv.length; i += 2) {
    const name = argv[i]?.replace(/^--/, '');
    if (!(name in args) || argv[i + 1] === undefined) fail(`unknown or incomplete option "${argv[i]}"`);
    args[name] = argv[i + 1];
  }
  return args;
}

// name=value lines written by the build's configuration (packaging/CMakeLists.txt).
function readSettings(build) {
  const file = path.join(build, 'packaging', 'release.env');
  if (!fs.existsSync(file)) fail(`${file} is missing: configure the build first (make build)`);
  const settings = {};
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const at = line.indexOf('=');
    if (at > 0) settings[line.slice(0, at)] = line.slice(at + 1);
  }
  for (const key of ['version', 'site_url', 'site_host', 'platform', 'dist', 'cpack', 'cpack_config']) {
    if (!settings[key]) fail(`${file} names no ${key}`);
  }
  return settings;
}

/** The paragraph(s) under "## <version>"; paragraphs stay apart. */
function releaseNotes(text, version) {
  const lines = text.split('\n');
  const start = lines.findIndex((line) => line.trim() === `## ${version}`);
  if (start < 0) return null;
  const body = [];
  for (const line of lines.slice(start + 1)) {
    if (line.startsWith('## ')) break;
    body.push(line.trim());
  }
  const notes = body
    .join('\n')
    .split(/\n{2,}/)
    .map((p) => p.replace(/\s+/g, ' ').trim())
    .filter(Boolean)
    .join('\n\n');
  return notes || null;
}

const sha256File = (file) => createHash('sha256').update(fs.readFileSync(file)).digest('hex');
const isInside = (child, parent) => {
  const rel = path.relative(parent, child);
  return rel === '' || (!rel.startsWith('..') && !path.isAbsolute(rel));
};
// The real path of a folder that may not exist yet (the nearest existing parent resolved).
function realPathOf(dir) {
  const abs = path.resolve(dir);
  if (fs.existsSync(abs)) return fs.realpathSync(abs);
  return path.join(realPathOf(path.dirname(abs)), path.basename(abs));
}

/** Copies `from` to `to` through a temporary name, so `to` is never half written. */
function publishFile(from, to) {
  const tmp = path.join(path.dirname(to), `.${path.basename(to)}.tmp`);
  fs.copyFileSync(from, tmp);
  fs.chmodSync(tmp, 0o644);
  fs.renameSync(tmp, to);
}
function writeFileAtomically(to, text) {
  const tmp = path.join(path.dirname(to), `.${path.basename(to)}.tmp`);
  fs.writeFileSync(tmp, text, { mode: 0o644 });
  fs.renameSync(tmp, to);
}

/**
 * Why the manifest `file` in the release folder `out` cannot be served as it
 * is (null when it can): the window's trust rule on its address, and the file
 * there with that digest.
 */
function manifestProblem(file, out, siteHost) {
  let manifest;
  try {
    manifest = JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch {
    return 'it is not JSON';
  }
  const { version, url, sha256 } = manifest ?? {};
  if (typeof version !== 'string' || !/^\d+\.\d+\.\d+([-+].+)?$/.test(version.trim())) return 'it has no version';
  if (typeof sha256 !== 'string' || !/^[0-9a-f]{64}$/i.test(sha256.trim())) return 'it has no SHA-256 digest';
  let address;
  try {
    address = new URL(url);
  } catch {
    return `its address "${url}" does not parse`;
  }
  if (
    address.protocol !== 'https:' ||
    address.hostname !== siteHost ||
    address.port !== '' ||
    !address.pathname.startsWith('/downloads/')
  ) {
    return `its address ${url} is not under https://${siteHost}/downloads/`;
  }
  const target = path.join(out, decodeURIComponent(address.pathname));
  if (!isInside(target, path.join(out, 'downloads')) || !fs.existsSync(target)) {
    return `${address.pathname} is not in the release folder`;
  }
  if (sha256File(target) !== sha256.trim().toLowerCase()) return `${address.pathname} has another digest`;
  return null;
}

const escapeHtml = (text) =>
  String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);

/** "95.3 MB": sizes as the landing page shows them. */
export function humanSize(bytes) {
  if (bytes < 1000) return `${bytes} B`;
  const units = ['kB', 'MB', 'GB'];
  let value = bytes;
  let unit = -1;
  while (value >= 1000 && unit < units.length - 1) {
    value /= 1000;
    unit += 1;
  }
  return `${value.toFixed(1)} ${units[unit]}`;
}

/** The landing page's download links: each published file with its size and digest, in the given order. */
export function downloadsMarkup(entries) {
  return entries
    .map(
      (e, i) =>
        `<a class="platform${i === 0 ? ' highlight' : ''}" href="/downloads/${encodeURIComponent(e.file)}">` +
        `<strong>${escapeHtml(e.label)}</strong><span>${escapeHtml(e.kind)} · ${humanSize(e.size)}</span>` +
        `<code title="SHA-256">SHA-256 ${e.sha256}</code></a>`,
    )
    .join('\n');
}

const DOWNLOADS = /(<!-- downloads:[^>]*-->)[\s\S]*?(<!-- \/downloads -->)/g;

/** The page with every downloads block replaced by `markup`; a page without one is refused. */
export function withDownloads(html, markup) {
  if (!html.match(DOWNLOADS)) fail('the landing page has no <!-- downloads: --> block to write the downloads into');
  return html.replace(DOWNLOADS, (_, open, close) => `${open}\n${markup}\n${close}`);
}

function buildDesktopPackage(settings, version) {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'quillary-release-'));
  console.log('release: building the desktop package');
  try {
    execFileSync(settings.cpack, ['--config', settings.cpack_config, '-B', tmp, '-D', 'CPACK_COMPONENTS_ALL=desktop'], {
      stdio: ['ignore', 'ignore', 'inherit'],
    });
  } catch {
    fail('cpack could not build the desktop package');
  }
  const built = fs.readdirSync(tmp).filter((f) => f.startsWith(`quillary_${version}_`) && f.endsWith('.deb'));
  if (built.length !== 1) fail(`cpack built no quillary_${version}_*.deb in ${tmp}`);
  return { file: path.join(tmp, built[0]), cleanup: () => fs.rmSync(tmp, { recursive: true, force: true }) };
}

const control = (deb, field) =>
  execFileSync('dpkg-deb', ['-f', deb, field], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();

function release(argv) {
  const args = parseArgs(argv);
  const settings = readSettings(args.build);
  const version = settings.version;

  // Everything is checked before the release folder is touched.
  const projectVersion = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8')).version;
  if (projectVersion !== version) {
    fail(`package.json says version ${projectVersion}, the build (CMakeLists.txt) ${version}: make them agree`);
  }
  if (settings.platform !== 'linux') {
    fail(
      `the window is built for the platform "${settings.platform}" (QUILLARY_PLATFORM), whose manifest this release does not write`,
    );
  }
  let site;
  try {
    site = new URL(settings.site_url);
  } catch {
    fail(`the site address "${settings.site_url}" (QUILLARY_SITE_URL) does not parse`);
  }
  if (site.protocol !== 'https:' || site.hostname !== settings.site_host || site.port !== '') {
    fail(
      `the site address ${settings.site_url} (QUILLARY_SITE_URL) is not https://${settings.site_host}/ ` +
        '(QUILLARY_SITE_HOST, the only host the window takes updates from)',
    );
  }
  const notes = releaseNotes(fs.readFileSync(notesFile, 'utf8'), version);
  if (!notes) fail(`${path.relative(root, notesFile)} has no notes under "## ${version}"`);
  const out = realPathOf(args.out);
  for (const [folder, what] of [
    [path.join(root, 'site'), 'the site sources'],
    [settings.dist, 'the built site'],
  ]) {
    // Both are compiled into the window: a package there would end up inside the next one.
    if (isInside(out, realPathOf(folder)) || isInside(realPathOf(folder), out)) {
      fail(`the release folder ${out} overlaps ${what} (${folder}), which the window carries inside it`);
    }
  }
  if (!fs.existsSync(path.join(settings.dist, 'index.html'))) fail(`${settings.dist} holds no built site (make build)`);

  const built = args.package
    ? { file: path.resolve(args.package), cleanup: () => {} }
    : buildDesktopPackage(settings, version);
  try {
    const deb = built.file;
    if (!fs.existsSync(deb)) fail(`${deb} does not exist`);
    let name;
    let debVersion;
    let arch;
    try {
      [name, debVersion, arch] = ['Package', 'Version', 'Architecture'].map((field) => control(deb, field));
    } catch {
      fail(`${deb} is not a Debian package`);
    }
    if (name !== 'quillary') fail(`${deb} is the package "${name}", not the desktop package "quillary"`);
    if (debVersion !== version) fail(`${deb} is version ${debVersion}, the project is ${version}`);
    if (fs.statSync(deb).size > MAX_INSTALLER_BYTES) fail(`${deb} is larger than the updater takes (100 MiB)`);

    // The whole release is planned and checked before anything is written.
    const downloads = path.join(out, 'downloads');
    const updates = path.join(out, 'updates');
    const fileName = `Quillary-${version}-${arch}.deb`;
    const published = path.join(downloads, fileName);
    // A published version never changes: the same bytes again are fine, other bytes are refused.
    if (fs.existsSync(published) && sha256File(published) !== sha256File(deb)) {
      fail(
        `downloads/${fileName} is already published with other bytes (SHA-256 ${sha256File(published)}); ` +
          'a released version never changes: raise the version (CMakeLists.txt, package.json, release notes)',
      );
    }
    const offered = [{ platform: 'linux', label: 'Linux', kind: 'Debian package', file: fileName, from: deb }];
    const stale = [];
    for (const other of OTHER_PLATFORMS) {
      const manifest = path.join(updates, `${other.platform}.json`);
      const installer = path.join(downloads, other.versioned(version));
      if (fs.existsSync(installer)) {
        if (fs.statSync(installer).size > MAX_INSTALLER_BYTES) fail(`${installer} is larger than the updater takes`);
        offered.push({ ...other, file: other.versioned(version), from: installer });
      } else if (fs.existsSync(manifest)) {
        const problem = manifestProblem(manifest, out, settings.site_host);
        if (problem) stale.push({ manifest, platform: other.platform, problem });
        else console.log(`release: kept updates/${other.platform}.json (an earlier installer, still published)`);
      }
    }
    for (const entry of offered) {
      entry.sha256 = sha256File(entry.from);
      entry.size = fs.statSync(entry.from).size;
      entry.manifest = { version, notes, url: `${site.origin}/downloads/${entry.file}`, sha256: entry.sha256 };
    }
    const siteDir = path.join(out, decodeURIComponent(site.pathname));
    const landing = path.join(settings.dist, 'landing', 'index.html');
    if (!fs.existsSync(landing)) fail(`${landing} is missing: the built site has no landing page`);
    const landingPage = withDownloads(fs.readFileSync(landing, 'utf8'), downloadsMarkup(offered));

    // The built site, at the site's path; updates/ and downloads/ at the
    // host's root are the release's own.
    fs.mkdirSync(out, { recursive: true });
    const own = ['updates', 'downloads'].map((f) => path.join(settings.dist, f));
    fs.cpSync(settings.dist, siteDir, { recursive: true, filter: (from) => !own.includes(from) });
    writeFileAtomically(path.join(siteDir, 'landing', 'index.html'), landingPage);
    fs.mkdirSync(downloads, { recursive: true });
    fs.mkdirSync(updates, { recursive: true });

    // The files first, then the manifests that name them.
    if (!fs.existsSync(published)) publishFile(deb, published);
    publishFile(deb, path.join(downloads, `Quillary-latest-${arch}.deb`));
    for (const entry of offered.filter((e) => e.latest)) publishFile(entry.from, path.join(downloads, entry.latest));
    for (const { manifest, platform, problem } of stale) {
      fs.rmSync(manifest);
      console.log(`release: removed updates/${platform}.json (${problem})`);
    }
    for (const { platform, manifest } of offered) {
      writeFileAtomically(path.join(updates, `${platform}.json`), `${JSON.stringify(manifest, null, 2)}\n`);
      console.log(
        `release: updates/${platform}.json offers ${version} at ${manifest.url} (SHA-256 ${manifest.sha256})`,
      );
    }
    console.log(`release: ${out} is the site's root; upload downloads/ before updates/`);
  } finally {
    built.cleanup();
  }
}

if (process.argv[1] && fs.realpathSync(process.argv[1]) === fileURLToPath(import.meta.url)) {
  try {
    release(process.argv.slice(2));
  } catch (error) {
    if (!(error instanceof ReleaseError)) throw error;
    console.error(`release: ${error.message}`);
    process.exit(1);
  }
}
