import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startClockedBackend, type ClockedBackend } from './clock';
import { newAccount, type Account } from './helpers';

let be: ClockedBackend;
let a: Account;
let b: Account;
const bytes = Buffer.from([
  0x89,
  0x50,
  0x4e,
  0x47,
  0x0d,
  0x0a,
  0x1a,
  0x0a,
  ...Array.from({ length: 200 }, (_, i) => i),
]);
const path = () => `${a.id}/refs/frame one.png`;
const BUCKET = 'project-style-references';

beforeAll(async () => {
  be = await startClockedBackend();
  a = await newAccount(be, 'store');
  b = await newAccount(be, 'other');
  const file = join(be.dataDir, 'upload.bin');
  writeFileSync(file, bytes);
  await be.cli([
    'storage',
    'put',
    '--bucket',
    BUCKET,
    '--path',
    path(),
    '--file',
    file,
    '--user',
    a.id,
    '--content-type',
    'image/png',
  ]);
});
afterAll(async () => {
  await be.stop();
});

describe('storage', () => {
  it('signs an address the owner can download, with its content type and byte ranges', async () => {
    const { data, error } = await a.sb.storage.from(BUCKET).createSignedUrl(path(), 3600);
    expect(error).toBeNull();
    expect(data!.signedUrl.startsWith(`${be.url}/storage/v1/object/sign/${BUCKET}/`)).toBe(true);
    const res = await fetch(data!.signedUrl);
    expect(res.status).toBe(200);
    expect(res.headers.get('content-type')).toBe('image/png');
    expect(Buffer.from(await res.arrayBuffer())).toEqual(bytes);

    const part = await fetch(data!.signedUrl, { headers: { Range: 'bytes=2-5' } });
    expect(part.status).toBe(206);
    expect(Buffer.from(await part.arrayBuffer())).toEqual(bytes.subarray(2, 6));
    // Overlapping or too many ranges would multiply the object: refused.
    for (const range of ['bytes=0-3,1-4', 'bytes=' + Array(100).fill('0-1').join(','), 'bytes=0-0,1-1,2-2,3-3,4-4']) {
      const r = await fetch(data!.signedUrl, { headers: { Range: range } });
      expect(r.status, range).toBe(416);
      expect(r.headers.get('content-range'), range).toBe(`bytes */${bytes.length}`);
    }

    const dl = await a.sb.storage.from(BUCKET).createSignedUrl(path(), 60, { download: 'ref.png' });
    const att = await fetch(dl.data!.signedUrl);
    expect(att.headers.get('content-disposition')).toBe('attachment; filename="ref.png"');
  });

  it('refuses other users, tampered or re-aimed tokens, and expired ones', async () => {
    const other = await b.sb.storage.from(BUCKET).createSignedUrl(path(), 3600);
    expect(other.error?.message).toBe('Object not found');
    const missing = await a.sb.storage.from(BUCKET).createSignedUrl(`${a.id}/nothing.png`, 3600);
    expect(missing.error?.message).toBe('Object not found');

    const good = (await a.sb.storage.from(BUCKET).createSignedUrl(path(), 3600)).data!.signedUrl;
    const token = new URL(good).searchParams.get('token')!;
    const tampered = good.replace(token, token.slice(0, -2) + (token.endsWith('AA') ? 'BB' : 'AA'));
    const reAimed = `${be.url}/storage/v1/object/sign/${BUCKET}/${b.id}/x.png?token=${token}`;
    for (const url of [tampered, reAimed, good.split('?')[0]]) {
      const r = await fetch(url);
      expect(r.status, url).toBe(400);
    }

    const short = (await a.sb.storage.from(BUCKET).createSignedUrl(path(), 60)).data!.signedUrl;
    expect((await fetch(short)).status).toBe(200);
    // The address stops working once its expiry second has passed.
    be.advance(61_000);
    const expired = await fetch(short);
    expect(expired.status).toBe(400);
    expect((await expired.json()).message).toBe('jwt expired');
  });
});
