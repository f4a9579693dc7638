import { describe, expect, it } from 'vitest';
import { readFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { SITE_URL, SUPPORT_EMAIL, useSite } from './harness';

const design = useSite();
const { open } = design;

const texts = (page: Page, selector: string) =>
  page.$$eval(selector, (els) => els.map((el) => (el.textContent ?? '').replace(/\s+/g, ' ').trim()));

describe('landing page', () => {
  it('carries the head: title, robots, canonical, social cards and structured data', async () => {
    const page = await open('/landing/');
    expect(await page.title()).toBe('Quillary — AI Filmmaking & Pre-Production Software');
    const meta = (sel: string) => page.$eval(sel, (el) => el.getAttribute('content') ?? el.getAttribute('href'));
    expect(await meta('meta[name=robots]')).toBe(
      'index,follow,max-image-preview:large,max-snippet:-1,max-video-preview:-1',
    );
    expect(await meta('meta[name=theme-color]')).toBe('#090806');
    expect(await meta('link[rel=canonical]')).toBe(`${SITE_URL}landing/`);
    expect(await meta('meta[property="og:url"]')).toBe(`${SITE_URL}landing/`);
    expect(await meta('meta[property="og:locale"]')).toBe('en_US');
    expect(await meta('meta[name="twitter:card"]')).toBe('summary');
    expect(await meta('link[rel=icon]')).toBe('/favicon.svg');
    expect(await page.$eval('html', (el) => el.lang)).toBe('en');

    // The only script element is the structured data block.
    const scripts = await page.$$eval('script', (els) => els.map((el) => (el as HTMLScriptElement).type));
    expect(scripts).toEqual(['application/ld+json']);
    const data = JSON.parse(await page.$eval('script', (el) => el.textContent ?? ''));
    const [app, faq] = data;
    expect(app).toMatchObject({
      '@type': 'SoftwareApplication',
      applicationCategory: 'MultimediaApplication',
      operatingSystem: 'Web, Windows, macOS',
      softwareVersion: '0.1.7',
      url: `${SITE_URL}landing/`,
    });
    expect(app.featureList).toHaveLength(9);
    expect(
      app.offers.map((o: { name: string; price: string; priceCurrency: string }) => [o.name, o.price, o.priceCurrency]),
    ).toEqual([
      ['Free', '0', 'USD'],
      ['Creator', '15', 'USD'],
      ['Pro', '30', 'USD'],
    ]);
    expect(faq['@type']).toBe('FAQPage');
    expect(faq.mainEntity).toHaveLength(5);
    await page.close();
  });

  it('has the top bar, the sections in order and their links', async () => {
    const page = await open('/landing/');
    expect(await page.$eval('.topbar .brand', (el) => el.getAttribute('href'))).toBe('/landing/');
    const anchors = await page.$$eval('.topbar nav a', (els) =>
      els.map((el) => [el.textContent, el.getAttribute('href')]),
    );
    expect(anchors).toEqual([
      ['Why Quillary', '#why'],
      ['How it works', '#how'],
      ['Features', '#features'],
      ['Pricing', '#plans'],
    ]);
    expect(await page.$eval('.topbar > .wrap > a.button', (el) => [el.textContent, el.getAttribute('href')])).toEqual([
      'Start Free',
      '/',
    ]);

    expect(await texts(page, 'main > section .kicker')).toEqual([
      'AI filmmaking pre-production',
      'The problem',
      'How it works',
      'Why it helps',
      'Built for filmmakers',
      'Core features',
      'Made for',
      'Pricing',
      'FAQ',
      'Choose your version',
    ]);
    const ids = await page.$$eval('main > section', (els) => els.map((el) => el.id));
    expect(ids.indexOf('why')).toBe(1);
    expect(ids.indexOf('how')).toBe(2);
    expect(ids.indexOf('features')).toBe(5);
    expect(ids.indexOf('plans')).toBe(7);
    expect(ids.indexOf('faq')).toBe(8);

    expect(await texts(page, '.hero h1')).toEqual(['From idea to ready prompts.']);
    expect(await texts(page, '.hero h1 span')).toEqual(['ready prompts.']);
    const platforms = await page.$$eval('.hero .platform', (els) =>
      els.map((el) => [el.textContent, el.getAttribute('href'), el.classList.contains('highlight')]),
    );
    expect(platforms).toEqual([
      ['LinuxDebian package', '/downloads/', true],
      ['Web AppOpen in browser', '/', false],
    ]);
    expect(await texts(page, '.flow-panel li')).toEqual([
      'Screenplay',
      'Scenes',
      'Shots',
      'Characters',
      'Locations',
      'Visual Style',
    ]);
    expect(await texts(page, '#why .num')).toEqual(['01', '02', '03']);
    expect(await texts(page, '#why .chain')).toEqual([
      'Script → Scenes → Shots → Characters → Locations → Style → Prompts',
    ]);
    expect(await texts(page, '#how .num')).toEqual(['STEP 01', 'STEP 02', 'STEP 03', 'STEP 04']);
    expect(await texts(page, '#features .tag')).toEqual([
      'Script',
      'Scenes',
      'Shots',
      'Characters',
      'Locations',
      'Style',
      'Prompts',
      'Edit',
      'Languages',
    ]);
    expect(await texts(page, '.made-for li')).toEqual([
      'AI Films',
      'Short Films',
      'Commercials',
      'Series',
      'Music Videos',
    ]);
    expect(await texts(page, '#plans .price')).toEqual(['$0 / month', '$15 / month', '$30 / month']);
    expect(await texts(page, '#plans .plan.highlight .badge')).toEqual(['Most popular']);
    expect(
      await page.$$eval('#plans .plan .button', (els) => els.map((el) => [el.textContent, el.getAttribute('href')])),
    ).toEqual([
      ['Start Free', '/'],
      ['Start Creator', '/'],
      ['Start Pro', '/'],
    ]);
    expect(await page.$$eval('#faq details', (els) => els.length)).toBe(6);
    expect(await texts(page, '#get-started .platform span')).toEqual(['Debian package', 'Open now']);
    expect(
      await page.$$eval('footer nav a', (els) => els.map((el) => [el.textContent, el.getAttribute('href')])),
    ).toEqual([
      ['Privacy', '/privacy/'],
      ['Terms', '/terms/'],
      ['Sign in', '/'],
    ]);
    // Both drawings are shipped.
    for (const drawing of ['/landing/director-chair-bg.svg', '/landing/film-elements-bg.svg']) {
      expect((await page.request.get(design.site.base + drawing)).status()).toBe(200);
    }
    await page.close();
  });

  it('folds to one column at 980px and keeps only "Start Free" at 680px', async () => {
    const cols = (page: Page, sel: string) =>
      page.$eval(sel, (el) => getComputedStyle(el).gridTemplateColumns.split(' ').length);
    const wide = await open('/landing/', 1200);
    expect(await cols(wide, '.hero .wrap')).toBe(2);
    expect(await cols(wide, '#features .grid')).toBe(3);
    const drawing = (page: Page, sel: string, prop: string) =>
      page.$eval(sel, (el, p) => getComputedStyle(el, '::before').getPropertyValue(p), prop);
    expect(await drawing(wide, '.hero', 'background-image')).toContain('/landing/director-chair-bg.svg');
    expect(await drawing(wide, '.hero', 'opacity')).toBe('0.52');
    expect(await drawing(wide, '.band', 'background-image')).toContain('/landing/film-elements-bg.svg');
    expect(await drawing(wide, '.band', 'opacity')).toBe('0.72');
    await wide.close();
    const mid = await open('/landing/', 980);
    expect(await cols(mid, '.hero .wrap')).toBe(1);
    expect(await mid.$eval('.flow-panel', (el) => getComputedStyle(el).display)).toBe('none');
    expect(await cols(mid, '#features .grid')).toBe(2);
    expect(await cols(mid, '.hero .platforms')).toBe(3);
    expect(await cols(mid, '.made-for .chips')).toBe(3);
    await mid.close();
    const narrow = await open('/landing/', 680);
    expect(await narrow.$eval('.topbar nav', (el) => getComputedStyle(el).display)).toBe('none');
    expect(await narrow.$eval('.topbar .button', (el) => getComputedStyle(el).display)).not.toBe('none');
    expect(await narrow.$eval('.hero h1', (el) => getComputedStyle(el).fontSize)).toBe('52px');
    for (const sel of ['#features .grid', '.plans', '.hero .platforms']) expect(await cols(narrow, sel)).toBe(1);
    await narrow.close();
  });
});

describe('legal pages', () => {
  const cases = [
    {
      path: '/privacy/',
      title: 'Privacy Policy — Quillary',
      headings: [
        '1. About Quillary',
        '2. Information We Process',
        '3. How We Use Information',
        '4. Third-Party Service Providers',
        '5. AI Processing',
        '6. Data Storage and Retention',
        '7. Data Security',
        '8. Your Choices and Rights',
        '9. International Processing',
        '10. Children',
        '11. Changes to This Policy',
        '12. Contact',
      ],
      sub: [
        'Account and authentication information',
        'Project and pre-production information',
        'AI requests and outputs',
        'Local images and videos',
        'Subscription and billing information',
        'Technical and service information',
      ],
    },
    {
      path: '/terms/',
      title: 'Terms of Use — Quillary',
      headings: [
        '1. Acceptance of These Terms',
        '2. The Quillary Service',
        '3. Accounts',
        '4. Plans, Pricing and AI Credits',
        '5. Subscriptions and Billing',
        '6. Cancellation',
        '7. User Content and Ownership',
        '8. AI-Generated Outputs',
        '9. Acceptable Use',
        '10. Quillary Intellectual Property',
        '11. Third-Party Services',
        '12. Service Availability and Changes',
        '13. Suspension and Termination',
        '14. Disclaimers',
        '15. Limitation of Liability',
        '16. Changes to These Terms',
        '17. Contact',
      ],
      sub: [],
    },
  ];

  it.each(cases)('$path has its layout, headings and mail contact', async ({ path, title, headings, sub }) => {
    const page = await open(path);
    expect(await page.title()).toBe(title);
    expect(await page.$$eval('script', (els) => els.length)).toBe(0);
    expect(await page.$eval('.topbar .brand', (el) => el.getAttribute('href'))).toBe('/');
    expect(await page.$eval('.topbar .back', (el) => [el.textContent, el.getAttribute('href')])).toEqual([
      '← Back to Quillary',
      '/',
    ]);
    expect(await texts(page, '.badge')).toEqual(['Legal · Quillary']);
    expect(await texts(page, '.effective')).toEqual(['Effective date: August 19, 2026']);
    expect(await page.$$eval('.notice', (els) => els.length)).toBe(1);
    expect(await texts(page, 'main h2')).toEqual(headings);
    expect(await texts(page, 'main h3')).toEqual(sub);
    const mails = await page.$$eval('a[href^="mailto:"]', (els) => els.map((el) => el.getAttribute('href')));
    expect(mails.length).toBeGreaterThan(1);
    expect(new Set(mails)).toEqual(new Set([`mailto:${SUPPORT_EMAIL}`]));
    expect(
      await page.$$eval('footer nav a', (els) => els.map((el) => [el.textContent, el.getAttribute('href')])),
    ).toEqual([
      ['Privacy Policy', '/privacy/'],
      ['Terms of Use', '/terms/'],
      ['Contact', `mailto:${SUPPORT_EMAIL}`],
    ]);
    expect((await page.content()).includes('%QUILLARY')).toBe(false);
    await page.close();
  });
});

describe('crawler files and update manifests', () => {
  it('keeps the client start document out of search engines, dark from the first paint', async () => {
    const page = await open('/index.html');
    const meta = (name: string) => page.$eval(`meta[name="${name}"]`, (el) => el.getAttribute('content'));
    expect(await meta('robots')).toBe('noindex,nofollow');
    expect(await meta('theme-color')).toBe('#090806');
    expect(await page.$eval('html', (el) => getComputedStyle(el).backgroundColor)).toBe('rgb(9, 8, 6)');
    await page.close();
  });

  it('writes robots.txt with the site address', async () => {
    const robots = await readFile(join(design.dir, 'robots.txt'), 'utf8');
    expect(robots.split('\n').slice(0, 4)).toEqual([
      'User-agent: *',
      'Allow: /',
      '',
      `Sitemap: ${SITE_URL}sitemap.xml`,
    ]);
  });

  it('serves a valid site map with the three pages', async () => {
    const page = await open('/landing/');
    const xml = await readFile(join(design.dir, 'sitemap.xml'), 'utf8');
    const entries = await page.evaluate((text) => {
      const doc = new DOMParser().parseFromString(text, 'application/xml');
      if (doc.getElementsByTagName('parsererror').length) return 'invalid';
      const ns = 'http://www.sitemaps.org/schemas/sitemap/0.9';
      if (doc.documentElement.namespaceURI !== ns || doc.documentElement.localName !== 'urlset') return 'not a urlset';
      return [...doc.getElementsByTagNameNS(ns, 'url')].map((url) =>
        ['loc', 'lastmod', 'changefreq', 'priority'].map((tag) => url.getElementsByTagNameNS(ns, tag)[0]?.textContent),
      );
    }, xml);
    expect(entries).toEqual([
      [`${SITE_URL}landing/`, '2026-09-04', 'weekly', '1.0'],
      [`${SITE_URL}privacy/`, '2026-09-04', 'yearly', '0.2'],
      [`${SITE_URL}terms/`, '2026-09-04', 'yearly', '0.2'],
    ]);
    await page.close();
  });

  it('carries no update manifest or installer: a release publishes them beside the package', () => {
    expect(existsSync(join(design.dir, 'updates'))).toBe(false);
    expect(existsSync(join(design.dir, 'downloads'))).toBe(false);
  });
});
