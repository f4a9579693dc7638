import { afterEach, describe, expect, it } from 'vitest';
import { presentFamilies, splitFamilies, trimFontStack, type MeasureFont } from './fontStack';

const STACK = 'Inter, ui-sans-serif, -apple-system, BlinkMacSystemFont, "Segoe UI", Arial, Helvetica, sans-serif';

/**
 * A system with the given faces (name -> advance) and generic families
 * resolving to faces. A font list resolves to its first present face, as the
 * engine does.
 */
function system(faces: Record<string, number>, generics: Record<string, string>): MeasureFont {
  return (font) => {
    const list = font.replace(/^\S+ /, '');
    for (const raw of splitFamilies(list)) {
      const name = raw.replace(/^["']|["']$/g, '');
      const face = generics[name] ?? name;
      if (face in faces) return faces[face];
    }
    throw new Error(`nothing resolves in ${font}`);
  };
}

const GENERICS = { monospace: 'DejaVu Sans Mono', serif: 'DejaVu Serif', 'sans-serif': 'DejaVu Sans' };
const DEJAVU = { 'DejaVu Sans Mono': 1000, 'DejaVu Serif': 1100, 'DejaVu Sans': 1050 };

describe('splitFamilies', () => {
  it.each([
    [
      STACK,
      [
        'Inter',
        'ui-sans-serif',
        '-apple-system',
        'BlinkMacSystemFont',
        '"Segoe UI"',
        'Arial',
        'Helvetica',
        'sans-serif',
      ],
    ],
    [`'Odd, Name' , serif`, [`'Odd, Name'`, 'serif']],
    ['  ', []],
  ])('%s', (stack, families) => {
    expect(splitFamilies(stack)).toEqual(families);
  });
});

describe('presentFamilies', () => {
  it('keeps only the families the system has, in their order, and the generic fallback', () => {
    const measure = system({ ...DEJAVU, Arial: 990, 'Segoe UI': 1020 }, GENERICS);
    expect(presentFamilies(STACK, measure)).toEqual(['"Segoe UI"', 'Arial', 'sans-serif']);
  });

  it('keeps a present face that measures exactly like one of the fallbacks', () => {
    // Inter here is the very face monospace resolves to; the serif probe still tells.
    const measure = system({ ...DEJAVU, Inter: 1000 }, GENERICS);
    expect(presentFamilies(STACK, measure)).toEqual(['Inter', 'sans-serif']);
  });

  it('leaves a stack without a generic fallback as the present families only', () => {
    const measure = system({ ...DEJAVU, Georgia: 1200 }, GENERICS);
    expect(presentFamilies('Georgia, Palatino', measure)).toEqual(['Georgia']);
  });
});

describe('trimFontStack', () => {
  afterEach(() => {
    document.documentElement.removeAttribute('style');
  });

  function withStack(stack: string) {
    document.documentElement.style.setProperty('--font', stack);
  }

  it('writes the trimmed stack on the root element', () => {
    withStack(STACK);
    trimFontStack(document, system({ ...DEJAVU, Helvetica: 980 }, GENERICS));
    expect(document.documentElement.style.getPropertyValue('--font')).toBe('Helvetica, sans-serif');
  });

  it.each([
    ['nothing can be measured', null],
    [
      'every family is present',
      system(
        {
          ...DEJAVU,
          Inter: 1,
          'ui-sans-serif': 2,
          '-apple-system': 3,
          BlinkMacSystemFont: 4,
          'Segoe UI': 5,
          Arial: 6,
          Helvetica: 7,
        },
        GENERICS,
      ),
    ],
  ])('leaves the stack as written when %s', (_case, measure) => {
    withStack(STACK);
    trimFontStack(document, measure);
    expect(document.documentElement.style.getPropertyValue('--font')).toBe(STACK);
  });
});
