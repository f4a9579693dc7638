// Figures of the limits, against a running backend (process `pid`):
// - the memory the worst requests cost: a progressive JPEG whose
//   coefficients would need 216 MB (its header, from the backend tests),
//   and 400 overlapping ranges of a file;
// - how long other users' writes wait while one user inserts the most rows
//   one request may carry, back to back.
// Usage: node bench/backend/limits.mjs URL KEY PID FILE_PATH STORE
// Prints one line per figure for figures.mjs: "store name value 0 0".
import { readFileSync } from 'node:fs';

const [url, key, pid, filePath, store] = process.argv.slice(2);
const vmrss = () => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);

async function account(tag) {
  const email = `${tag}-${Date.now()}-${Math.random().toString(36).slice(2)}@example.test`;
  const r = await fetch(`${url}/auth/v1/signup`, {
    method: 'POST',
    headers: { apikey: key, 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password: 'bench-pass' }),
  });
  return (await r.json()).access_token;
}
const post = (token, path, body) =>
  fetch(`${url}${path}`, {
    method: 'POST',
    headers: { apikey: key, Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });

// Memory: resident size before, and the peak while the worst requests run.
const token = await account('limits');
const project = await (
  await fetch(`${url}/rest/v1/projects?select=id`, {
    method: 'POST',
    headers: {
      apikey: key,
      Authorization: `Bearer ${token}`,
      'Content-Type': 'application/json',
      Prefer: 'return=representation',
    },
    body: JSON.stringify({ title: 'Limits' }),
  })
).json();
// The peak is sampled while they run: the process's own high-water mark
// would include the password hashes of the sign-ups above.
const before = vmrss();
let peak = before;
const sampler = setInterval(() => (peak = Math.max(peak, vmrss())), 2);
const header = readFileSync(new URL('../../backend/tests/fixtures/progressive-6000x6000-header.jpg', import.meta.url));
const image = `data:image/jpeg;base64,${header.toString('base64')}`;
await Promise.all(
  Array.from({ length: 3 }, () =>
    post(token, '/functions/v1/quillary-style', {
      action: 'generate',
      project_id: project[0].id,
      source_type: 'reference',
      input_text: '',
      reference_image: image,
    }),
  ),
);
const ranges = 'bytes=' + Array(400).fill('0-1048575').join(',');
await Promise.all(
  Array.from({ length: 3 }, () =>
    fetch(`${url}${filePath}`, { headers: { Range: ranges } }).then((r) => r.arrayBuffer()),
  ),
);
clearInterval(sampler);
console.log(`${store} worst-requests ${Math.max(0, peak - before)} 0 0`);

// Waiting: a writer of single rows beside one inserting 1,000 rows a request.
const bulk = await account('bulk');
const other = await account('other');
const rows = Array.from({ length: 1000 }, (_, i) => ({ title: `Bulk ${i}`, source_text: 'x'.repeat(200) }));
let running = true;
const bulkLoop = (async () => {
  while (running) await post(bulk, '/rest/v1/projects', rows);
})();
const waits = [];
const until = Date.now() + 5000;
while (Date.now() < until) {
  const t = performance.now();
  await post(other, '/rest/v1/projects', { title: 'Single' });
  waits.push(performance.now() - t);
}
running = false;
await bulkLoop;
waits.sort((a, b) => a - b);
console.log(`${store} bulk-wait-max ${waits.at(-1).toFixed(1)} 0 0`);
console.log(`${store} bulk-wait-p99 ${waits[Math.floor(waits.length * 0.99)].toFixed(1)} 0 0`);
