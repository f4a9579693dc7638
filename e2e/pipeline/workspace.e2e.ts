import { existsSync } from 'node:fs';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import type { SupabaseClient } from '@supabase/supabase-js';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  grantCredits,
  readScreenplay,
  SHARED_DATA,
  setPreferences,
  signedInPage,
  signUp,
  startApp,
  type TestApp,
  type Theme,
  type UiLanguage,
} from '../support/app';
import {
  importScreenplay,
  navItem,
  navTexts,
  openProject,
  openTab,
  pageError,
  pageSuccess,
  projectCard,
  settled,
} from '../support/workspace';

// The project workspace as a user gets it: the built client in Chromium
// against the local backend with its built-in AI engine. The tests run in
// order on one account and one imported screenplay.

const SHOTS_DIR = process.env.QUILLARY_SCREENSHOT_DIR ?? '/tmp/quillary-workspace';
const TITLE = 'Brick and Steel';
// The screenplay comes from the shared test material beside the checkout; without it the tests skip.
const HAVE_SCREENPLAY = existsSync(join(SHARED_DATA, 'screenplays', 'brick_and_steel.fountain'));

let app: TestApp;
let page: Page;
let sb: SupabaseClient;
let email: string;
let screenplay: string;
let projectId: string;

beforeAll(async () => {
  if (!HAVE_SCREENPLAY) return;
  screenplay = await readScreenplay('brick_and_steel.fountain');
  app = await startApp('workspace');
  await mkdir(SHOTS_DIR, { recursive: true });

  email = `workspace.${process.pid}@example.com`;
  sb = await signUp(app.backend, email);

  page = await signedInPage(app, email, {
    preferences: { language: 'en', projectLanguage: 'en', theme: 'dark' },
    clipboard: true,
  });
}, 180_000);

afterAll(async () => {
  await app?.stop();
});

async function rows(table: string, column: string, value: string) {
  const { data, error } = await sb.from(table).select('id').eq(column, value);
  if (error) throw error;
  return data;
}

async function usage() {
  const { data, error } = await sb.from('ai_usage').select('action,credits_used');
  if (error) throw error;
  return data;
}

