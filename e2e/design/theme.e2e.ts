import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { useSite } from './harness';
import { editorDocument, shellDocument, workspaceDocument } from './fixture';

const { open } = useSite((site) => {
  for (const theme of [undefined, 'dark', 'light', 'sepia', '']) {
    for (const view of ['projects', 'admin', 'billing', 'support', 'settings', 'profile']) {
      site.page(`/fixture/${view}/${theme ?? 'none'}`, shellDocument(site.cssPath, view, theme));
    }
  }
  for (const theme of [undefined, 'light']) {
    for (const tab of ['script', 'style', 'scenes', 'storyboard', 'characters', 'locations']) {
      site.page(`/fixture/workspace/${tab}/${theme ?? 'none'}`, workspaceDocument(site.cssPath, tab, theme));
    }
  }
  site.page('/fixture/editor', editorDocument(site.cssPath));
});

const style = (page: Page, selector: string, property: string, pseudo?: string) =>
  page.$eval(
    selector,
    (el, [prop, pse]) =>
      getComputedStyle(el, pse ?? null)
        .getPropertyValue(prop as string)
        .trim(),
    [property, pseudo] as const,
  );

describe('dark base theme', () => {
  it.each(['none', 'dark', 'sepia', ''])('data-theme "%s" shows the dark tokens and colours', async (theme) => {
    const page = await open(`/fixture/projects/${theme}`);
    const tokens = await page.evaluate(() => {
      const root = getComputedStyle(document.documentElement);
      return ['--bg', '--line', '--gold', '--gold-soft', '--muted'].map((name) => root.getPropertyValue(name).trim());
    });
    expect(tokens).toEqual(['#090806', '#ffffff13', '#d9b86f', '#f1d596', '#9c9588']);
    expect(await style(page, 'html', 'background-color')).toBe('rgb(9, 8, 6)');
    expect(await style(page, 'html', 'color')).toBe('rgb(244, 239, 229)');
    expect(await style(page, '#eyebrow', 'color')).toBe('rgb(217, 184, 111)');
    expect(await style(page, '#eyebrow', 'font-weight')).toBe('800');
    expect(await style(page, '.sidebar', 'background-color')).toBe('rgb(11, 10, 8)');
    expect(await style(page, '.content', 'background-color')).toBe('rgb(8, 8, 6)');
    expect(await style(page, '.content', 'background-image', '::before')).toContain('/cinema/photo-01.webp');
    await page.close();
  });

  it('turns the project cards to glass over the library photograph', async () => {
    const projects = await open('/fixture/projects/none');
    expect(await style(projects, '.content', 'opacity', '::before')).toBe('0.76');
    expect(await style(projects, '.project-card', 'backdrop-filter')).toBe('blur(11px)');
    await projects.close();
  });

  it.each([
    ['projects', 'photo-01.webp', '0.76'],
    ['billing', 'photo-02.webp', '0.28'],
    ['support', 'photo-02.webp', '0.28'],
    ['settings', 'photo-03.webp', '0.28'],
    ['profile', 'photo-04.webp', '0.28'],
    ['admin', 'explosion.svg', '0.28'],
  ])('the %s view shows %s at %s behind the content', async (view, image, opacity) => {
    const page = await open(`/fixture/${view}/none`);
    expect(await style(page, '.content', 'background-image', '::before')).toContain(`/cinema/${image}`);
    expect(await style(page, '.content', 'opacity', '::before')).toBe(opacity);
    expect(await style(page, '.content', 'left', '::before')).toBe('238px');
    expect(await style(page, '.content', 'top', '::before')).toBe('58px');
    await page.close();
  });

  it.each([
    ['script', 'photo-05.webp', '0.34', '0.76'],
    ['style', 'photo-03.webp', '0.42', '0.8'],
    ['scenes', 'photo-06.webp', '0.34', '0.76'],
    ['storyboard', 'photo-07.webp', '0.42', '0.76'],
    ['characters', 'photo-04.webp', '0.34', '0.76'],
    ['locations', 'photo-08.webp', '0.34', '0.76'],
  ])('the %s tab shows %s behind the column (%s) and in its header panel (%s)', async (tab, image, main, top) => {
    const page = await open(`/fixture/workspace/${tab}/none`);
    expect(await style(page, '.workspace-main', 'background-image', '::before')).toContain(`/cinema/${image}`);
    expect(await style(page, '.workspace-main', 'opacity', '::before')).toBe(main);
    expect(await style(page, '.workspace-main', 'left', '::before')).toBe('260px');
    expect(await style(page, '.workspace-top', 'background-image', '::before')).toContain(`/cinema/${image}`);
    expect(await style(page, '.workspace-top', 'opacity', '::before')).toBe(top);
    expect(await style(page, '#ws-card', 'backdrop-filter')).toBe('blur(7px)');
    await page.close();
  });

  it('sets every element in the sans-serif stack, the storyboard scene title in Georgia', async () => {
    const page = await open('/fixture/projects/none');
    for (const selector of ['button.primary-button', '#title', '.segmented-control button']) {
      expect(await style(page, selector, 'font-family')).toMatch(/^Inter, ui-sans-serif/);
    }
    expect(await style(page, '#scene-title', 'font-family')).toBe('Georgia, serif');
    expect(await style(page, '#scene-title', 'font-size')).toBe('22px');
    expect(await style(page, 'button.primary-button', 'font-size')).toBe('13px');
    await page.close();
    // Buttons that hold more than a label keep the button size for it.
    const editor = await open('/fixture/editor');
    expect(await style(editor, '#scene-button', 'font-size')).toBe('13px');
    expect(await style(editor, '#scene-button', 'font-weight')).toBe('650');
    expect(await style(editor, '#scene-line', 'font-size')).toBe('12px');
    await editor.close();
  });
});

