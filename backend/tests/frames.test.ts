// Frame generation against a fake image service on loopback: a picture kept in
// storage with its row and every earlier version, and for each way the
// service can fail (refusal, timeout, an oversized or broken picture) no row,
// no file, and the reservation refunded. The key is stored nowhere.
import { readdirSync, readFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startBackend, type RunningBackend } from '../../e2e/support/backend';
import { balance, call, grant, newAccount, rgbPng, rows, seeded, tinyPng, type Account } from './functions-support';

const KEY = 'sk-image-5b2e-never-printed';
const TIMEOUT_MS = 1500;
const COST = 4;

type Reply = { status?: number; raw?: string; picture?: Buffer; hang?: boolean };
const queue: Reply[] = [];
const seen: { auth?: string; body: Record<string, unknown> }[] = [];
let service: Server;
let be: RunningBackend;
let unconfigured: RunningBackend;

function startService(): Promise<string> {
  service = createServer((req, res) => {
    let text = '';
    req.on('data', (d) => (text += d));
    req.on('end', () => {
      if (req.url !== '/v1/images/generations' || req.method !== 'POST') {
        res.writeHead(404).end();
        return;
      }
      seen.push({ auth: req.headers.authorization, body: JSON.parse(text) });
      const reply = queue.shift() ?? { picture: tinyPng() };
      if (reply.hang) return; // never answers: the backend's time limit ends it
      res.writeHead(reply.status ?? 200, { 'content-type': 'application/json' });
      res.end(reply.raw ?? JSON.stringify({ created: 1, data: [{ b64_json: reply.picture!.toString('base64') }] }));
    });
  });
  return new Promise((resolve) =>
    service.listen(0, '127.0.0.1', () => resolve(`http://127.0.0.1:${(service.address() as AddressInfo).port}/v1`)),
  );
}

beforeAll(async () => {
  const url = await startService();
  be = await startBackend({
    args: ['--image-url', url, '--image-model', 'fake-pictures', '--image-timeout-ms', String(TIMEOUT_MS)],
    env: { QUILLARY_BACKEND_IMAGE_API_KEY: KEY },
  });
  unconfigured = await startBackend();
}, 60_000);

afterAll(async () => {
  await be?.stop();
  await unconfigured?.stop();
  service?.close();
});

async function account(backend: RunningBackend, credits = 20) {
  const a: Account = await newAccount(backend, 'frames');
  if (credits > 0) await grant(backend, a, credits);
  const ids = await seeded(a, 'INT. ROOM - DAY\n\nAnna waits.');
  return { a, ...ids };
}

const generate = (a: Account, projectId: string, shotId: string, prompt = 'Anna by the window, night rain') =>
  call(a.sb, 'quillary-frames', {
    action: 'generate_frame',
    project_id: projectId,
    subject_kind: 'shot',
    subject_id: shotId,
    prompt,
  });

// The stored files of the whole backend (kept by id under its data folder).
const storedFiles = () => readdirSync(join(be.dataDir, 'storage')).length;

async function storedPicture(a: Account, path: string): Promise<Buffer> {
  const { data, error } = await a.sb.storage.from('project-style-references').createSignedUrl(path, 60);
  if (error || !data) throw new Error(`no signed address for ${path}`);
  return Buffer.from(await (await fetch(data.signedUrl)).arrayBuffer());
}

