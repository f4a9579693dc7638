// The backend bench's record, bench/out/backend.json: from one line per
// measurement ("store name req/s p99 failed", or "store memory kB 0 0"), the
// same figures for SQLite and PostgreSQL, each beside its goal and reference.
import { readFileSync } from 'node:fs';
import { figure, writeFigures } from '../lib/figures.mjs';

const [input] = process.argv.slice(2);
const runs = {};
for (const line of readFileSync(input, 'utf8').trim().split('\n')) {
  const [store, name, value, p99, failed] = line.split(' ');
  runs[`${store}/${name}`] = { value: Number(value), p99: toMs(p99), failed: Number(failed) };
}

function toMs(v) {
  const m = /^([\d.]+)(us|ms|s)$/.exec(v);
  return m ? Number(m[1]) * { us: 0.001, ms: 1, s: 1000 }[m[2]] : 0;
}

const round = (n, d = 1) => Math.round(n * 10 ** d) / 10 ** d;
const figures = [];
for (const [store, label] of [
  ['sqlite', 'SQLite'],
  ['postgresql', 'PostgreSQL'],
]) {
  const sqlite = store === 'sqlite' ? null : (key) => runs[`sqlite/${key}`];
  const {
    static: file,
    reads,
    inserts,
    memory,
  } = Object.fromEntries(['static', 'reads', 'inserts', 'memory'].map((k) => [k, runs[`${store}/${k}`]]));
  figures.push(
    figure(
      `project list reads/s (${label})`,
      round(reads.value, 0),
      'reqs/s',
      '>= 5000',
      `static file of the same size from the same server: ${round(file.value, 0)} reqs/s` +
        (sqlite ? `; SQLite: ${round(sqlite('reads').value, 0)} reqs/s` : ''),
    ),
    figure(
      `project list p99 (${label})`,
      round(reads.p99, 2),
      'ms',
      '< 20 ms',
      `static file p99: ${round(file.p99, 2)} ms` + (sqlite ? `; SQLite: ${round(sqlite('reads').p99, 2)} ms` : ''),
    ),
    figure(
      `project inserts/s (${label})`,
      round(inserts.value, 0),
      'reqs/s',
      null,
      `p99 ${round(inserts.p99, 1)} ms; every commit durable before it is acknowledged` +
        (sqlite ? `; SQLite: ${round(sqlite('inserts').value, 0)} reqs/s` : ''),
    ),
    figure(
      `failed requests (${label})`,
      reads.failed + inserts.failed + file.failed,
      'requests',
      '= 0',
      'non-2xx answers and socket errors over the three runs',
    ),
    figure(
      `peak resident memory (${label})`,
      round(memory.value / 1024, 1),
      'MiB',
      null,
      'VmHWM of the backend process after the three runs' +
        (sqlite ? `; SQLite: ${round(sqlite('memory').value / 1024, 1)} MiB` : ''),
    ),
  );
  const limit = (name) => runs[`${store}/${name}`]?.value;
  if (limit('worst-requests') !== undefined)
    figures.push(
      figure(
        `memory of the worst requests (${label})`,
        round(limit('worst-requests') / 1024, 1),
        'MiB',
        '< 64 MiB',
        'peak resident growth over three over-budget progressive JPEGs and three 400-range requests at once',
      ),
      figure(
        `other users' longest write wait beside bulk inserts (${label})`,
        round(limit('bulk-wait-max'), 0),
        'ms',
        '< 2000 ms',
        `p99 ${round(limit('bulk-wait-p99'), 0)} ms; one user inserting 1,000 rows a request back to back for 5 s`,
      ),
    );
}
writeFigures('backend', figures);