describe('light layer', () => {
  it('replaces surfaces and text and removes the backdrops', async () => {
    const page = await open('/fixture/projects/light');
    expect(await style(page, 'html', 'background-color')).toBe('rgb(243, 238, 229)');
    expect(await style(page, 'html', 'color-scheme')).toBe('light');
    expect(await style(page, '#project-card', 'background-color')).toBe('rgb(255, 253, 250)');
    expect(await style(page, '#eyebrow', 'color')).toBe('rgb(138, 100, 28)');
    expect(await style(page, '#title', 'color')).toBe('rgb(33, 29, 23)');
    expect(await style(page, '.sidebar', 'background-color')).toBe('rgb(236, 228, 215)');
    expect(await style(page, '.window-toolbar', 'background-color')).toBe('rgb(246, 241, 233)');
    expect(await style(page, '.content', 'background-color')).toBe('rgb(243, 238, 229)');
    expect(await style(page, '.content', 'display', '::before')).toBe('none');
    expect(await style(page, '.content', 'display', '::after')).toBe('none');
    // The dark tokens stay as they are; the layer has its own.
    expect(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--bg').trim())).toBe(
      '#090806',
    );
    await page.close();
  });

  it('removes the workspace backdrop but keeps the header panel picture', async () => {
    const page = await open('/fixture/workspace/script/light');
    expect(await style(page, '.workspace-main', 'display', '::before')).toBe('none');
    expect(await style(page, '.workspace-main', 'display', '::after')).toBe('none');
    expect(await style(page, '.workspace-main', 'background-color')).toBe('rgb(243, 238, 229)');
    expect(await style(page, '.workspace-side', 'background-color')).toBe('rgb(236, 228, 215)');
    expect(await style(page, '#ws-card', 'background-color')).toBe('rgb(255, 253, 250)');
    expect(await style(page, '.workspace-top', 'display', '::before')).not.toBe('none');
    expect(await style(page, '#ws-title', 'color')).toBe('rgb(33, 29, 23)');
    await page.close();
  });

  it.each(['/fixture/projects/light', '/fixture/workspace/script/light'])(
    'leaves no text of %s in a dark-theme colour',
    async (path) => {
      const page = await open(path);
      const leftovers = await page.evaluate(() => {
        const dark = ['rgb(156, 149, 136)', 'rgb(244, 239, 229)', 'rgb(201, 193, 181)', 'rgb(216, 207, 191)'];
        return [...document.querySelectorAll('body *')]
          .filter((el) => [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent!.trim()))
          .filter((el) => getComputedStyle(el).display !== 'none' && dark.includes(getComputedStyle(el).color))
          .map(
            (el) =>
              `${el.tagName.toLowerCase()}.${[...el.classList].join('.')} "${el.textContent!.trim().slice(0, 30)}"`,
          );
      });
      expect(leftovers).toEqual([]);
      await page.close();
    },
  );

  it('switches back to dark at once when the attribute changes', async () => {
    const page = await open('/fixture/projects/light');
    await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'dark'));
    expect(await style(page, '#project-card', 'background-color')).not.toBe('rgb(255, 253, 250)');
    expect(await style(page, '#eyebrow', 'color')).toBe('rgb(217, 184, 111)');
    await page.close();
  });
});

