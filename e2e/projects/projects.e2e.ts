import { mkdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { SupabaseClient } from '@supabase/supabase-js';
import type { Dialog, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { signedInPage, signUp, startApp, type TestApp } from '../support/app';

// The library and the new-project dialog as users get them: the built client,
// served by the local backend with its AI function, in Chromium. The tests run
// in order on one account, each building on the projects of the one before.

const SHOTS = process.env.QUILLARY_SCREENSHOT_DIR ?? join('e2e', 'artifacts');
const COLUMNS = 'id,title,logline,source_type,source_text,target_runtime_seconds,status';
const IDEA = 'A night-shift lighthouse keeper finds a letter addressed to herself, dated tomorrow.';
// The second idea meets a balance of 2 after the first one's 8 of 10 credits.
const CREATION_REFUSAL = 'Not enough credits: Writing the screenplay costs 8 credits, your balance is 2.';

let app: TestApp;
let page: Page;
let sb: SupabaseClient;
let screenplay: string;

beforeAll(async () => {
  screenplay = (
    await readFile(fileURLToPath(new URL('fixtures/the_library_freak-out.fountain', import.meta.url)), 'utf8')
  ).trim();
  app = await startApp('projects');
  await mkdir(SHOTS, { recursive: true });

  // The account, made and read from Node as well, to check what was stored.
  const email = `keeper.${process.pid}@example.com`;
  sb = await signUp(app.backend, email);
  page = await signedInPage(app, email, { preferences: { language: 'en', projectLanguage: 'en' } });
}, 180_000);

afterAll(async () => {
  await app?.stop();
});

const dialog = () => page.locator('.new-project-modal');
const submit = () => dialog().locator('.modal-actions .primary-button');
const titleField = () => dialog().getByPlaceholder('Project title');
const textField = () => dialog().locator('textarea');
const cards = () => page.locator('.real-project-card');

async function library(): Promise<void> {
  await page.reload();
  await page.locator('.real-project-grid').waitFor();
}

async function cardTexts() {
  return cards().evaluateAll((all) =>
    all.map((card) => ({
      eyebrow: card.querySelector('.project-card-head .eyebrow')?.textContent,
      status: card.querySelector('.project-status')?.textContent,
      title: card.querySelector('h3')?.textContent,
      line: card.querySelector('p')?.textContent,
    })),
  );
}

async function storedProject(title: string) {
  const { data, error } = await sb.from('projects').select(COLUMNS).eq('title', title).single();
  if (error) throw error;
  return data;
}

async function currentScript(projectId: string) {
  const { data, error } = await sb
    .from('scripts')
    .select('content,is_current,version_number')
    .eq('project_id', projectId)
    .eq('is_current', true)
    .maybeSingle();
  if (error) throw error;
  return data;
}

async function usage(projectId: string) {
  const { data, error } = await sb.from('ai_usage').select('action,credits_used').eq('project_id', projectId);
  if (error) throw error;
  return data;
}

/** Answers the next system dialog, recording what it asked. */
function answerNext(
  answer: (dialog: Dialog) => Promise<void>,
): Promise<{ type: string; message: string; value: string }> {
  return new Promise((resolve) =>
    page.once('dialog', (d) => {
      const asked = { type: d.type(), message: d.message(), value: d.defaultValue() };
      void answer(d).then(() => resolve(asked));
    }),
  );
}

describe('project library and new projects', () => {
  it('an empty library holds only the new-project card', async () => {
    await page.locator('.real-project-grid').waitFor();
    const header = await page.locator('.page-header').evaluate((h) => ({
      eyebrow: h.querySelector('.eyebrow')?.textContent,
      heading: h.querySelector('h1')?.textContent,
      button: h.querySelector('button.primary-button.compact')?.textContent,
    }));
    expect(header).toEqual({ eyebrow: 'PROJECT LIBRARY', heading: 'Projects', button: '+ New Project' });
    expect(await cards().count()).toBe(0);
    expect(await page.locator('.real-project-grid > .new-card').textContent()).toBe(
      '＋New ProjectStart from idea or import screenplay',
    );
    expect(await page.locator('.page-message').count()).toBe(0);
  });

  it('creates a project from an idea with a target runtime, opens it at once and charges the idea', async () => {
    await page.locator('.page-header .primary-button').click();
    await titleField().fill('  Lighthouse  ');
    await dialog().locator('.runtime-mode button', { hasText: 'Set' }).click();
    const minute = dialog().getByLabel('Minute');
    expect(await minute.evaluate((input) => input === document.activeElement)).toBe(true);
    await minute.fill('5');
    expect(await minute.inputValue()).toBe('05');
    expect(await dialog().locator('.runtime-summary').textContent()).toBe('Total: 5 min');
    await textField().fill(IDEA);
    await page.screenshot({ path: join(SHOTS, 'projects-dialog.png') });

    await submit().click();
    // The shell gives way to the opened project as soon as it exists.
    await page.locator('.app-shell').waitFor({ state: 'detached', timeout: 60_000 });

    const project = await storedProject('Lighthouse');
    expect(project).toMatchObject({
      source_type: 'idea',
      source_text: IDEA,
      target_runtime_seconds: 300,
      status: 'preproduction',
    });
    expect(project.logline).toBeTruthy();
    const script = await currentScript(project.id);
    expect(script?.content).toBeTruthy();
    expect(await usage(project.id)).toEqual([{ action: 'idea_to_script', credits_used: 8 }]);
  });

  it('imports a screenplay unchanged and free of charge', async () => {
    await library();
    await page.locator('.new-card').click();
    await dialog().locator('.choice-card', { hasText: 'Import screenplay' }).click();
    expect(await dialog().locator('.choice-card.active strong').textContent()).toBe('Import screenplay');
    await titleField().fill('Library Freak-Out');
    await textField().fill(`\n${screenplay}\n\n`);
    expect(await submit().textContent()).toBe('Import screenplay · 0 credits');
    await submit().click();
    await page.locator('.app-shell').waitFor({ state: 'detached', timeout: 60_000 });

    const project = await storedProject('Library Freak-Out');
    expect(project).toMatchObject({
      source_type: 'script',
      source_text: screenplay,
      target_runtime_seconds: null,
      status: 'preproduction',
    });
    expect((await currentScript(project.id))?.content).toBe(screenplay);
    expect(await usage(project.id)).toEqual([]);
  });

  it('lists the projects newest first', async () => {
    await library();
    const listed = await cardTexts();
    expect(listed.map(({ eyebrow, status, title }) => ({ eyebrow, status, title }))).toEqual([
      { eyebrow: 'IMPORTED SCREENPLAY', status: 'preproduction', title: 'Library Freak-Out' },
      { eyebrow: 'STARTED FROM IDEA', status: 'preproduction', title: 'Lighthouse' },
    ]);
    expect(listed[1].line).toBe((await storedProject('Lighthouse')).logline);
    await page.screenshot({ path: join(SHOTS, 'projects-library.png') });
  });

  it('a failed AI call keeps the dialog and its fields; the project stays a draft without logline', async () => {
    // The idea above used 8 of the 10 free credits; this one cannot be paid.
    await page.locator('.new-card').click();
    await titleField().fill('Second Light');
    await textField().fill(IDEA);
    await submit().click();
    const error = dialog().locator('.form-message.error');
    await error.waitFor();
    expect(await error.textContent()).toBe(CREATION_REFUSAL);
    expect(await submit().textContent()).toBe('Create with AI');

    await dialog().locator('.modal-actions .secondary-button').click();
    expect(await dialog().count()).toBe(0);
    await page.locator('.page-header .primary-button').click();
    expect(await titleField().inputValue()).toBe('Second Light');
    expect(await textField().inputValue()).toBe(IDEA);
    expect(await error.textContent()).toBe(CREATION_REFUSAL);
    await page.locator('.modal-backdrop').click({ position: { x: 5, y: 5 } });
    expect(await dialog().count()).toBe(0);

    await library();
    expect((await cardTexts())[0]).toEqual({
      eyebrow: 'STARTED FROM IDEA',
      status: 'draft',
      title: 'Second Light',
      line: 'No logline yet.',
    });
    expect(await storedProject('Second Light')).toMatchObject({ status: 'draft', logline: null });
  });

  it('rename sends nothing when cancelled, blank or unchanged, and stores a trimmed new title', async () => {
    const patches: string[] = [];
    const watch = (request: { method(): string; url(): string; postData(): string | null }) => {
      if (request.method() === 'PATCH' && request.url().includes('/rest/v1/projects'))
        patches.push(request.postData() ?? '');
    };
    page.on('request', watch);
    const rename = page
      .locator('.real-project-card', { hasText: 'Lighthouse' })
      .getByRole('button', { name: 'Rename' });

    const asked = answerNext((d) => d.dismiss());
    await rename.click();
    expect(await asked).toEqual({ type: 'prompt', message: 'Project title', value: 'Lighthouse' });
    for (const answer of ['   ', '  Lighthouse ']) {
      const done = answerNext((d) => d.accept(answer));
      await rename.click();
      await done;
    }
    const done = answerNext((d) => d.accept('  Lighthouse at Dawn  '));
    await rename.click();
    await done;
    await page.locator('.real-project-card h3', { hasText: 'Lighthouse at Dawn' }).waitFor();
    page.off('request', watch);

    expect(patches).toEqual([JSON.stringify({ title: 'Lighthouse at Dawn' })]);
    expect((await storedProject('Lighthouse at Dawn')).title).toBe('Lighthouse at Dawn');
  });

  it('delete asks first, and removes the project only when confirmed', async () => {
    const remove = page
      .locator('.real-project-card', { hasText: 'Second Light' })
      .getByRole('button', { name: 'Delete' });
    const asked = answerNext((d) => d.dismiss());
    await remove.click();
    expect(await asked).toMatchObject({
      type: 'confirm',
      message: 'Delete “Second Light”? This deletes its project data too.',
    });
    expect(await cards().count()).toBe(3);

    const confirmed = answerNext((d) => d.accept());
    await remove.click();
    await confirmed;
    await expect.poll(() => cards().count()).toBe(2);
    // Whether a rename moves a project up is the service's business: compare as a set.
    expect((await cardTexts()).map((card) => card.title).sort()).toEqual(['Library Freak-Out', 'Lighthouse at Dawn']);
    const { data } = await sb.from('projects').select('id').eq('title', 'Second Light');
    expect(data).toEqual([]);
  });
});
