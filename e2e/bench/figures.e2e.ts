import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

// The benches' shared record writer (bench/lib/figures.mjs, as the shell
// scripts call it) and the summary that `make bench` ends with, run as
// processes on a scratch folder of records.

const root = path.resolve(__dirname, '../..');
let out: string;

beforeEach(() => {
  out = fs.mkdtempSync(path.join(os.tmpdir(), 'quillary-bench-records-'));
});
afterEach(() => {
  fs.rmSync(out, { recursive: true, force: true });
});

const run = (args: string[], input = '') =>
  spawnSync(process.execPath, args, {
    cwd: root,
    input,
    encoding: 'utf8',
    env: { ...process.env, QUILLARY_BENCH_OUT: out },
  });
const writeRecord = (bench: string, tsv: string) => run(['bench/lib/figures.mjs', bench], tsv);
const readRecord = (bench: string) => JSON.parse(fs.readFileSync(path.join(out, `${bench}.json`), 'utf8'));
const tsv = (rows: (string | number)[][]) => rows.map((r) => r.join('\t')).join('\n') + '\n';

describe('writing a bench record', () => {
  it('keeps each figure and decides from its value whether the goal is met', () => {
    const cases: [string, number, string, string, boolean | null][] = [
      ['under the limit', 199.9, 'ms', '< 200 ms', true],
      ['at a strict limit', 200, 'ms', '< 200 ms', false],
      ['at an inclusive limit', 0.95, 'x', '≥ 0.95', true],
      ['just below it', 0.949, 'x', '>= 0.95', false],
      ['limit with a thousands separator', 4999, 'reqs/s', '≥ 5,000 reqs/s', false],
      ['at most, reached', 1.25, 'x', '≤ 1.25 x', true],
      ['exactly zero', 0, 'checks', '= 0', true],
      ['not zero', 1, 'checks', '= 0', false],
      ['no goal', 12.5, 'MiB', '', null],
    ];
    const result = writeRecord('demo', tsv(cases.map(([n, v, u, g]) => [n, v, u, g, `ref ${n}`])));
    expect(result.stderr).toBe('');
    expect(result.status).toBe(0);
    expect(readRecord('demo')).toEqual({
      bench: 'demo',
      figures: cases.map(([name, value, unit, goal, met]) => ({
        name,
        value,
        unit,
        goal: goal || null,
        met,
        reference: `ref ${name}`,
      })),
    });
  });

  it.each([
    ['a value that is not a number', [['wall', '12 ms', 'ms', '< 200 ms']], /not a measured number/],
    ['a missing value', [['wall', '', 'ms', '< 200 ms']], /not a measured number/],
    ['a goal in another unit', [['wall', 12, 'ms', '< 200 KB']], /not in the figure's unit/],
    ['a goal that is no comparison', [['wall', 12, 'ms', 'fast']], /not a comparison/],
    [
      'a figure given twice',
      [
        ['wall', 12, 'ms'],
        ['wall', 13, 'ms'],
      ],
      /given twice/,
    ],
    ['a line without a unit', [['wall', 12]], /expected name, value, unit/],
  ])('refuses %s and leaves the earlier record as it was', (_case, rows, message) => {
    expect(writeRecord('demo', tsv([['earlier', 1, 'ms']])).status).toBe(0);
    const before = readRecord('demo');
    const result = writeRecord('demo', tsv(rows));
    expect(result.status).toBe(1);
    expect(result.stderr).toMatch(message);
    expect(readRecord('demo')).toEqual(before);
  });
});

describe('the summary of a run', () => {
  // The table's cells are split by two or more spaces.
  const row = (stdout: string, bench: string, name: string) => {
    const line = stdout.split('\n').find((l) => l.startsWith(`${bench} `) && l.includes(`  ${name}  `));
    return line?.split(/ {2,}/);
  };

  beforeEach(() => {
    writeRecord(
      'engine',
      tsv([
        ['whole pipeline, median', 302.9, 'ms', '< 200 ms', 'best 218.0 ms of 7 runs'],
        ['peak memory', 6.9, 'MiB', '', 'max RSS'],
      ]),
    );
    writeRecord('updater', tsv([['DecodeManifest', 2312, 'ns', '', 'CPU time per iteration']]));
    writeRecord('design', tsv([['client total, Brotli', 245.2, 'KB', '< 600 KB', 'raw 662.2 KB']]));
  });

  it('prints every figure with its goal and reference, marks the expected ones that are missing, and passes with a missed goal', () => {
    const result = run(['bench/summary.mjs']);
    expect(result.status).toBe(0);
    expect(row(result.stdout, 'engine', 'whole pipeline, median')).toEqual([
      'engine',
      'whole pipeline, median',
      '302.9 ms',
      '< 200 ms',
      'MISSED',
      'best 218.0 ms of 7 runs',
    ]);
    expect(row(result.stdout, 'design', 'client total, Brotli')).toEqual([
      'design',
      'client total, Brotli',
      '245.2 KB',
      '< 600 KB',
      'met',
      'raw 662.2 KB',
    ]);
    // A figure no goal was set for still shows, under its own bench.
    expect(row(result.stdout, 'updater', 'DecodeManifest')).toEqual([
      'updater',
      'DecodeManifest',
      '2,312 ns',
      '-',
      '-',
      'CPU time per iteration',
    ]);
    expect(row(result.stdout, 'window', 'key to screen, median')).toEqual([
      'window',
      'key to screen, median',
      '-',
      '< 50 ms',
      'not measured',
    ]);
    expect(row(result.stdout, 'backend', 'project list p99 (PostgreSQL)')?.[4]).toBe('not measured');
    expect(result.stdout).toMatch(/goal met: 1, goal missed: 1, not measured: \d+/);
  });

  it('fails when a bench script failed, and says which', () => {
    const result = run(['bench/summary.mjs', '--failed', 'window']);
    expect(result.status).toBe(1);
    expect(row(result.stdout, 'window', 'dialog open, first')?.[4]).toBe('not measured (failed)');
    expect(row(result.stdout, 'engine', 'whole pipeline, median')?.[4]).toBe('MISSED');
    expect(result.stdout).toContain('failed: window');
  });

  it.each([
    ['is not JSON', '{"bench": "functions", "figures": ['],
    ['names another bench', JSON.stringify({ bench: 'engine', figures: [] })],
    [
      'holds a figure without a number',
      JSON.stringify({ bench: 'functions', figures: [{ name: 'calls', value: '363', unit: 'calls/s' }] }),
    ],
  ])('fails on a record that %s, and still prints the others', (_case, text) => {
    fs.writeFileSync(path.join(out, 'functions.json'), text);
    const result = run(['bench/summary.mjs']);
    expect(result.status).toBe(1);
    expect(result.stdout).toMatch(/unreadable record: .*functions\.json/);
    expect(row(result.stdout, 'engine', 'peak memory')?.[2]).toBe('6.9 MiB');
  });

  it('points out a figure whose goal is not the one that was set', () => {
    writeRecord('engine', tsv([['whole pipeline, median', 150, 'ms', '< 300 ms']]));
    const result = run(['bench/summary.mjs']);
    expect(result.status).toBe(0);
    expect(result.stdout).toContain('engine / whole pipeline, median: goal "< 300 ms" here, "< 200 ms" expected');
  });
});