describe('quillary-frames', () => {
  it('keeps each picture with its size and every earlier version, and charges once per picture', async () => {
    const { a, projectId, shotId } = await account(be);
    const before = await balance(a.sb);
    const pictures = [tinyPng(), rgbPng(16, 9, Buffer.alloc(9 * (16 * 3 + 1)))];
    queue.push({ picture: pictures[0] }, { picture: pictures[1] });

    const first = await generate(a, projectId, shotId);
    const second = await generate(a, projectId, shotId, 'Again, wider');
    expect([first.status, second.status]).toEqual([200, 200]);
    expect(await balance(a.sb)).toBe(before - 2 * COST);

    const frames = await rows<Record<string, unknown>>(a.sb, 'frames');
    expect(
      frames.map(({ subject_kind, subject_id, width, height, content_type, prompt, approved }) => ({
        subject_kind,
        subject_id,
        width,
        height,
        content_type,
        prompt,
        approved,
      })),
    ).toEqual(
      expect.arrayContaining([
        {
          subject_kind: 'shot',
          subject_id: shotId,
          width: 8,
          height: 8,
          content_type: 'image/png',
          prompt: 'Anna by the window, night rain',
          approved: false,
        },
        {
          subject_kind: 'shot',
          subject_id: shotId,
          width: 16,
          height: 9,
          content_type: 'image/png',
          prompt: 'Again, wider',
          approved: false,
        },
      ]),
    );
    expect(frames).toHaveLength(2);
    for (const [index, prompt] of ['Anna by the window, night rain', 'Again, wider'].entries()) {
      const row = frames.find((f) => f.prompt === prompt)!;
      expect(row.storage_path).toBe(`${a.id}/${projectId}/frames/${row.id}.png`);
      expect((await storedPicture(a, String(row.storage_path))).equals(pictures[index])).toBe(true);
    }

    const request = seen.at(-1)!;
    expect(request.auth).toBe(`Bearer ${KEY}`);
    expect(request.body).toMatchObject({
      model: 'fake-pictures',
      prompt: 'Again, wider',
      response_format: 'b64_json',
      n: 1,
    });
    expect(String(request.body.size)).toMatch(/^\d+x\d+$/);
    for (const file of readdirSync(be.dataDir, { recursive: true, withFileTypes: true }))
      if (file.isFile()) expect(readFileSync(join(file.parentPath, file.name)).includes(KEY), file.name).toBe(false);
  });

  it.each<[string, Reply]>([
    ['a refusal', { status: 400, raw: JSON.stringify({ error: { code: 'content_policy_violation' } }) }],
    ['a server failure', { status: 500, raw: 'overloaded' }],
    ['a timeout', { hang: true }],
    ['a broken picture', { picture: Buffer.from('GIF89a not a picture we take') }],
    ['a picture cut short', { picture: tinyPng().subarray(0, 20) }],
    ['an answer without a picture', { raw: JSON.stringify({ data: [] }) }],
    ['a picture over the pixel budget', { picture: rgbPng(5000, 4000, Buffer.alloc(1), 1) }],
    [
      'an answer larger than any picture',
      { raw: JSON.stringify({ data: [{ b64_json: 'A'.repeat(15 * 1024 * 1024) }] }) },
    ],
  ])(
    'after %s keeps nothing and refunds the reservation',
    async (_, reply) => {
      const { a, projectId, shotId } = await account(be);
      const before = await balance(a.sb);
      const files = storedFiles();
      queue.push(reply);
      const answer = await generate(a, projectId, shotId);
      expect(answer.status).toBe(502);
      expect(answer.body.error).toBe('FRAME_GENERATION_FAILED');
      expect(await balance(a.sb)).toBe(before);
      expect(await rows(a.sb, 'frames')).toEqual([]);
      expect(storedFiles()).toBe(files);
      expect((await rows<{ credits: number }>(a.sb, 'credit_refunds')).map((r) => r.credits)).toEqual([COST]);
    },
    20_000,
  );

  it('refuses before charging: no service, bad input, a subject of another project or user, no credits', async () => {
    const mine = await account(be);
    const other = await account(be);
    const off = await account(unconfigured);
    const cases: Array<[Account, Record<string, unknown>, number, string]> = [
      [off.a, { project_id: off.projectId, subject_id: off.shotId }, 503, 'IMAGE_SERVICE_NOT_CONFIGURED'],
      [mine.a, { project_id: mine.projectId, subject_id: other.shotId }, 404, 'FRAME_SUBJECT_NOT_FOUND'],
      [mine.a, { project_id: other.projectId, subject_id: other.shotId }, 404, 'PROJECT_NOT_FOUND'],
      [mine.a, { project_id: mine.projectId, subject_id: mine.shotId, subject_kind: 'scene' }, 400, 'INVALID_SUBJECT'],
      [mine.a, { project_id: mine.projectId, subject_id: mine.shotId, prompt: '  ' }, 400, 'EMPTY_INPUT'],
      [
        mine.a,
        { project_id: mine.projectId, subject_id: mine.shotId, prompt: 'x'.repeat(20_000) },
        413,
        'INPUT_TOO_LARGE',
      ],
    ];
    const calls = seen.length;
    for (const [who, fields, status, code] of cases) {
      const answer = await call(who.sb, 'quillary-frames', {
        action: 'generate_frame',
        subject_kind: 'shot',
        prompt: 'Anna',
        ...fields,
      });
      expect([answer.status, answer.body.error], code).toEqual([status, code]);
    }
    expect(seen.length).toBe(calls);
    expect(await rows(mine.a.sb, 'credit_refunds')).toEqual([]);

    const poor = await account(be, 0);
    const spent = await balance(poor.a.sb);
    for (let i = 0; i < Math.floor(spent / COST); i += 1) await generate(poor.a, poor.projectId, poor.shotId);
    const refused = await generate(poor.a, poor.projectId, poor.shotId);
    expect([refused.status, refused.body.error]).toEqual([402, 'INSUFFICIENT_CREDITS']);
  }, 30_000);

  it('runs at most two generations of one user at once, and approves one picture per subject', async () => {
    const { a, projectId, shotId } = await account(be);
    queue.push({ hang: true }, { hang: true });
    const start = seen.length;
    const slow = [generate(a, projectId, shotId), generate(a, projectId, shotId)];
    // The third waits for neither: it is turned away while both are held.
    while (seen.length < start + 2) {
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    const third = await generate(a, projectId, shotId, 'third');
    expect([third.status, third.body.error]).toEqual([429, 'FRAME_GENERATIONS_BUSY']);
    expect((await Promise.all(slow)).map((answer) => answer.status)).toEqual([502, 502]);

    const made = [await generate(a, projectId, shotId), await generate(a, projectId, shotId)];
    const [one, two] = made.map((answer) => answer.body as { frame_id?: string; data?: { frame_id: string } });
    const ids = [one, two].map((body) => body.data?.frame_id ?? body.frame_id);
    for (const id of [ids[0], ids[1]]) {
      const approved = await call(a.sb, 'quillary-frames', {
        action: 'approve_frame',
        project_id: projectId,
        frame_id: id,
      });
      expect(approved.status).toBe(200);
      const flags = await rows<{ id: string; approved: boolean }>(a.sb, 'frames', 'id,approved');
      expect(flags.filter((f) => f.approved).map((f) => f.id)).toEqual([id]);
    }
  }, 30_000);
});