describe.skipIf(!HAVE_SCREENPLAY)('project workspace', () => {
  it('an imported screenplay opens on the Script tab with its version, badges and text', async () => {
    await importScreenplay(page, TITLE, screenplay);
    const { data, error } = await sb.from('projects').select('id').eq('title', TITLE).single();
    if (error) throw error;
    projectId = data.id;

    const side = await page.locator('.workspace-side').evaluate((aside) => ({
      back: aside.querySelector('.back-button')?.textContent,
      eyebrow: aside.querySelector('.workspace-project .eyebrow')?.textContent,
      title: aside.querySelector('.workspace-project h2')?.textContent,
      origin: aside.querySelector('.workspace-project span')?.textContent,
      version: aside.querySelector('.workspace-side-note.compact-version .quillary-version')?.textContent,
      email: aside.querySelector('.workspace-account-main .workspace-account-copy strong')?.textContent,
      avatar: aside.querySelector('.workspace-account-main .account-avatar')?.textContent,
    }));
    expect(side).toEqual({
      back: '← All projects',
      eyebrow: 'PROJECT',
      title: TITLE,
      origin: 'Imported screenplay',
      version: 'v0.1.7',
      email,
      avatar: 'W',
    });
    expect(await navTexts(page)).toEqual([
      ['01', 'Script', ''],
      ['02', 'Style', ''],
      ['03', 'Scenes', ''],
      ['04', 'Storyboard', ''],
      ['05', 'Characters', ''],
      ['06', 'Locations', ''],
      ['07', 'Production', ''],
    ]);
    expect(await page.locator('.workspace-nav-item.active span').nth(1).textContent()).toBe('Script');

    const top = await page.locator('.workspace-top').evaluate((header) => ({
      className: header.className,
      eyebrow: header.querySelector('.eyebrow')?.textContent,
      title: header.querySelector('h1')?.textContent,
      status: header.querySelector('.workspace-top-actions .workspace-status')?.textContent,
    }));
    expect(top).toEqual({
      className: 'workspace-top workspace-top-script',
      eyebrow: 'PROJECT WORKSPACE',
      title: 'Script',
      status: 'preproduction',
    });

    const panel = page.locator('.workspace-card.script-panel');
    expect(await panel.locator('.card-head strong').textContent()).toBe('Version 1');
    expect(await panel.locator('.card-head span').first().textContent()).toBe('Current screenplay');
    // The style sheet writes the badge prefixes.
    const badges = await panel
      .locator('.script-badges > *')
      .evaluateAll((all) =>
        all.map((badge) => `${getComputedStyle(badge, '::before').content.replace(/"/g, '')}${badge.textContent}`),
      );
    expect(badges).toEqual(['Language: EN', 'Status: Draft']);
    // The screenplay is laid out as one, every heading of it in place.
    const shown = (await panel.locator('.screenplay-document').textContent()) ?? '';
    for (const heading of screenplay.split('\n').filter((line) => /^(INT|EXT)\./.test(line))) {
      expect(shown).toContain(heading);
    }
    expect(await panel.locator('.secondary-button').isEnabled()).toBe(true);
    expect(await pageError(page).count()).toBe(0);
    expect(await pageSuccess(page).count()).toBe(0);
  });

  it('copies the screenplay and says so', async () => {
    await page.locator('.script-panel .copy-button').click();
    await pageSuccess(page).waitFor();
    expect(await pageSuccess(page).textContent()).toBe('Screenplay copied to clipboard.');
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(screenplay);
    expect(await pageError(page).count()).toBe(0);
  });

  it('the back button returns to the library with the sidebar, from where the project opens again', async () => {
    await page.locator('.back-button').click();
    await page.locator('.app-shell .sidebar').waitFor();
    expect(await page.locator('.workspace-shell').count()).toBe(0);
    expect(await page.locator('.content').getAttribute('class')).toBe('content content-projects');
    // The library reads its list anew when it shows again.
    await projectCard(page, TITLE).waitFor();
    expect(await projectCard(page, TITLE).count()).toBe(1);

    await openProject(page, TITLE);
    // A fresh workspace: the Script tab, and the copy message of before is gone.
    expect(await page.locator('.workspace-top h1').textContent()).toBe('Script');
    expect(await pageSuccess(page).count()).toBe(0);
    expect(await page.locator('.script-panel .screenplay-document').textContent()).toContain(
      screenplay.split('\n').find((line) => /^(INT|EXT)\./.test(line)),
    );
  });

  it('too few credits: "Not enough AI credits." and nothing else changes', async () => {
    // An idea costs 8 of the 10 free credits, which leaves too few for a breakdown (3).
    const { data: idea, error } = await sb
      .from('projects')
      .insert({ title: 'Spent idea', source_type: 'idea', source_text: 'A bridge.', status: 'draft' })
      .select('id')
      .single();
    if (error) throw error;
    const spent = await sb.functions.invoke('quillary-ai', {
      body: {
        task: 'idea_to_script',
        text: 'A bridge.',
        title: 'Spent idea',
        project_id: idea.id,
        language: 'en',
        target_runtime_seconds: null,
      },
    });
    expect(spent.error).toBeNull();
    const usageBefore = await usage();

    await openTab(page, '03');
    const button = page.locator('.action-card .primary-button');
    expect(await button.textContent()).toBe('Generate scenes · 3 credits');
    await button.click();
    await pageError(page).waitFor();

    await page.screenshot({ path: join(SHOTS_DIR, 'workspace-insufficient-credits.png') });
    expect(await pageError(page).allTextContents()).toEqual([
      'Not enough credits: Scene breakdown costs 3 credits, your balance is 2.',
    ]);
    expect(await pageSuccess(page).count()).toBe(0);
    expect(await button.textContent()).toBe('Generate scenes · 3 credits');
    expect(await button.isEnabled()).toBe(true);
    expect((await navTexts(page))[2]).toEqual(['03', 'Scenes', '']);
    expect(await page.locator('.workspace-status').textContent()).toBe('preproduction');
    expect(await rows('scenes', 'project_id', projectId)).toEqual([]);
    expect(await usage()).toEqual(usageBefore);
  });

  it('Russian interface: the lookup translates the workspace, the version line included', async () => {
    await setPreferences(page, 'ru', 'dark');
    await page.locator('.app-shell .real-project-grid').waitFor();
    await openProject(page, TITLE);
    const texts = await page.evaluate(() => ({
      back: document.querySelector('.back-button')?.textContent,
      eyebrow: document.querySelector('.workspace-project .eyebrow')?.textContent,
      origin: document.querySelector('.workspace-project span')?.textContent,
      top: document.querySelector('.workspace-top .eyebrow')?.textContent,
      title: document.querySelector('.workspace-top h1')?.textContent,
      version: document.querySelector('.script-panel .card-head strong')?.textContent,
      current: document.querySelector('.script-panel .card-head span')?.textContent,
      edit: document.querySelector('.script-panel .secondary-button')?.textContent,
      copy: document.querySelector('.script-panel .copy-button')?.textContent,
      profile: document.querySelector('.workspace-account-copy span')?.textContent,
      logout: document.querySelector('.workspace-logout-icon')?.getAttribute('aria-label'),
      status: document.querySelector('.workspace-status')?.textContent,
    }));
    expect(texts).toEqual({
      back: '← Все проекты',
      eyebrow: 'ПРОЕКТ',
      origin: 'Импортированный сценарий',
      top: 'РАБОЧЕЕ ПРОСТРАНСТВО ПРОЕКТА',
      title: 'Сценарий',
      version: 'Версия 1',
      current: 'Текущий сценарий',
      edit: 'Редактировать сценарий',
      copy: 'Скопировать сценарий',
      profile: 'Профиль и тариф',
      logout: 'Выйти',
      status: 'препродакшн',
    });
    expect((await navTexts(page)).map(([, label]) => label)).toEqual([
      'Сценарий',
      'Стиль',
      'Сцены',
      'Раскадровка',
      'Персонажи',
      'Локации',
      'Производство',
    ]);
  });

  it('every tab fits the window in both languages, both themes and both window sizes', async () => {
    // Material for every tab, made through the backend as the tabs' own actions would.
    await grantCredits(app.backend, email, 100);
    const { data: script, error } = await sb
      .from('scripts')
      .select('id,content,language')
      .eq('project_id', projectId)
      .eq('is_current', true)
      .single();
    if (error) throw error;
    const invoke = async (name: string, body: Record<string, unknown>) => {
      const { data, error: failure } = await sb.functions.invoke(name, { body });
      expect(failure).toBeNull();
      expect(data?.ok).not.toBe(false);
    };
    await invoke('quillary-ai', {
      task: 'script_to_scenes',
      text: script.content,
      project_id: projectId,
      script_id: script.id,
      language: 'en',
    });
    const { data: scenes } = await sb
      .from('scenes')
      .select('id,synopsis')
      .eq('script_id', script.id)
      .order('scene_number');
    expect(scenes?.length).toBeGreaterThan(0);
    await invoke('quillary-ai', {
      task: 'scene_to_storyboard',
      text: scenes![0].synopsis || 'Storyboard this scene',
      project_id: projectId,
      script_id: script.id,
      scene_id: scenes![0].id,
      language: 'en',
    });
    await invoke('quillary-ai', { task: 'extract_characters', text: '', project_id: projectId, language: 'en' });
    await invoke('quillary-ai', { task: 'extract_locations', text: '', project_id: projectId, language: 'en' });
    await invoke('quillary-style', {
      action: 'generate',
      project_id: projectId,
      source_type: 'text',
      input_text: 'Gritty 1970s buddy-cop film, warm tungsten streets, 35mm grain',
    });
    const { data: styles } = await sb.from('project_styles').select('id').eq('project_id', projectId);
    await invoke('quillary-style', { action: 'set_active', project_id: projectId, style_id: styles![0].id });

    const combos: Array<[UiLanguage, Theme]> = [
      ['en', 'dark'],
      ['en', 'light'],
      ['ru', 'dark'],
      ['ru', 'light'],
    ];
    const overflowing: string[] = [];
    for (const [language, theme] of combos) {
      await page.setViewportSize({ width: 1440, height: 900 });
      await setPreferences(page, language, theme);
      await page.locator('.app-shell .real-project-grid').waitFor();
      await openProject(page, TITLE);
      expect((await navTexts(page))[1][2]).toBe('✓');
      expect((await navTexts(page))[2][2]).toBe(String(scenes!.length));
      for (const number of ['01', '02', '03', '04', '05', '06']) {
        await openTab(page, number);
        await settled(page);
        await page.waitForLoadState('networkidle');
        for (const [width, height] of [
          [1440, 900],
          [1100, 700],
        ]) {
          await page.setViewportSize({ width, height });
          const name = `workspace-${number}-${language}-${theme}-${width}.png`;
          await page.screenshot({ path: join(SHOTS_DIR, name) });
          const fits = await page.evaluate(() => {
            const root = document.documentElement;
            const side = document.querySelector('.workspace-side')!.getBoundingClientRect();
            const main = document.querySelector('.workspace-main')!.getBoundingClientRect();
            return (
              root.scrollWidth <= root.clientWidth && side.right <= main.left + 1 && main.right <= root.clientWidth + 1
            );
          });
          if (!fits) overflowing.push(name);
        }
        await page.setViewportSize({ width: 1440, height: 900 });
      }
    }
    expect(overflowing).toEqual([]);
    expect(await navItem(page, '06').getAttribute('class')).toBe('workspace-nav-item active');
  }, 240_000);
});