describe('copy hidden and written by the style sheet', () => {
  const hidden = [
    '#header-copy',
    '#plan-description',
    '#cost-copy',
    '#credit-note',
    '#choice-copy',
    '#legal-copy',
    '#history-copy',
    '#summary-copy',
    '#action-note',
    '#prompt-small',
    '#empty-copy',
    '#launcher',
    '#prompt-switch',
    '.logout-button',
    '.account-chevron',
  ];

  it.each(['none', 'light'])('hides the listed copy in theme %s and at every width', async (theme) => {
    for (const width of [1440, 800, 500]) {
      const page = await open(`/fixture/projects/${theme}`, width);
      for (const selector of hidden) expect(await style(page, selector, 'display'), selector).toBe('none');
      // Eyebrows, titles and figures beside that copy stay visible.
      for (const selector of [
        '#eyebrow',
        '#title',
        '#billing-caption',
        '.plan-credit',
        '#feature',
        '#history-count',
        '#spent',
        '#prompt-time',
      ]) {
        expect(await style(page, selector, 'display'), selector).not.toBe('none');
      }
      await page.close();
    }
  });

  it('hides the project editor head copy and shows its estimate explained', async () => {
    const page = await open('/fixture/editor');
    expect(await style(page, '#editor-head-copy', 'display')).toBe('none');
    // The estimate's explanation stays readable beside its badge.
    for (const selector of ['#info-copy', '#foot-copy']) {
      expect(await style(page, selector, 'display'), selector).not.toBe('none');
    }
    expect(await style(page, '#credit', 'display')).not.toBe('none');
    await page.close();
  });

  it('writes the badge prefixes, the detect label and the tick', async () => {
    const page = await open('/fixture/projects/none');
    expect(await style(page, '#badge-language', 'content', '::before')).toBe('"Language: "');
    expect(await style(page, '#badge-status', 'content', '::before')).toBe('"Status: "');
    expect(await style(page, '#detect', 'font-size')).toBe('0px');
    expect(await style(page, '#detect', 'content', '::after')).toBe('"Detect style · 2 credits"');
    expect(await style(page, '#detect', 'font-size', '::after')).toBe('12px');
    expect(await style(page, '#detect', 'opacity', '::after')).toBe('0.72');
    expect(await style(page, '#version-check', 'content', '::after')).toBe('"✓"');
    expect(await style(page, '#feature', 'color', '::first-letter')).toBe('rgb(217, 184, 111)');
    await page.close();
  });
});

