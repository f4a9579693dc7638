import { describe, expect, it } from 'vitest';
import { formatDate, formatNumber } from './formatting';

describe('formatDate', () => {
  // Every date of the interface in one format per language, whatever the
  // web view's own locale; UTC so the table holds on any machine.
  it.each([
    ['en', '2026-12-17T21:51:30Z', 'date', 'Dec 17, 2026'],
    ['ru', '2026-12-17T21:51:30Z', 'date', '17 дек. 2026 г.'],
    ['en', '2026-12-17T21:51:30Z', 'dateTime', 'Dec 17, 2026, 9:51 PM'],
    ['ru', '2026-12-17T21:51:30Z', 'dateTime', '17 дек. 2026 г., 21:51'],
    ['en', '2027-01-05T08:05:00Z', 'dateTime', 'Jan 5, 2027, 8:05 AM'],
    ['ru', '2027-01-05T08:05:00Z', 'dateTime', '5 янв. 2027 г., 08:05'],
    ['ru', Date.UTC(2027, 4, 1), 'date', '1 мая 2027 г.'],
    ['en', '2027-01-05T08:05:00Z', 'numeric', '01/05/2027'],
    ['ru', '2027-01-05T08:05:00Z', 'numeric', '05.01.2027'],
  ] as const)('%s %s as %s → %s', (language, value, format, shown) => {
    expect(formatDate(language, value, format, 'UTC').replace(/\u202f/g, ' ')).toBe(shown);
  });

  it.each([
    [null, '—'],
    [undefined, '—'],
    ['', '—'],
    ['next week', 'next week'],
  ])('%j → %j', (value, shown) => {
    expect(formatDate('ru', value)).toBe(shown);
  });
});

describe('formatNumber', () => {
  it.each([
    ['en', 1234567.5, '1,234,567.5'],
    ['ru', 1234567.5, '1 234 567,5'],
    ['ru', 300, '300'],
  ] as const)('%s %d → %s', (language, value, shown) => {
    expect(formatNumber(language, value).replace(/\u00a0/g, ' ')).toBe(shown);
  });
});
