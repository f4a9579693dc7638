// What a scene heading says for a crew: inside or outside, the light, and the
// place, in the stripboard's own words whatever the screenplay's language.

export interface HeadingParts {
  intExt: string;
  dayNight: string;
  place: string;
}

const INT_EXT: ReadonlyArray<readonly [RegExp, string]> = [
  [/^(INT\.?\s*\/\s*EXT|EXT\.?\s*\/\s*INT|I\/E|ИНТ\.?\s*\/\s*НАТ|НАТ\.?\s*\/\s*ИНТ)\.?\s+/i, 'INT/EXT'],
  [/^(INT|ИНТ)\.?\s+/i, 'INT'],
  [/^(EXT|EST|НАТ)\.?\s+/i, 'EXT'],
];

const LIGHT: Readonly<Record<string, string>> = {
  DAY: 'DAY',
  MORNING: 'DAY',
  AFTERNOON: 'DAY',
  NOON: 'DAY',
  NIGHT: 'NIGHT',
  MIDNIGHT: 'NIGHT',
  EVENING: 'DUSK',
  DUSK: 'DUSK',
  SUNSET: 'DUSK',
  DAWN: 'DAWN',
  SUNRISE: 'DAWN',
  ДЕНЬ: 'DAY',
  УТРО: 'DAY',
  НОЧЬ: 'NIGHT',
  ВЕЧЕР: 'DUSK',
  СУМЕРКИ: 'DUSK',
  РАССВЕТ: 'DAWN',
};

export function headingParts(title: string | null | undefined): HeadingParts {
  let rest = (title ?? '').trim().replace(/^\d+[A-Z]?[.)]?\s+/, '');
  let intExt = '';
  for (const [pattern, name] of INT_EXT) {
    const match = pattern.exec(rest);
    if (match) {
      intExt = name;
      rest = rest.slice(match[0].length);
      break;
    }
  }
  // "PIER - NIGHT", "КУХНЯ, УТРО": the light is the last part when it names one
  let dayNight = '';
  for (;;) {
    const tail = /(\s+[-–—]\s+|,\s*|\.\s*)([^-–—,.]+?)[.\s]*$/.exec(rest);
    const light = tail ? LIGHT[tail[2].toUpperCase().replace(/[()]/g, '').trim()] : undefined;
    if (!tail || !light) break;
    dayNight ||= light;
    rest = rest.slice(0, tail.index);
  }
  return { intExt, dayNight, place: rest.replace(/[.\s]+$/, '').trim() };
}
