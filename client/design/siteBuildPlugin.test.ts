import { describe, expect, it } from 'vitest';
import { fillPlaceholders, siteSettings } from './siteBuildPlugin';

const mail = { QUILLARY_SUPPORT_EMAIL: 'support@quillary.app' };

describe('site settings', () => {
  it.each([
    ['https://quillary.app/', 'https://quillary.app/', 'https://quillary.app'],
    ['https://quillary.app', 'https://quillary.app/', 'https://quillary.app'],
    [' https://Example.TEST/site ', 'https://example.test/site/', 'https://example.test'],
  ])('normalises %j', (raw, siteUrl, siteOrigin) => {
    expect(siteSettings({ ...mail, QUILLARY_SITE_URL: raw })).toMatchObject({ siteUrl, siteOrigin });
  });

  it.each(['', 'quillary.app', 'ftp://quillary.app/', 'https://quillary.app/?a=1', 'https://u:p@quillary.app/'])(
    'refuses the site address %j',
    (raw) => expect(() => siteSettings({ ...mail, QUILLARY_SITE_URL: raw })).toThrow(/QUILLARY_SITE_URL/),
  );

  it.each(['', 'support', 'a@b', 'x"y@quillary.app'])('refuses the support address %j', (raw) => {
    expect(() => siteSettings({ QUILLARY_SITE_URL: 'https://quillary.app/', QUILLARY_SUPPORT_EMAIL: raw })).toThrow(
      /QUILLARY_SUPPORT_EMAIL/,
    );
  });
});

describe('placeholders', () => {
  const settings = siteSettings({ ...mail, QUILLARY_SITE_URL: 'https://quillary.app/' });

  it('fills every known placeholder', () => {
    expect(
      fillPlaceholders('%QUILLARY_SITE_URL%a %QUILLARY_SITE_ORIGIN%/b mailto:%QUILLARY_SUPPORT_EMAIL%', settings, 'x'),
    ).toBe('https://quillary.app/a https://quillary.app/b mailto:support@quillary.app');
  });

  it('refuses an unknown placeholder instead of shipping it', () => {
    expect(() => fillPlaceholders('%QUILLARY_NOPE%', settings, 'robots.txt')).toThrow(
      'robots.txt: unknown placeholder %QUILLARY_NOPE%',
    );
  });
});
