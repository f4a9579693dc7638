// Checks a Node version against every `engines.node` range in a lock file, for
// the packages npm installs on this machine (optional packages for another
// system, CPU or C library are left out). Prints each range the version misses
// as "<package> <range>", one a line (the project's direct dependencies first),
// and exits 1 when there is any.
//
//   node node-engines.cjs <package-lock.json> <npm's folder> <version>
//
// Runs on any Node from 18 on (the one being replaced, too). The range syntax
// is read by semver, from the npm installation that goes with that Node.
'use strict';
const fs = require('fs');
const path = require('path');

function loadSemver(npmDir) {
  try {
    return require(require.resolve('semver', { paths: [npmDir] }));
  } catch (e) {
    // Debian's npm keeps its modules in Node's global folders.
    return require('semver');
  }
}

function libc() {
  if (process.platform !== 'linux') return undefined;
  const header = process.report && process.report.getReport().header;
  return header && header.glibcVersionRuntime ? 'glibc' : 'musl';
}

function appliesHere(entry) {
  if (!entry.optional) return true;
  const matches = (list, value) =>
    !list || value === undefined ||
    (list.includes(value) || (list.some((x) => x.startsWith('!')) && !list.includes('!' + value)));
  return matches(entry.os, process.platform) && matches(entry.cpu, process.arch) && matches(entry.libc, libc());
}

function unmet(lock, semver, version) {
  const misses = [];
  for (const [where, entry] of Object.entries(lock.packages || {})) {
    const range = entry.engines && entry.engines.node;
    if (!where || !range || !appliesHere(entry)) continue;
    const name = entry.name || where.slice(where.lastIndexOf('node_modules/') + 'node_modules/'.length);
    if (!semver.satisfies(version, range)) misses.push(name + ' ' + range);
  }
  return [...new Set(misses)];
}

// The project's own dependencies first: they are the names a reader knows.
function directFirst(misses, manifest) {
  const direct = new Set(Object.keys({ ...manifest.dependencies, ...manifest.devDependencies }));
  const isDirect = (miss) => direct.has(miss.slice(0, miss.indexOf(' ')));
  return [...misses.filter(isDirect), ...misses.filter((m) => !isDirect(m))];
}

if (require.main === module) {
  const [lockFile, npmDir, version] = process.argv.slice(2);
  if (!lockFile || !npmDir || !version) {
    console.error('usage: node node-engines.cjs <package-lock.json> <npm folder> <version>');
    process.exit(2);
  }
  const semver = loadSemver(npmDir);
  if (!semver.valid(version)) {
    console.error(`node-engines: "${version}" is not a Node version`);
    process.exit(2);
  }
  const lock = JSON.parse(fs.readFileSync(path.resolve(lockFile), 'utf8'));
  const manifestFile = path.join(path.dirname(path.resolve(lockFile)), 'package.json');
  const manifest = fs.existsSync(manifestFile) ? JSON.parse(fs.readFileSync(manifestFile, 'utf8')) : {};
  const misses = directFirst(unmet(lock, semver, version), manifest);
  for (const miss of misses) console.log(miss);
  process.exit(misses.length ? 1 : 0);
}
