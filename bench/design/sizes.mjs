// Prints raw and Brotli-compressed sizes of the client's files in a build folder.
import { brotliCompressSync, constants } from 'node:zlib';
import { readFileSync, readdirSync } from 'node:fs';
import { join, extname } from 'node:path';
import { figure, writeFigures } from '../lib/figures.mjs';

const root = process.argv[2] ?? 'dist';
const GOAL = 600 * 1024;
const brotli = (buf) =>
  brotliCompressSync(buf, {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: buf.length },
  }).length;

const files = (dir) =>
  readdirSync(join(root, dir), { withFileTypes: true })
    .filter((e) => e.isFile())
    .map((e) => join(dir, e.name));
// The first load is what the start document names; other scripts (the PDF
// reader and its worker) are fetched only when a feature asks for them.
const firstLoad = new Set(
  [...readFileSync(join(root, 'index.html'), 'utf8').matchAll(/(assets\/[^"']+\.js)/g)].map((m) => m[1]),
);
const scripts = files('assets').filter((f) => extname(f) === '.js');
const groups = {
  script: scripts.filter((f) => firstLoad.has(f)),
  'on demand': scripts.filter((f) => !firstLoad.has(f)),
  'style sheet': files('assets').filter((f) => extname(f) === '.css'),
  pictures: [...files('cinema'), 'favicon.svg'],
};

let total = 0;
let totalRaw = 0;
const figures = [];
const kb = (n) => `${(n / 1024).toFixed(1)} KB`;
for (const [group, list] of Object.entries(groups)) {
  let raw = 0;
  let packed = 0;
  for (const f of list) {
    const buf = readFileSync(join(root, f));
    const b = brotli(buf);
    raw += buf.length;
    packed += b;
    if (group === 'pictures')
      console.log(`  ${f.padEnd(28)} ${String(buf.length).padStart(8)} B  -> ${String(b).padStart(8)} B`);
  }
  if (group !== 'on demand') {
    total += packed;
    totalRaw += raw;
  }
  figures.push(
    figure(
      group === 'on demand' ? 'scripts loaded on demand, Brotli' : `${group}, Brotli`,
      packed / 1024,
      'KB',
      null,
      `${list.length} file(s), raw ${kb(raw)}${group === 'on demand' ? '; not part of the client total' : ''}`,
    ),
  );
  console.log(
    `${group.padEnd(12)} ${list.length} file(s)  raw ${kb(raw).padStart(10)}  brotli ${kb(packed).padStart(9)}`,
  );
}
console.log(
  `client total (script + style sheet + pictures) brotli ${kb(total)}; goal < ${kb(GOAL)}: ${total < GOAL ? 'met' : 'MISSED'}`,
);
writeFigures('design', [
  figure('client total, Brotli', total / 1024, 'KB', `< ${GOAL / 1024} KB`, `raw ${kb(totalRaw)}`),
  ...figures,
]);
