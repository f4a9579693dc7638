// Master prompts of the character and location bibles. A prompt is a list of
// labelled lines, one field per line, ending with the style line. The style is
// never stored: saving empties the style line, and every display fills it from
// the project's approved style, so approving another style changes every
// displayed prompt without touching the rows.
import type { Character, Location } from '../records';

export const CHARACTER_LABELS = [
  'Gender:',
  'Age:',
  'Appearance:',
  'Clothing:',
  'Activity:',
  'Distinguishing features:',
  'Style:',
] as const;

export const LOCATION_LABELS = [
  'Space INT/EXT:',
  'Time of day:',
  'Weather:',
  'Atmosphere:',
  'Details:',
  'Season:',
  'Lighting:',
  'Angle:',
  'Style:',
] as const;

/** The first line of every character prompt the client builds. */
export const CHARACTER_SHEET =
  'Character sheet in a grid with 3 full-body views of the same character: front view, strict side profile view, and back view, all full-length in a neutral pose. Include one close-up head portrait, strict front view. Pure white background, no gradient, no stripes, no glare.';

/** The fixed angle line of every location prompt the client builds. */
export const LOCATION_ANGLE_LINE = 'Angle: Eye-level establishing view';

/** Every run of white space becomes one blank, ends trimmed; anything but a text is empty. */
export function flatten(value: unknown): string {
  return typeof value === 'string' ? value.replace(/\s+/g, ' ').trim() : '';
}

/** A text trimmed; anything but a text is empty. */
export function clean(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

/** Flattened entries without empties and repeats, first occurrences in order. */
export function distinct(values: unknown[]): string[] {
  const kept: string[] = [];
  for (const value of values) {
    const entry = flatten(value);
    if (entry !== '' && !kept.includes(entry)) kept.push(entry);
  }
  return kept;
}

/**
 * Puts every label that follows a blank on a line of its own, and drops blank
 * lines and indentation. Labels are matched exactly, case included.
 */
export function labelLines(text: string, labels: readonly string[]): string {
  let result = text.replace(/\r\n/g, '\n').trim();
  for (const label of labels) result = result.split(` ${label}`).join(`\n${label}`);
  return result
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '')
    .join('\n');
}

// The first line that starts with "Style:", any case, up to its end. An
// indented one counts too, so a style typed by hand is never stored.
const STYLE_LINE = /^[ \t]*style:.*$/im;

/** Fills the first style line with the flattened style, or adds one at the end. */
export function setStyleLine(text: string, stylePrompt: string): string {
  const line = `Style: ${flatten(stylePrompt)}`;
  // A function replacement keeps "$" in a style prompt literal.
  if (STYLE_LINE.test(text)) return text.replace(STYLE_LINE, () => line);
  return `${text.trim()}\n${line}`;
}

/** Empties the first style line, or adds an empty one at the end: the form that is stored. */
export function clearStyleLine(text: string): string {
  if (STYLE_LINE.test(text)) return text.replace(STYLE_LINE, 'Style:').trim();
  return `${text.trim()}\nStyle:`;
}

/** One guess: the first group with a fragment found anywhere in the text decides. */
type Guess = ReadonlyArray<readonly [result: string, fragments: readonly string[]]>;

export const GENDER_GUESS: Guess = [
  [
    'Female',
    [
      'female',
      'woman',
      'girl',
      'mother',
      'sister',
      'wife',
      'daughter',
      'женщин',
      'девуш',
      'мать',
      'мама',
      'сестр',
      'жена',
      'дочь',
    ],
  ],
  [
    'Male',
    [
      'male',
      'man',
      'boy',
      'father',
      'brother',
      'husband',
      'son',
      'мужчин',
      'парень',
      'отец',
      'папа',
      'брат',
      'муж',
      'сын',
    ],
  ],
];

export const SPACE_GUESS: Guess = [
  [
    'INT',
    [
      'interior',
      'room',
      'kitchen',
      'bedroom',
      'bathroom',
      'office',
      'hallway',
      'corridor',
      'cell',
      'basement',
      'apartment',
      'house interior',
      'комнат',
      'кухн',
      'спальн',
      'ванн',
      'офис',
      'коридор',
      'подвал',
      'квартир',
      'интерьер',
    ],
  ],
  [
    'EXT',
    [
      'exterior',
      'street',
      'road',
      'forest',
      'park',
      'field',
      'beach',
      'yard',
      'garden',
      'rooftop',
      'mountain',
      'river',
      'lake',
      'улиц',
      'дорог',
      'лес',
      'парк',
      'поле',
      'пляж',
      'двор',
      'сад',
      'крыша',
      'гора',
      'река',
      'озер',
    ],
  ],
];

