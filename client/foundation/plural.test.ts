import { describe, expect, it } from 'vitest';
import { COUNTS, counted, plural } from './plural';

describe('plural', () => {
  // Russian takes one form after 1, 21, 101 (not 11), another after 2–4,
  // 22–24 (not 12–14), and a third after the rest, 0 included.
  it.each([
    [0, '0 сцен', '0 кадров', '0 кредитов'],
    [1, '1 сцена', '1 кадр', '1 кредит'],
    [2, '2 сцены', '2 кадра', '2 кредита'],
    [5, '5 сцен', '5 кадров', '5 кредитов'],
    [11, '11 сцен', '11 кадров', '11 кредитов'],
    [12, '12 сцен', '12 кадров', '12 кредитов'],
    [21, '21 сцена', '21 кадр', '21 кредит'],
    [22, '22 сцены', '22 кадра', '22 кредита'],
    [25, '25 сцен', '25 кадров', '25 кредитов'],
    [101, '101 сцена', '101 кадр', '101 кредит'],
    [111, '111 сцен', '111 кадров', '111 кредитов'],
  ])('Russian %i: %s, %s, %s', (n, scenes, shots, credits) => {
    expect([counted('ru', n, 'scenes'), counted('ru', n, 'shots'), counted('ru', n, 'credits')]).toEqual([
      scenes,
      shots,
      credits,
    ]);
  });

  it.each([
    [0, '0 scenes', '0 lines'],
    [1, '1 scene', '1 line'],
    [2, '2 scenes', '2 lines'],
    [21, '21 scenes', '21 lines'],
  ])('English %i: %s, %s', (n, scenes, lines) => {
    expect([counted('en', n, 'scenes'), counted('en', n, 'lines')]).toEqual([scenes, lines]);
  });

  it('puts the number wherever the form has it, and a fraction takes the genitive singular', () => {
    expect(counted('ru', 21, 'aiCreditsRemaining')).toBe('из 21 AI-кредита осталось');
    expect(counted('ru', 25, 'aiCreditsRemaining')).toBe('из 25 AI-кредитов осталось');
    expect(plural('ru', 1.5, COUNTS.credits)).toBe('1.5 кредита');
  });

  it('every Russian form differs from its English one and names its number', () => {
    for (const [key, forms] of Object.entries(COUNTS)) {
      for (const form of [...Object.values(forms.en), ...Object.values(forms.ru)]) expect(form, key).toContain('{n}');
      expect(forms.ru.one, key).not.toBe(forms.en.one);
    }
  });
});
