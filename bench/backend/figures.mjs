// The backend bench's figures as bench/out/backend.json: one line per
// measurement in the input ("store name req/s p99 errors"), turned into the
// figure list every bench writes, each beside its goal and reference.
import { readFileSync, writeFileSync } from 'node:fs';

const [input, output] = process.argv.slice(2);
const runs = {};
for (const line of readFileSync(input, 'utf8').trim().split('\n')) {
  const [store, name, rps, p99, ...errors] = line.split(' ');
  runs[`${store}/${name}`] = { rps: Number(rps), p99: toMs(p99), errors: errors.join(' ') };
}

function toMs(v) {
  const m = /^([\d.]+)(us|ms|s)$/.exec(v);
  if (!m) return NaN;
  return Number(m[1]) * { us: 0.001, ms: 1, s: 1000 }[m[2]];
}

const round = (n, d = 1) => Math.round(n * 10 ** d) / 10 ** d;
const figures = [];
for (const store of ['sqlite', 'postgresql']) {
  const label = store === 'sqlite' ? 'SQLite' : 'PostgreSQL';
  const other = store === 'sqlite' ? null : runs['sqlite/reads'];
  const statik = runs[`${store}/static`];
  const reads = runs[`${store}/reads`];
  const inserts = runs[`${store}/inserts`];
  const clean = (r) => r.errors === 'none';
  figures.push(
    {
      name: `project list reads/s (${label})`,
      value: round(reads.rps, 0),
      unit: 'reqs/s',
      goal: '>= 5000',
      met: reads.rps >= 5000 && clean(reads),
      reference: `static file of the same size from the same server: ${round(statik.rps, 0)} reqs/s` +
        (other ? `; SQLite: ${round(other.rps, 0)} reqs/s` : ''),
    },
    {
      name: `project list p99 (${label})`,
      value: round(reads.p99, 2),
      unit: 'ms',
      goal: '< 20 ms',
      met: reads.p99 < 20 && clean(reads),
      reference: `static file p99: ${round(statik.p99, 2)} ms` + (other ? `; SQLite: ${round(other.p99, 2)} ms` : ''),
    },
    {
      name: `project inserts/s (${label})`,
      value: round(inserts.rps, 0),
      unit: 'reqs/s',
      goal: null,
      met: clean(inserts) ? null : false,
      reference: `p99 ${round(inserts.p99, 1)} ms; every commit synced before it is acknowledged` +
        (store === 'sqlite' ? '' : `; SQLite: ${round(runs['sqlite/inserts'].rps, 0)} reqs/s`),
    },
  );
}
writeFileSync(output, JSON.stringify({ bench: 'backend', figures }, null, 2) + '\n');
