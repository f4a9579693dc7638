// One table of every figure in bench/out/*.json (see bench/lib/figures.mjs):
// bench, figure, measured, goal, met, reference. A figure that a goal was set
// for but that no record holds shows as "not measured". A missed goal is
// printed and is not a failure; the exit status is non-zero only when a bench
// script failed (named with --failed by bench/run.sh) or left a broken record.
// Usage: node bench/summary.mjs [--failed <bench>]...
import fs from 'node:fs';
import path from 'node:path';
import { outDir } from './lib/figures.mjs';

// What was asked to be measured; each bench names its figures the same way.
const EXPECTED = [
  ['shell', 'resolveAsset speed against a bare Brotli decode', '≥ 0.95'],
  ['shell', 'start to first paint', null],
  ['shell', 'shell process RSS after load', null],
  ['shell', 'web process RSS after load', null],
  ['backend', 'project list reads/s (SQLite)', '>= 5000'],
  ['backend', 'project list p99 (SQLite)', '< 20 ms'],
  ['backend', 'project inserts/s (SQLite)', null],
  ['backend', 'project list reads/s (PostgreSQL)', '>= 5000'],
  ['backend', 'project list p99 (PostgreSQL)', '< 20 ms'],
  ['backend', 'project inserts/s (PostgreSQL)', null],
  ['backend', 'failed requests (SQLite)', '= 0'],
  ['backend', 'failed requests (PostgreSQL)', '= 0'],
  ['backend', 'peak resident memory (SQLite)', null],
  ['backend', 'peak resident memory (PostgreSQL)', null],
  ['functions', 'charged no-op calls', null],
  ['functions', 'ledger checks failed', '= 0'],
  ['engine', 'whole pipeline, median', '< 200 ms'],
  ['engine', 'peak memory', null],
  ['design', 'client total, Brotli', '< 600 KB'],
  ['design', 'script, Brotli', null],
  ['design', 'style sheet, Brotli', null],
  ['design', 'pictures, Brotli', null],
  ['window', 'first paint against the minimal window', '≤ 1.25 x'],
  ['window', 'peak memory against the minimal window', '≤ 1.15 x'],
  ['window', 'key to screen, median', '< 50 ms'],
  ['window', 'dialog open, first', '< 150 ms'],
  ['window', 'dialog open, later', '< 150 ms'],
  ['window', 'focused idle field, web process', '< 5 %'],
  ['llm', 'shot_prompts overhead, one JSON reply', null],
  ['llm', 'shot_prompts overhead, streamed', null],
  ['llm', 'script_to_scenes overhead, one JSON reply', null],
  ['llm', 'script_to_scenes overhead, streamed', null],
  ['frames', 'framing sketches, 200-scene storyboard (Chromium)', '< 1000 ms'],
  ['production', 'production breakdown of 120 pages, median', '< 300 ms'],
  ['production-drag', 'stripboard drag, 200 strips', '≥ 60'],
];

const failed = new Set();
const args = process.argv.slice(2);
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--failed' && args[i + 1]) failed.add(args[++i]);
  else {
    console.error('usage: node bench/summary.mjs [--failed <bench>]...');
    process.exit(2);
  }
}

const problems = [];
const isText = (v) => v === null || typeof v === 'string';
function check(record, file) {
  if (!record || typeof record.bench !== 'string' || !Array.isArray(record.figures))
    throw new Error('not {"bench": ..., "figures": [...]}');
  if (`${record.bench}.json` !== path.basename(file)) throw new Error(`names bench "${record.bench}"`);
  for (const f of record.figures) {
    const ok =
      f &&
      typeof f.name === 'string' &&
      typeof f.value === 'number' &&
      Number.isFinite(f.value) &&
      typeof f.unit === 'string' &&
      isText(f.goal ?? null) &&
      isText(f.reference ?? null) &&
      [true, false, null].includes(f.met ?? null);
    if (!ok) throw new Error(`figure ${JSON.stringify(f)} is not {name, value, unit, goal, met, reference}`);
  }
  return record;
}

const dir = outDir();
const records = [];
for (const name of fs.existsSync(dir) ? fs.readdirSync(dir).sort() : []) {
  if (!name.endsWith('.json')) continue;
  const file = path.join(dir, name);
  try {
    records.push(check(JSON.parse(fs.readFileSync(file, 'utf8')), file));
  } catch (e) {
    problems.push(`${path.relative(process.cwd(), file)}: ${e.message}`);
  }
}

const number = (v) => v.toLocaleString('en-US', { maximumFractionDigits: Math.abs(v) < 10 ? 3 : 1 });
const rows = [];
const goalNotes = [];
const seen = new Set();
for (const r of records)
  for (const f of r.figures) {
    seen.add(`${r.bench}\n${f.name}`);
    const expected = EXPECTED.find(([b, n]) => b === r.bench && n === f.name);
    if (expected && (expected[2] ?? null) !== (f.goal ?? null))
      goalNotes.push(`${r.bench} / ${f.name}: goal "${f.goal ?? 'none'}" here, "${expected[2] ?? 'none'}" expected`);
    const met = f.met === true ? 'met' : f.met === false ? 'MISSED' : '-';
    rows.push([r.bench, f.name, `${number(f.value)} ${f.unit}`, f.goal ?? '-', met, f.reference ?? '']);
  }
for (const [bench, name, goal] of EXPECTED)
  if (!seen.has(`${bench}\n${name}`))
    rows.push([bench, name, '-', goal ?? '-', failed.has(bench) ? 'not measured (failed)' : 'not measured', '']);

// Benches and their figures in the order above; others after them, as written.
const order = [...new Set([...EXPECTED.map(([b]) => b), ...records.map((r) => r.bench)])];
const place = (r) => {
  const i = EXPECTED.findIndex(([b, n]) => b === r[0] && n === r[1]);
  return order.indexOf(r[0]) * 1000 + (i < 0 ? 999 : i);
};
rows.sort((a, b) => place(a) - place(b));

const header = ['bench', 'figure', 'measured', 'goal', 'met', 'reference'];
const widths = header.map((h, i) => Math.max(h.length, ...rows.map((r) => r[i].length)));
const line = (cells) =>
  cells
    .map((c, i) => (i === cells.length - 1 ? c : c.padEnd(widths[i])))
    .join('  ')
    .trimEnd();
const count = (m) => rows.filter((r) => r[4] === m).length;
console.log(`\nBenchmark summary (${path.relative(process.cwd(), dir) || dir})`);
console.log(line(header));
console.log(line(widths.map((w) => '-'.repeat(w))));
for (const r of rows) console.log(line(r));
const notMeasured = rows.filter((r) => r[4].startsWith('not measured')).length;
console.log(
  `\n${rows.length} figures; goal met: ${count('met')}, goal missed: ${count('MISSED')}, not measured: ${notMeasured}`,
);
for (const n of goalNotes) console.log(`goal differs from the one set: ${n}`);
for (const p of problems) console.log(`unreadable record: ${p}`);
if (failed.size) console.log(`failed: ${[...failed].join(', ')}`);
process.exit(failed.size || problems.length ? 1 : 0);
