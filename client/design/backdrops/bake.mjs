// Writes the backdrop stills with their colour filter already applied, as
// client/design/backdrops/filtered/<filter>/cinema/<still>.webp (the build
// serves them as /assets/<filter>/cinema/<still>.webp, see vite.config.ts), for the style sheet to use instead of a
// CSS `filter` on the full-size backdrop. Drawn in software (no GPU), such a
// filter is worked out again for every repainted part of the window, so each
// key press in a dialog above the backdrop paid for it; applied to the file
// it costs nothing at run time and the picture is the same.
//
// The filters are the CSS shorthands saturate(s) contrast(c), one after the
// other, in sRGB as browsers apply them; both are affine per pixel, so they
// commute with the scaling of `background-size: cover`, and clamping between
// them changes nothing for c >= 1. Needs ImageMagick:
//   node client/design/backdrops/bake.mjs
import { execFileSync } from 'node:child_process';
import { mkdirSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const stills = join(here, '../../../site/cinema');
const outDir = join(here, 'filtered');

// The filters of the backdrop rules (frame.css, workspace.css) and the stills they apply to.
const FILTERS = [
  { name: 'vivid', saturate: 1.08, contrast: 1.08, photos: ['photo-01'] },
  {
    name: 'muted',
    saturate: 0.9,
    contrast: 1.04,
    photos: ['photo-02', 'photo-03', 'photo-04', 'photo-05', 'photo-06', 'photo-07', 'photo-08'],
  },
];

/** The 6 x 6 colour matrix of ImageMagick (last column: offset) for saturate(s) then contrast(c). */
export function filterMatrix(s, c) {
  const saturate = [
    [0.213 + 0.787 * s, 0.715 - 0.715 * s, 0.072 - 0.072 * s],
    [0.213 - 0.213 * s, 0.715 + 0.285 * s, 0.072 - 0.072 * s],
    [0.213 - 0.213 * s, 0.715 - 0.715 * s, 0.072 + 0.928 * s],
  ];
  const offset = 0.5 - 0.5 * c;
  const rows = saturate.map((row) => [...row.map((v) => c * v), 0, 0, offset]);
  rows.push([0, 0, 0, 1, 0, 0], [0, 0, 0, 0, 1, 0], [0, 0, 0, 0, 0, 1]);
  return rows
    .flat()
    .map((v) => v.toFixed(6))
    .join(' ');
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  for (const { name, saturate, contrast, photos } of FILTERS) {
    mkdirSync(join(outDir, name, 'cinema'), { recursive: true });
    for (const photo of photos) {
      const out = join(outDir, name, 'cinema', `${photo}.webp`);
      // Quality 85 keeps the mean difference from the exact result under one
      // level of 255 (the stills themselves were written at 58).
      execFileSync('convert', [
        join(stills, `${photo}.webp`),
        '-color-matrix',
        filterMatrix(saturate, contrast),
        '-quality',
        '85',
        '-define',
        'webp:method=6',
        out,
      ]);
      console.log(`${name}/cinema/${photo}.webp ${statSync(out).size} bytes`);
    }
  }
}