describe('frame and stacking', () => {
  it('keeps the sidebar at the desktop minimum width and hides it at 850px', async () => {
    const wide = await open('/fixture/projects/none', 1100);
    expect(await style(wide, '.sidebar', 'display')).not.toBe('none');
    expect(await style(wide, '.app-shell', 'grid-template-columns')).toMatch(/^238px /);
    // Only the content column scrolls, with no scrollbar drawn and a stable gutter.
    expect(await style(wide, '.content', 'overflow-y')).toBe('auto');
    expect(await style(wide, '.content', 'scrollbar-width')).toBe('none');
    expect(await style(wide, '.content', 'scrollbar-gutter')).toBe('stable');
    await wide.close();
    const narrow = await open('/fixture/projects/none', 850);
    expect(await style(narrow, '.sidebar', 'display')).toBe('none');
    expect(await style(narrow, '.content', 'padding-left')).toBe('20px');
    const contentWidth = await narrow.$eval('.content', (el) => el.getBoundingClientRect().width);
    expect(contentWidth).toBe(850);
    await narrow.close();
  });

  // Each breakpoint applies at its width and below: one pixel wider, it does not.
  it.each([
    [1180, '/fixture/projects/none', '.settings-grid', 'columns', '3', '2'],
    [1000, '/fixture/projects/none', '.plan-grid', 'columns', '3', '1'],
    [980, '/fixture/projects/none', '.settings-grid', 'columns', '2', '1'],
    [850, '/fixture/projects/none', '.page-header', 'flex-direction', 'row', 'column'],
    [720, '/fixture/editor', '#banner', 'width', '380px', '696px'],
    [620, '/fixture/workspace/script/none', '#ws-title', 'font-size', '44px', '43px'],
  ])('at %ipx: %s %s %s goes from %s to %s', async (width, path, selector, property, above, at) => {
    const read = (page: Page) =>
      page.$eval(
        selector,
        (el, prop) => {
          const css = getComputedStyle(el);
          return prop === 'columns' ? String(css.gridTemplateColumns.split(' ').length) : css.getPropertyValue(prop);
        },
        property,
      );
    const wider = await open(path, width + 1);
    expect(await read(wider)).toBe(above);
    await wider.close();
    const page = await open(path, width);
    expect(await read(page)).toBe(at);
    await page.close();
  });

  // Whatever the label lengths, the card's actions form whole rows: opening
  // on its own, rename and delete side by side under it, edges aligned.
  it.each([
    [1440, 'none'],
    [1440, 'light'],
    [1100, 'none'],
    [1100, 'light'],
  ])('at %ipx in theme %s the project card actions form aligned rows in both languages', async (width, theme) => {
    const page = await open(`/fixture/projects/${theme}`, width);
    for (const card of ['#project-card', '#project-card-ru']) {
      const boxes = await page.$$eval(`${card} .project-card-actions button`, (buttons) =>
        buttons.map((b) => {
          const r = b.getBoundingClientRect();
          const css = getComputedStyle(b);
          return {
            top: r.top,
            left: r.left,
            right: r.right,
            height: r.height,
            fits: b.scrollWidth <= b.clientWidth,
            font: `${css.fontSize} ${css.fontWeight}`,
          };
        }),
      );
      const [opener, rename, remove] = boxes;
      expect(rename.top, card).toBe(remove.top);
      expect(opener.top + opener.height, card).toBeLessThanOrEqual(rename.top);
      expect(Math.abs(opener.left - rename.left), card).toBeLessThan(1);
      expect(Math.abs(opener.right - remove.right), card).toBeLessThan(1);
      for (const box of boxes) expect(box, card).toMatchObject({ fits: true, font: '13px 650' });
    }
    await page.close();
  });

  it('cuts a long e-mail address in the account row with an ellipsis', async () => {
    const page = await open('/fixture/projects/none');
    expect(await style(page, '#email', 'text-overflow')).toBe('ellipsis');
    const [scroll, client] = await page.$eval('#email', (el) => [el.scrollWidth, el.clientWidth]);
    expect(scroll).toBeGreaterThan(client);
    await page.close();
  });

  it('folds the workspace into one column at 900px, its backdrop over the whole window', async () => {
    const wide = await open('/fixture/workspace/script/none', 1100);
    expect(await style(wide, '.workspace-shell', 'grid-template-columns')).toMatch(/^260px /);
    expect(await style(wide, '.workspace-side', 'position')).toBe('sticky');
    expect(await style(wide, '.workspace-main', 'overflow-y')).toBe('auto');
    expect(await style(wide, '#ws-email', 'text-overflow')).toBe('ellipsis');
    await wide.close();
    const narrow = await open('/fixture/workspace/script/none', 900);
    expect(await style(narrow, '.workspace-side', 'position')).not.toBe('sticky');
    expect(await style(narrow, '.workspace-side nav', 'grid-template-columns')).toMatch(/^\S+ \S+ \S+$/);
    expect(await style(narrow, '#side-note', 'display')).toBe('none');
    expect(await style(narrow, '.workspace-account-row', 'display')).toBe('none');
    expect(await style(narrow, '.workspace-main', 'overflow-y')).toBe('visible');
    expect(await style(narrow, '.workspace-main', 'left', '::before')).toBe('0px');
    expect(await style(narrow, '.card-head', 'flex-direction')).toBe('column');
    await narrow.close();
    // The content column keeps only the projects photograph, then over the whole window.
    const billing = await open('/fixture/billing/none', 900);
    expect(await style(billing, '.content', 'display', '::before')).toBe('none');
    await billing.close();
    const projects = await open('/fixture/projects/none', 900);
    expect(await style(projects, '.content', 'display', '::before')).not.toBe('none');
    expect(await style(projects, '.content', 'left', '::before')).toBe('0px');
    expect(await style(projects, '.content', 'top', '::before')).toBe('0px');
    // The sidebar, still shown down to 850px, stays in front of that photograph.
    const inFront = await projects.evaluate(() => {
      const probe = document.querySelector('.nav-item.active')!;
      const { left, top } = probe.getBoundingClientRect();
      const cover = document.createElement('div');
      cover.style.cssText = 'position:fixed;inset:0;z-index:-2';
      document.querySelector('.content')!.append(cover);
      const hit = document.elementFromPoint(left + 4, top + 4);
      cover.remove();
      return probe.contains(hit);
    });
    expect(inFront).toBe(true);
    await projects.close();
  });

  it('layers the backdrop, content and side panel from the back', async () => {
    const page = await open('/fixture/projects/none');
    const order = [
      ['.content', '::before', '-2'],
      ['.content', '::after', '-1'],
      ['.project-grid', undefined, '1'],
      ['.window-toolbar', undefined, '2'],
      ['#launcher', undefined, '70'],
    ] as const;
    for (const [selector, pseudo, z] of order) expect(await style(page, selector, 'z-index', pseudo), selector).toBe(z);
    await page.close();
    const workspace = await open('/fixture/workspace/script/none');
    expect(await style(workspace, '.workspace-side', 'z-index')).toBe('4');
    await workspace.close();
  });

  it('stacks the overlays in order with the update banner on top', async () => {
    const page = await open('/fixture/editor');
    expect(await style(page, '#modal-backdrop', 'z-index')).toBe('50');
    expect(await style(page, '#editor-backdrop', 'z-index')).toBe('120');
    expect(await style(page, '#banner', 'z-index')).toBe('1200');
    expect(await style(page, '#banner', 'background-color')).toBe('rgba(253, 249, 242, 0.97)');
    const top = await page.evaluate(
      () => document.elementFromPoint(window.innerWidth - 60, 40)?.closest('#banner') !== null,
    );
    expect(top).toBe(true);
    await page.close();
  });
});