export const WEATHER_GUESS: Guess = [
  ['Rain', ['rain', 'storm', 'downpour', 'дожд', 'ливен', 'гроза']],
  ['Snow', ['snow', 'снег']],
  ['Fog', ['fog', 'mist', 'туман']],
  ['Overcast', ['overcast', 'cloudy', 'пасмур', 'облач']],
  ['Clear', ['clear sky', 'sunny', 'ясн', 'солнеч']],
];

export const SEASON_GUESS: Guess = [
  ['Winter', ['winter', 'зим']],
  ['Spring', ['spring', 'весн']],
  ['Summer', ['summer', 'летн', 'лето']],
  ['Autumn', ['autumn', 'fall', 'осен']],
];

/** Case-insensitive, a fragment may be part of a longer word; empty when nothing matches. */
export function guess(table: Guess, text: string): string {
  const haystack = text.toLowerCase();
  for (const [result, fragments] of table) {
    if (fragments.some((fragment) => haystack.includes(fragment))) return result;
  }
  return '';
}

function hasEveryLabel(text: string, labels: readonly string[]): boolean {
  return labels.every((label) => text.includes(label));
}

/**
 * The character prompt as shown: the stored prompt reformatted when it has
 * every label, otherwise one built from the record's fields; either way with
 * the approved style on its style line.
 */
export function characterMasterPrompt(character: Character, stylePrompt: string): string {
  const stored = typeof character.master_prompt === 'string' ? character.master_prompt : '';
  if (hasEveryLabel(stored, CHARACTER_LABELS)) {
    return setStyleLine(labelLines(stored, CHARACTER_LABELS), stylePrompt);
  }

  const { appearance, wardrobe, personality } = character;
  const looks = distinct([
    character.description,
    clean(appearance.body_type),
    clean(appearance.face),
    clean(appearance.hair),
    clean(appearance.eyes),
    clean(appearance.skin),
  ]).join('; ');
  const clothing = distinct([clean(wardrobe.wardrobe), clean(wardrobe.footwear), clean(wardrobe.accessories)]).join(
    '; ',
  );
  const activity = distinct([character.role, clean(personality.activity)]).join('; ');
  const gender =
    clean(appearance.gender) ||
    guess(GENDER_GUESS, distinct([character.name, character.role, character.description, stored]).join(' '));

  const lines = [
    CHARACTER_SHEET,
    `Gender: ${gender}`,
    `Age: ${clean(appearance.approximate_age)}`,
    `Appearance: ${looks}`,
    `Clothing: ${clothing}`,
    `Activity: ${activity}`,
    `Distinguishing features: ${clean(appearance.distinguishing_features)}`,
    'Style:',
  ];
  return setStyleLine(lines.join('\n'), stylePrompt);
}

function asStored(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** The location prompt as shown, by the same rule as characters. */
export function locationMasterPrompt(location: Location, stylePrompt: string): string {
  const stored = typeof location.master_prompt === 'string' ? location.master_prompt : '';
  if (hasEveryLabel(stored, LOCATION_LABELS)) {
    return setStyleLine(labelLines(stored, LOCATION_LABELS), stylePrompt);
  }

  const hints = distinct([
    location.name,
    location.description,
    location.architecture_or_nature,
    location.lighting,
    location.atmosphere,
  ]).join(' ');
  const details = distinct([
    location.description,
    location.architecture_or_nature,
    location.color_palette,
    location.continuity_rules,
  ]).join('; ');

  const lines = [
    `Space INT/EXT: ${guess(SPACE_GUESS, hints)}`,
    `Time of day: ${asStored(location.time_of_day)}`,
    `Weather: ${guess(WEATHER_GUESS, hints)}`,
    `Atmosphere: ${asStored(location.atmosphere)}`,
    `Details: ${details}`,
    `Season: ${guess(SEASON_GUESS, hints)}`,
    `Lighting: ${asStored(location.lighting)}`,
    LOCATION_ANGLE_LINE,
    'Style:',
  ];
  return setStyleLine(lines.join('\n'), stylePrompt);
}
