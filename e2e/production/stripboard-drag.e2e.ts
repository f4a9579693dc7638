import { spawnSync } from 'node:child_process';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { grantCredits, signedInPage, signUp, startApp, type TestApp } from '../support/app';
import { importScreenplay, openProject, openTab } from '../support/workspace';

// A stripboard of many scenes dragged in Chromium: the frames drawn while a
// strip travels down the board. The rate is a bench figure, not a verdict:
// the run only checks that the drag lands where it was dropped. The
// workspace reads all shots of a project's scenes in one address, which
// Run by bench/production/run.sh (QUILLARY_DRAG_BENCH=1), not by the tests.
const STRIPS = 200;

const SHOTS_DIR = process.env.QUILLARY_SCREENSHOT_DIR ?? '/tmp/quillary-production';
const places = ['KITCHEN', 'PIER', 'STATION', 'OFFICE', 'ROOF'];
const SCREENPLAY = Array.from({ length: STRIPS }, (_, i) => {
  const place = places[i % places.length];
  const inside = i % 2 === 0 ? 'INT' : 'EXT';
  const light = i % 3 === 0 ? 'NIGHT' : 'DAY';
  return `${inside}. ${place} ${Math.floor(i / 5)} - ${light}\n\nMARTA waits by the door with a lamp.\n\nMARTA\nScene ${i + 1}.\n`;
}).join('\n');

describe.skipIf(!process.env.QUILLARY_DRAG_BENCH)('stripboard drag', () => {
  let app: TestApp;
  let page: Page;

  beforeAll(async () => {
    app = await startApp('stripboard-drag');
    await mkdir(SHOTS_DIR, { recursive: true });
    const email = `strips.${process.pid}@example.com`;
    const sb = await signUp(app.backend, email);
    await grantCredits(app.backend, email, 20);
    page = await signedInPage(app, email, { preferences: { language: 'en', projectLanguage: 'en', theme: 'dark' } });
    await importScreenplay(page, 'Two hundred', SCREENPLAY);
    const script = await sb.from('scripts').select('id,project_id').eq('is_current', true).single();
    const project = script.data!.project_id as string;
    for (const [name, body] of [
      ['quillary-ai', { task: 'script_to_scenes', text: '', project_id: project, script_id: script.data!.id }],
      ['quillary-production', { action: 'production_breakdown', project_id: project }],
    ] as const)
      expect((await sb.functions.invoke(name, { body })).error).toBeNull();
  }, 180_000);

  afterAll(async () => {
    await app?.stop();
  });

  it('drags a strip across a long board', async () => {
    await page.goto(app.home);
    await openProject(page, 'Two hundred');
    await openTab(page, '07');
    await page.locator('.production-view', { hasText: 'Stripboard' }).click();
    const strips = page.locator('.strip');
    await expect.poll(() => strips.count()).toBe(STRIPS);
    const handle = strips.nth(0).locator('.strip-handle');
    const start = (await handle.boundingBox())!;
    const target = (await strips.nth(12).boundingBox())!;

    await page.evaluate(() => {
      const w = window as unknown as { frames: number[]; counting: boolean };
      w.frames = [];
      w.counting = true;
      const tick = (t: number) => {
        w.frames.push(t);
        if (w.counting) requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
    await page.mouse.move(start.x + start.width / 2, start.y + start.height / 2);
    await page.mouse.down();
    await page.mouse.move(start.x + start.width / 2, target.y + target.height * 0.75, { steps: 120 });
    await page.mouse.up();
    const frames = await page.evaluate(() => {
      const w = window as unknown as { frames: number[]; counting: boolean };
      w.counting = false;
      return w.frames;
    });
    await expect
      .poll(() => strips.evaluateAll((all) => all.slice(0, 14).map((el) => (el as HTMLElement).dataset.scene)))
      .toContain('1');
    expect(await strips.nth(0).getAttribute('data-scene')).toBe('2');
    await page.screenshot({ path: join(SHOTS_DIR, 'stripboard-long.png') });

    const gaps = frames.slice(1).map((t, i) => t - frames[i]);
    const seconds = (frames[frames.length - 1] - frames[0]) / 1000;
    const fps = seconds > 0 ? (frames.length - 1) / seconds : 0;
    const sorted = [...gaps].sort((a, b) => a - b);
    const p95 = sorted[Math.floor(sorted.length * 0.95)] ?? 0;
    // the benches' record writer, as their shell scripts call it
    const record = spawnSync(process.execPath, ['bench/lib/figures.mjs', 'production-drag'], {
      input:
        [`stripboard drag, ${STRIPS} strips`, fps.toFixed(1), 'fps', '≥ 60', `frame gap p95 ${p95.toFixed(1)} ms`].join(
          '\t',
        ) + '\n',
      encoding: 'utf8',
    });
    expect(record.status, record.stderr).toBe(0);
  });
});
