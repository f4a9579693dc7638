import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { makeClient, startBackend } from '../../e2e/support/backend';
import { newAccount } from './helpers';

describe('durability', () => {
  it('concurrent writers never fail, and versions stay numbered with one current', async () => {
    const be = await startBackend();
    try {
      const users = await Promise.all([0, 1, 2, 3].map((i) => newAccount(be, `w${i}`)));
      const project = await users[0].sb.from('projects').insert({ title: 'Busy' }).select('id').single();
      const inserts = users.flatMap((u) =>
        Array.from({ length: 25 }, (_, i) =>
          u.sb
            .from('projects')
            .insert({ title: `P${i}` })
            .select('id')
            .single(),
        ),
      );
      const versions = Array.from({ length: 20 }, (_, i) =>
        users[0].sb.rpc('save_script_version', {
          p_user_id: users[0].id,
          p_project_id: project.data!.id,
          p_content: `v${i}`,
        }),
      );
      const results = await Promise.all([...inserts, ...versions]);
      expect(results.filter((r) => r.error).map((r) => r.error)).toEqual([]);
      const all = await users[0].sb
        .from('scripts')
        .select('version_number,is_current')
        .eq('project_id', project.data!.id)
        .order('version_number');
      expect(all.data!.map((s) => s.version_number)).toEqual(Array.from({ length: 20 }, (_, i) => i + 1));
      expect(all.data!.filter((s) => s.is_current)).toEqual([{ version_number: 20, is_current: true }]);
      for (const u of users) expect((await u.sb.from('projects').select('id')).data!.length).toBeGreaterThanOrEqual(25);
    } finally {
      await be.stop();
    }
  });

  it('a backend killed in the middle of writes keeps every row it acknowledged', async () => {
    const dataDir = mkdtempSync(join(tmpdir(), 'quillary-durable-'));
    try {
      const be = await startBackend({ dataDir });
      const u = await newAccount(be, 'dur');
      const acknowledged: string[] = [];
      let stop = false;
      let killed!: () => void;
      const enough = new Promise<void>((r) => (killed = r));
      const writer = async () => {
        while (!stop) {
          const r = await u.sb.from('projects').insert({ title: 'row' }).select('id').single();
          if (r.error) return; // the server is gone
          acknowledged.push(r.data!.id);
          if (acknowledged.length >= 120) killed();
        }
      };
      const writers = Array.from({ length: 8 }, writer);
      await enough;
      be.kill('SIGKILL');
      stop = true;
      await Promise.all(writers);

      const again = await startBackend({ dataDir });
      try {
        const sb = makeClient(again.url, again.key);
        expect((await sb.auth.signInWithPassword({ email: u.email, password: 'secret-pass' })).error).toBeNull();
        const rows = await sb.from('projects').select('id');
        const stored = new Set(rows.data!.map((r) => r.id));
        expect(acknowledged.filter((id) => !stored.has(id))).toEqual([]);
      } finally {
        await again.stop();
      }
    } finally {
      rmSync(dataDir, { recursive: true, force: true });
    }
  });
});
