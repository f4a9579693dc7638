// Framing sketches of a 200-scene storyboard (six shots a scene) drawn in
// Chromium: the sketch code bundled as the client would ship it, every sketch
// built, put into the document and laid out, until the next frame is drawn.
// The median of several runs is the figure; QUILLARY_SCREENSHOT_DIR keeps a
// picture of the first screen.
import { chromium } from 'playwright-core';
import { build } from 'rolldown';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import { figure, writeFigures } from '../lib/figures.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const SCENES = 200;
const SHOTS = 6;
const RUNS = 7;

const bundle = await build({
  input: path.join(here, 'entry.ts'),
  write: false,
  output: { format: 'iife', minify: true },
});
const code = bundle.output[0].code;

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });
try {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  await page.setContent(
    '<!doctype html><style>body{margin:16px;background:#111}.grid{display:grid;grid-template-columns:repeat(6,1fr);gap:8px}' +
      '.frame-sketch{margin:0;font-family:sans-serif}.frame-sketch svg{display:block;width:100%;height:auto}</style><body></body>',
  );
  await page.addScriptTag({ content: code });
  const times = [];
  for (let run = 0; run < RUNS; run += 1) {
    const style = run % 2 ? 'Anamorphic 2.39:1 noir' : '';
    times.push(await page.evaluate(([s, k, style]) => window.drawStoryboard(s, k, style), [SCENES, SHOTS, style]));
  }
  if (process.env.QUILLARY_SCREENSHOT_DIR) {
    await page.screenshot({ path: path.join(process.env.QUILLARY_SCREENSHOT_DIR, 'frames-bench.png') });
  }
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  console.log(
    `sketches for ${SCENES} scenes (${SCENES * SHOTS} shots): median ${median.toFixed(1)} ms of ${RUNS} runs`,
  );
  writeFigures('frames', [
    figure(
      `framing sketches, ${SCENES}-scene storyboard (Chromium)`,
      Math.round(median * 10) / 10,
      'ms',
      '< 1000 ms',
      `${SCENES * SHOTS} sketches built, inserted and laid out; median of ${RUNS}; slowest ${times.at(-1).toFixed(1)} ms`,
    ),
  ]);
} finally {
  await browser.close();
}
