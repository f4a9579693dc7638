// The shell's figures from the raw output of its two benches: the asset
// lookup against a bare Brotli decode (Google Benchmark JSON, medians) and
// the start measurement of start.mjs.
// Usage: node figures.mjs <asset bench JSON> <start JSON>
import { readFileSync } from 'node:fs';
import { figure, writeFigures } from '../lib/figures.mjs';

const [assetsFile, startFile] = process.argv.slice(2);
const medians = JSON.parse(readFileSync(assetsFile, 'utf8')).benchmarks.filter((b) => b.aggregate_name === 'median');
const median = (name) => {
  const b = medians.find((m) => m.run_name === name);
  if (!b) throw new Error(`${assetsFile}: no median of ${name}`);
  return b;
};
const resolve = median('ResolveScriptBundle').real_time;
const bare = median('BareBrotliDecode').real_time;
const bundle = median('ResolveScriptBundle').label ?? 'script bundle';
const start = JSON.parse(readFileSync(startFile, 'utf8'));
console.log(
  `resolveAsset(script bundle): ${resolve.toFixed(0)} us, bare Brotli decode: ${bare.toFixed(0)} us, ratio ${(bare / resolve).toFixed(3)} (goal >= 0.95)`,
);

const xvfb = `median of ${start.runs} starts under Xvfb, software rendering`;
writeFigures('shell', [
  figure(
    'resolveAsset speed against a bare Brotli decode',
    +(bare / resolve).toFixed(3),
    'x',
    '≥ 0.95',
    `bare Brotli decode ${bare.toFixed(0)} µs, resolveAsset ${resolve.toFixed(0)} µs (medians of 3) of ${bundle}`,
  ),
  figure('start to first paint', start.startToFirstPaintMs, 'ms', null, xvfb),
  figure('shell process RSS after load', start.shellRssMiB, 'MiB', null, xvfb),
  figure('web process RSS after load', start.webProcessRssMiB, 'MiB', null, xvfb),
]);
