// What every window integration test needs: the test shell to start, the
// artifacts folder, a private temporary folder, bounded waits and xdotool.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = process.env.QUILLARY_BUILD_DIR ?? path.join(here, '../../build');
export const shell = process.env.QUILLARY_TEST_SHELL ?? path.join(buildDir, 'shell/quillary-test-shell');
export const artifacts = process.env.QUILLARY_ARTIFACTS ?? path.join(here, '../artifacts');

/** A new temporary folder whose name starts with `prefix`. */
export const tempDir = (prefix) => fs.mkdtempSync(path.join(os.tmpdir(), prefix));

export const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();

/** `promise`, or a failure naming `what` after `ms` milliseconds. */
export function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise.finally(() => clearTimeout(timer)),
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), ms);
    }),
  ]);
}

/** A certificate for `host`, made for this run in `dir`: { key, cert } paths. */
export function siteCertificate(dir, host) {
  const key = path.join(dir, 'key.pem');
  const cert = path.join(dir, 'cert.pem');
  execFileSync(
    'openssl',
    [
      'req',
      '-x509',
      '-newkey',
      'ec',
      '-pkeyopt',
      'ec_paramgen_curve:prime256v1',
      '-nodes',
      '-days',
      '2',
      '-subj',
      `/CN=${host}`,
      '-addext',
      `subjectAltName=DNS:${host}`,
      '-keyout',
      key,
      '-out',
      cert,
    ],
    { stdio: 'ignore' },
  );
  return { key, cert };
}
