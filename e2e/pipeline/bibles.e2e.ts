import { existsSync } from 'node:fs';
import { mkdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { BackendClient } from '../../client/foundation/backend';
import { generateStyle, setActiveStyle } from '../../client/pipeline/ai';
import { clearStyleLine, flatten } from '../../client/pipeline/bibles/masterPrompt';
import { createProject, type Project } from '../../client/projects/projects';
import {
  grantCredits,
  SHARED_DATA,
  signedInPage,
  signUp,
  startApp,
  storePreferences,
  WINDOW_SIZES,
  type TestApp,
} from '../support/app';
import { expectMessage, openProject, openTab as openWorkspaceTab, pageError, pageSuccess } from '../support/workspace';

// The document's own backend client cannot be made in Node (no WebSocket
// there); every operation below is handed the test's client instead.
vi.mock('../../client/foundation/backend', () => ({ supabase: null }));

// The Characters and Locations tabs as a user gets them: the built client in
// Chromium against the local backend with its built-in AI engine. The tests
// run in order on one imported screenplay: extraction, an approved style, an
// edited prompt, a save of a record deleted meanwhile, then screenshots.

const SCREENPLAY = join(SHARED_DATA, 'screenplays', 'my_living_memory.fountain');
const SHOTS_DIR = process.env.QUILLARY_SCREENSHOT_DIR ?? '/tmp/quillary-bibles';
const TITLE = 'My Living Memory';

let app: TestApp;
let page: Page;
let sb: BackendClient;
let project: Project;
let stylePrompt = '';

beforeAll(async () => {
  app = await startApp('bibles');

  const email = `bibles.${process.pid}@example.com`;
  sb = (await signUp(app.backend, email)) as unknown as BackendClient;
  await grantCredits(app.backend, email, 100);
  if (existsSync(SCREENPLAY)) {
    project = await createProject(TITLE, 'import', await readFile(SCREENPLAY, 'utf8'), 'en', null, sb);
  }

  page = await signedInPage(app, email, {
    clipboard: true,
  });
}, 180_000);

afterAll(async () => {
  await app?.stop();
});

type Kind = 'characters' | 'locations';
const TAB_NUMBER: Record<Kind, string> = { characters: '05', locations: '06' };

const stack = () => page.locator('.workspace-main .workspace-stack');
const actionCard = () => stack().locator('.action-card');
const entries = () => stack().locator('.minimal-accordion');
const openEntry = () => stack().locator('.minimal-accordion.expanded');
const promptText = () => openEntry().locator('.minimal-prompt-text');
const editor = () => openEntry().locator('textarea.entity-prompt-editor');
const saveButton = () => openEntry().locator('.entity-prompt-edit-actions .primary-button');
const success = () => pageSuccess(page);
const failure = () => pageError(page);

/** Opens the project from the library (a fresh workspace) on one of the two tabs, after its first reload. */
async function openTab(kind: Kind): Promise<void> {
  await page.goto(app.home);
  await openProject(page, TITLE);
  await openWorkspaceTab(page, TAB_NUMBER[kind]);
  await stack().waitFor();
}

interface StoredRow {
  id: string;
  name: string;
  master_prompt: string | null;
  updated_at: string;
}

async function storedRows(kind: Kind): Promise<StoredRow[]> {
  const { data, error } = await sb
    .from(kind)
    .select('id,name,master_prompt,updated_at')
    .eq('project_id', project.id)
    .order('sort_order', { ascending: true })
    .order('name', { ascending: true });
  if (error) throw error;
  return data as StoredRow[];
}

async function listed() {
  return entries().evaluateAll((all) =>
    all.map((entry) => ({
      number: entry.querySelector('.minimal-number')?.textContent,
      name: entry.querySelector('.minimal-main strong')?.textContent,
    })),
  );
}

const TEXTS = {
  characters: {
    none: 'No characters yet',
    extract: 'Extract characters · 4 credits',
    refresh: 'Refresh characters · 4 credits',
    empty: 'No character bible',
    synced: 'Characters synced.',
    counted: (n: number) => `${n} characters`,
    number: 'CHARACTER ',
    saved: 'Character prompt saved.',
    failed: 'Could not save the character prompt.',
  },
  locations: {
    none: 'No locations yet',
    extract: 'Extract locations · 3 credits',
    refresh: 'Refresh locations · 3 credits',
    empty: 'No location bible',
    synced: 'Locations synced.',
    counted: (n: number) => `${n} locations`,
    number: 'LOCATION ',
    saved: 'Location prompt saved.',
    failed: 'Could not save the location prompt.',
  },
} as const;

/** Replaces the line that starts with `label` in a prompt. */
function withLine(prompt: string, label: string, line: string): string {
  const lines = prompt.split('\n');
  const at = lines.findIndex((l) => l.startsWith(label));
  expect(at, `${label} line in ${prompt}`).toBeGreaterThanOrEqual(0);
  lines[at] = line;
  return lines.join('\n');
}

describe.skipIf(!existsSync(SCREENPLAY))('character and location bibles', () => {
  it.each(['characters', 'locations'] as const)(
    'extracts the %s of the imported screenplay and lists them in bible order',
    async (kind) => {
      const texts = TEXTS[kind];
      await openTab(kind);
      expect(await actionCard().locator('strong').textContent()).toBe(texts.none);
      expect(await actionCard().locator('button').textContent()).toBe(texts.extract);
      expect(await stack().locator('.empty-card h3').textContent()).toBe(texts.empty);

      await actionCard().locator('button').click();
      await expectMessage(success(), texts.synced);

      const rows = await storedRows(kind);
      expect(rows.length).toBeGreaterThan(1);
      expect(await actionCard().locator('strong').textContent()).toBe(texts.counted(rows.length));
      expect(await actionCard().locator('button').textContent()).toBe(texts.refresh);
      expect(await listed()).toEqual(
        rows.map((row, index) => ({ number: `${texts.number}${String(index + 1).padStart(2, '0')}`, name: row.name })),
      );
      expect(await openEntry().count()).toBe(0);
      expect(await stack().locator('.empty-card').count()).toBe(0);
    },
  );

  it('fills the style line of every displayed prompt from the approved style, never from storage', async () => {
    await generateStyle(project.id, { sourceType: 'text', inputText: 'Grainy  16mm\nfilm, warm tungsten light' }, sb);
    const { data, error } = await sb
      .from('project_styles')
      .select('id,style_prompt_en')
      .eq('project_id', project.id)
      .single();
    if (error) throw error;
    await setActiveStyle(project.id, data.id, sb);
    stylePrompt = flatten(data.style_prompt_en);
    expect(stylePrompt).not.toBe('');

    for (const kind of ['characters', 'locations'] as const) {
      await openTab(kind);
      await entries().nth(1).locator('.minimal-accordion-toggle').click();
      expect(await openEntry().locator('.minimal-accordion-toggle').getAttribute('aria-expanded')).toBe('true');
      const shown = (await promptText().textContent())!;
      expect(shown.split('\n').at(-1)).toBe(`Style: ${stylePrompt}`);
      const [, second] = await storedRows(kind);
      expect(second.master_prompt).not.toContain(stylePrompt);
    }
  });

  it('copies the open prompt under the entity’s name', async () => {
    await openTab('characters');
    await entries().first().locator('.minimal-accordion-toggle').click();
    const name = (await openEntry().locator('.minimal-main strong').textContent())!;
    const shown = (await promptText().textContent())!;
    await openEntry().getByRole('button', { name: 'Copy prompt' }).click();
    await expectMessage(success(), `${name} prompt copied to clipboard.`);
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(shown);
  });

  it.each(['characters', 'locations'] as const)(
    'edits and saves a %s prompt: the style line is stored empty and shown filled',
    async (kind) => {
      await openTab(kind);
      await entries().first().locator('.minimal-accordion-toggle').click();
      const before = (await promptText().textContent())!;
      const [row] = await storedRows(kind);

      await openEntry().getByRole('button', { name: 'Edit prompt' }).click();
      expect(await editor().inputValue()).toBe(before);
      expect(await saveButton().isDisabled()).toBe(true);
      // Blanks around an unchanged prompt are no change.
      await editor().fill(`  ${before}\n\n`);
      expect(await saveButton().isDisabled()).toBe(true);

      const label = kind === 'characters' ? 'Distinguishing features:' : 'Lighting:';
      const edited = withLine(
        withLine(before, 'Style:', 'style: hand-painted gouache'),
        label,
        `${label} a detail the user added`,
      );
      await editor().fill(edited);
      await saveButton().click();
      await expectMessage(success(), TEXTS[kind].saved);

      const [after] = await storedRows(kind);
      expect(after.id).toBe(row.id);
      expect(after.master_prompt).toBe(clearStyleLine(edited));
      expect(after.master_prompt!.split('\n').filter((line) => /^style:/i.test(line))).toEqual(['Style:']);
      expect(after.master_prompt).not.toContain('gouache');
      expect(Date.parse(after.updated_at)).toBeGreaterThan(Date.parse(row.updated_at));

      // The new display prompt ends editing and shows the approved style again.
      await promptText().waitFor();
      const shown = (await promptText().textContent())!;
      expect(shown).toContain(`\n${label} a detail the user added\n`);
      expect(shown.split('\n').at(-1)).toBe(`Style: ${stylePrompt}`);
      expect(await editor().count()).toBe(0);
    },
  );

  it.each(['characters', 'locations'] as const)(
    'a save of a %s record deleted meanwhile shows the failure and keeps the draft',
    async (kind) => {
      await openTab(kind);
      const rows = await storedRows(kind);
      const last = rows.at(-1)!;
      await entries().last().locator('.minimal-accordion-toggle').click();
      await openEntry().getByRole('button', { name: 'Edit prompt' }).click();
      const draft = `${await editor().inputValue()}\nA note that cannot be kept`;
      await editor().fill(draft);

      const { error } = await sb.from(kind).delete().eq('id', last.id);
      if (error) throw error;
      await saveButton().click();

      await expectMessage(failure(), TEXTS[kind].failed);
      expect(await success().count()).toBe(0);
      expect(await editor().inputValue()).toBe(draft);
      expect(await saveButton().isEnabled()).toBe(true);
      expect((await storedRows(kind)).map((row) => row.id)).toEqual(rows.slice(0, -1).map((row) => row.id));
    },
  );

  it('screenshots: both tabs with an open entity, both languages, both themes, both window sizes', async () => {
    await mkdir(SHOTS_DIR, { recursive: true });
    for (const language of ['ru', 'en'] as const) {
      for (const theme of ['dark', 'light'] as const) {
        await storePreferences(page, { language, theme });
        for (const kind of ['characters', 'locations'] as const) {
          await openTab(kind);
          await entries().first().locator('.minimal-accordion-toggle').click();
          await promptText().waitFor();
          if (language === 'ru') {
            const count = await entries().count();
            const russian = kind === 'characters' ? ['персонажей', 'ПЕРСОНАЖ 01'] : ['локаций', 'ЛОКАЦИЯ 01'];
            await expect.poll(() => actionCard().locator('strong').textContent()).toBe(`${count} ${russian[0]}`);
            expect(await entries().first().locator('.minimal-number').textContent()).toBe(russian[1]);
            expect(await openEntry().getByRole('button', { name: 'Скопировать промпт' }).count()).toBe(1);
          }
          for (const size of WINDOW_SIZES) {
            await page.setViewportSize(size);
            await page.screenshot({ path: join(SHOTS_DIR, `${kind}-${language}-${theme}-${size.width}.png`) });
          }
          // Found by its place: in the Russian interface its label is Russian.
          await openEntry().locator('.minimal-body-actions .secondary-button').click();
          await page.screenshot({ path: join(SHOTS_DIR, `${kind}-${language}-${theme}-1100-editing.png`) });
          await page.setViewportSize({ width: 1440, height: 900 });
        }
      }
    }
    await page.evaluate(() => {
      localStorage.setItem('quillary-ui-language', 'en');
      localStorage.removeItem('quillary-theme');
    });
  }, 180_000);
});
