// The record every bench leaves in bench/out/<bench>.json, which
// bench/summary.mjs turns into one table:
//   {"bench": "<bench>", "figures": [{"name", "value", "unit", "goal", "met", "reference"}]}
// A goal is text such as "< 200 ms", "≥ 0.95" or "= 0"; whether it is met is
// worked out here from the value, so the record cannot contradict itself.
//
// From Node: import { figure, writeFigures } from '../lib/figures.mjs'.
// From a shell script: one figure per line on standard input, fields split by
// tabs (name, value, unit, goal, reference; goal and reference may be empty):
//   printf '%s\t%s\t%s\t%s\t%s\n' ... | node bench/lib/figures.mjs <bench>
// QUILLARY_BENCH_OUT names another folder for the records than bench/out.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const outDir = () =>
  process.env.QUILLARY_BENCH_OUT || path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'out');

const GOAL = /^(<=|>=|<|>|≤|≥|=)\s*(\d[\d,]*(?:\.\d+)?)\s*(.*)$/;

/** Whether `value` (in `unit`) meets `goal`; null when there is no goal. */
export function goalMet(value, unit, goal) {
  if (goal === null || goal === undefined || goal === '') return null;
  const m = GOAL.exec(String(goal).trim());
  if (!m) throw new Error(`goal "${goal}" is not a comparison such as "< 200 ms"`);
  const [, op, number, goalUnit] = m;
  if (goalUnit && goalUnit !== unit) throw new Error(`goal "${goal}" is not in the figure's unit (${unit})`);
  const limit = Number(number.replaceAll(',', ''));
  switch (op) {
    case '<':
      return value < limit;
    case '<=':
    case '≤':
      return value <= limit;
    case '>':
      return value > limit;
    case '>=':
    case '≥':
      return value >= limit;
    default:
      return value === limit;
  }
}

/** One checked figure; a value that is not a finite number is a failed measurement. */
export function figure(name, value, unit, goal = null, reference = null) {
  if (typeof name !== 'string' || !name.trim()) throw new Error('a figure needs a name');
  if (typeof value !== 'number' || !Number.isFinite(value))
    throw new Error(`figure "${name}": ${JSON.stringify(value)} is not a measured number`);
  if (typeof unit !== 'string' || !unit.trim()) throw new Error(`figure "${name}" needs a unit`);
  goal = goal || null;
  return { name, value, unit, goal, met: goalMet(value, unit, goal), reference: reference || null };
}

/** Writes bench/out/<bench>.json whole or not at all. */
export function writeFigures(bench, figures, dir = outDir()) {
  if (!/^[a-z][a-z0-9-]*$/.test(bench ?? '')) throw new Error(`"${bench}" is not a bench name`);
  if (!figures.length) throw new Error(`${bench}: no figures to write`);
  const names = new Set();
  for (const f of figures) {
    if (names.has(f.name)) throw new Error(`${bench}: figure "${f.name}" given twice`);
    names.add(f.name);
  }
  fs.mkdirSync(dir, { recursive: true });
  const file = path.join(dir, `${bench}.json`);
  const tmp = `${file}.${process.pid}.tmp`;
  fs.writeFileSync(tmp, `${JSON.stringify({ bench, figures }, null, 1)}\n`);
  fs.renameSync(tmp, file);
  return file;
}

/** Figures from tab-separated lines: name, value, unit, goal, reference. */
export function parseFigureLines(text) {
  return text
    .split('\n')
    .filter((line) => line.trim())
    .map((line, i) => {
      const fields = line.split('\t');
      if (fields.length < 3 || fields.length > 5)
        throw new Error(`line ${i + 1}: expected name, value, unit, goal, reference split by tabs: ${line}`);
      const [name, value, unit, goal, reference] = fields.map((f) => f.trim());
      return figure(name, value === '' ? NaN : Number(value), unit, goal, reference);
    });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  try {
    const bench = process.argv[2];
    if (!bench || process.argv.length > 3) throw new Error('usage: node bench/lib/figures.mjs <bench> < figures.tsv');
    writeFigures(bench, parseFigureLines(fs.readFileSync(0, 'utf8')));
  } catch (e) {
    console.error(`figures: ${e.message}`);
    process.exit(1);
  }
}
