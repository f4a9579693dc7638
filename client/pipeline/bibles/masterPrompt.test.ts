import { describe, expect, it } from 'vitest';
import type { Character, Location } from '../records';
import {
  CHARACTER_LABELS,
  CHARACTER_SHEET,
  GENDER_GUESS,
  LOCATION_LABELS,
  SEASON_GUESS,
  SPACE_GUESS,
  WEATHER_GUESS,
  characterMasterPrompt,
  clearStyleLine,
  guess,
  labelLines,
  locationMasterPrompt,
  setStyleLine,
} from './masterPrompt';

function character(fields: Partial<Character> = {}): Character {
  return {
    id: 'c1',
    project_id: 'p1',
    name: 'Kim',
    role: null,
    description: null,
    appearance: {},
    personality: {},
    wardrobe: {},
    master_prompt: null,
    approved: false,
    sort_order: 0,
    ...fields,
  };
}

function location(fields: Partial<Location> = {}): Location {
  return {
    id: 'l1',
    project_id: 'p1',
    name: 'Place',
    description: null,
    visual_style: null,
    architecture_or_nature: null,
    lighting: null,
    atmosphere: null,
    time_of_day: null,
    color_palette: null,
    continuity_rules: null,
    master_prompt: null,
    approved: false,
    sort_order: 0,
    ...fields,
  };
}

const lines = (...parts: string[]) => parts.join('\n');

describe('labelLines', () => {
  it.each([
    [
      'puts every label that follows a blank on its own line',
      'Sheet. Gender: Male Age: 40 Appearance: a Clothing: b Activity: c Distinguishing features: d Style: old',
      lines(
        'Sheet.',
        'Gender: Male',
        'Age: 40',
        'Appearance: a',
        'Clothing: b',
        'Activity: c',
        'Distinguishing features: d',
        'Style: old',
      ),
    ],
    [
      'drops CR, blank lines and indentation',
      '\r\n  Sheet.\r\n\r\n   Gender: Female\r\n\tAge: 30  \r\n',
      lines('Sheet.', 'Gender: Female', 'Age: 30'),
    ],
    ['matches labels in their exact case only', 'A gender: x style: y', 'A gender: x style: y'],
    ['leaves a label that follows no blank in place', 'Appearance:tall,Clothing:coat', 'Appearance:tall,Clothing:coat'],
  ])('%s', (_name, text, expected) => {
    expect(labelLines(text, CHARACTER_LABELS)).toBe(expected);
  });

  it('splits the location labels that hold blanks and slashes', () => {
    expect(labelLines('Space INT/EXT: INT Time of day: night Angle: low', LOCATION_LABELS)).toBe(
      lines('Space INT/EXT: INT', 'Time of day: night', 'Angle: low'),
    );
  });
});

describe('setStyleLine and clearStyleLine', () => {
  it.each([
    [
      'fills the first style line, any case, and keeps the rest',
      lines('A', 'STYLE: old', 'B', 'Style: second'),
      'noir',
      lines('A', 'Style: noir', 'B', 'Style: second'),
    ],
    [
      'flattens the approved style to one line',
      lines('A', 'Style:'),
      '  warm  film\n\tgrain \n',
      lines('A', 'Style: warm film grain'),
    ],
    ['adds a style line when there is none', '  A\nB  \n', 'noir', lines('A', 'B', 'Style: noir')],
    ['keeps the blank after the label for an empty style', lines('A', 'Style: old'), '', lines('A', 'Style: ')],
    ['takes "$" in a style literally', 'Style:', 'cost $& and $1', 'Style: cost $& and $1'],
    ['finds an indented style line', lines('A', '  \tstyle: old'), 'noir', lines('A', 'Style: noir')],
    [
      'needs the colon and the start of a line',
      lines('Stylish hat', 'The Style: x'),
      's',
      lines('Stylish hat', 'The Style: x', 'Style: s'),
    ],
  ])('setStyleLine %s', (_name, text, style, expected) => {
    expect(setStyleLine(text, style)).toBe(expected);
  });

  it.each([
    ['empties a style line written in any case', lines('A', 'style: red', 'B'), lines('A', 'Style:', 'B')],
    ['adds an empty style line after trimming', lines('A', 'B  '), lines('A', 'B', 'Style:')],
    [
      'empties only the first style line and trims the whole',
      lines('', 'A', 'Style: one', 'Style: two', '  '),
      lines('A', 'Style:', 'Style: two'),
    ],
  ])('clearStyleLine %s', (_name, text, expected) => {
    expect(clearStyleLine(text)).toBe(expected);
  });

  it.each([lines('A', 'Style: stored by hand', 'B'), lines('A', 'B'), '  Style: only  '])(
    'a saved and reloaded prompt shows the approved style in place of whatever was typed: %j',
    (text) => {
      const stored = clearStyleLine(text);
      expect(stored.match(/^style:.*$/gim)?.[0]).toBe('Style:');
      expect(setStyleLine(stored, 'noir')).toBe(setStyleLine(text.trim(), 'noir'));
      expect(clearStyleLine(setStyleLine(stored, 'noir'))).toBe(stored);
    },
  );
});

const GUESSES = { gender: GENDER_GUESS, space: SPACE_GUESS, weather: WEATHER_GUESS, season: SEASON_GUESS };

describe('guesses', () => {
  it.each([
    ['gender', "the hero's younger sister", 'Female'],
    ['gender', 'Jackson', 'Male'],
    ['gender', 'A WOMAN in a hat', 'Female'],
    ['gender', 'Мать героя', 'Female'],
    ['gender', 'ОТЕЦ', 'Male'],
    ['gender', 'a robot', ''],
    ['space', 'Old classroom', 'INT'],
    ['space', 'a cell by the river', 'INT'],
    ['space', 'Городская улица', 'EXT'],
    ['space', 'nowhere', ''],
    ['weather', 'a stormy night', 'Rain'],
    ['weather', 'snow falls in the fog', 'Snow'],
    ['weather', 'misty and cloudy', 'Fog'],
    ['weather', 'Пасмурно', 'Overcast'],
    ['weather', 'a sunny morning', 'Clear'],
    ['season', 'a waterfall', 'Autumn'],
    ['season', 'spring rain over a winter coat', 'Winter'],
    ['season', 'летний сад', 'Summer'],
    ['season', 'noon', ''],
  ] as const)('%s guess of %j is %j', (kind, text, expected) => {
    expect(guess(GUESSES[kind], text)).toBe(expected);
  });
});

describe('characterMasterPrompt', () => {
  it('reformats a stored one-line prompt with every label and fills the approved style', () => {
    const stored =
      'Sheet. Gender: Male Age: 40 Appearance: a Clothing: b Activity: c Distinguishing features: d Style: old';
    expect(characterMasterPrompt(character({ master_prompt: stored }), 'ink  wash\nnoir')).toBe(
      lines(
        'Sheet.',
        'Gender: Male',
        'Age: 40',
        'Appearance: a',
        'Clothing: b',
        'Activity: c',
        'Distinguishing features: d',
        'Style: ink wash noir',
      ),
    );
  });

  it('builds the prompt from the fields when the stored one lacks a label', () => {
    const stored = lines(
      CHARACTER_SHEET,
      'Gender: Male',
      'Appearance: x',
      'Clothing: y',
      'Activity: z',
      'Distinguishing features: w',
      'Style:',
    );
    const record = character({
      name: 'Vera',
      role: ' lead ',
      description: 'Tall  courier\nwith a limp',
      appearance: {
        gender: ' Female ',
        approximate_age: ' 40 ',
        body_type: 'Tall courier with a limp',
        face: 'freckles',
        hair: 'red bob',
        eyes: '',
        skin: 7,
        distinguishing_features: ' scar ',
      },
      wardrobe: { wardrobe: 'raincoat', footwear: 'boots', accessories: 'raincoat' },
      personality: { activity: 'lead' },
      master_prompt: stored,
    });
    expect(characterMasterPrompt(record, 'noir')).toBe(
      lines(
        CHARACTER_SHEET,
        'Gender: Female',
        'Age: 40',
        'Appearance: Tall courier with a limp; freckles; red bob',
        'Clothing: raincoat; boots',
        'Activity: lead',
        'Distinguishing features: scar',
        'Style: noir',
      ),
    );
  });

  it('shows every line with an empty value for a bare record', () => {
    expect(characterMasterPrompt(character({ name: 'R2', appearance: { approximate_age: 40 } }), '')).toBe(
      lines(
        CHARACTER_SHEET,
        'Gender: ',
        'Age: ',
        'Appearance: ',
        'Clothing: ',
        'Activity: ',
        'Distinguishing features: ',
        'Style: ',
      ),
    );
  });

  it.each([
    ['the role', character({ role: "the hero's younger sister" }), 'Female'],
    ['the name', character({ name: 'Jackson' }), 'Male'],
    ['a stored prompt without labels', character({ master_prompt: 'An old woman' }), 'Female'],
    [
      'the stored gender before any guess',
      character({ name: 'Jackson', appearance: { gender: 'Nonbinary' } }),
      'Nonbinary',
    ],
  ])('takes the gender from %s', (_name, record, gender) => {
    expect(characterMasterPrompt(record, '').split('\n')[1]).toBe(`Gender: ${gender}`);
  });
});

describe('locationMasterPrompt', () => {
  it('reformats a stored prompt with every label and replaces its style line', () => {
    const stored =
      'Location: Dock Space INT/EXT: EXT Time of day: night Weather: Rain Atmosphere: tense Details: cranes Season: Winter Lighting: sodium Angle: Eye-level establishing view Style: watercolour';
    expect(locationMasterPrompt(location({ master_prompt: stored }), 'noir')).toBe(
      lines(
        'Location: Dock',
        'Space INT/EXT: EXT',
        'Time of day: night',
        'Weather: Rain',
        'Atmosphere: tense',
        'Details: cranes',
        'Season: Winter',
        'Lighting: sodium',
        'Angle: Eye-level establishing view',
        'Style: noir',
      ),
    );
  });

  it('builds the prompt from the fields, guessing space, weather and season from them', () => {
    const record = location({
      name: 'Old classroom',
      description: 'Rows of desks, a stormy window',
      architecture_or_nature: 'Rows of  desks, a stormy window',
      lighting: 'grey daylight ',
      atmosphere: ' quiet',
      time_of_day: 'DAY ',
      color_palette: 'chalk green',
      continuity_rules: 'the clock reads 3:10',
      visual_style: 'a waterfall poster',
      // Lacks "Weather:", so the fields decide.
      master_prompt: 'Space INT/EXT: EXT Time of day: x Atmosphere: y Details: z Season: s Lighting: l Angle: a Style:',
    });
    expect(locationMasterPrompt(record, 'noir')).toBe(
      lines(
        'Space INT/EXT: INT',
        'Time of day: DAY ',
        'Weather: Rain',
        'Atmosphere:  quiet',
        'Details: Rows of desks, a stormy window; chalk green; the clock reads 3:10',
        'Season: ',
        'Lighting: grey daylight ',
        'Angle: Eye-level establishing view',
        'Style: noir',
      ),
    );
  });

  it('reads the season from the description', () => {
    expect(locationMasterPrompt(location({ description: 'a waterfall' }), '')).toContain('\nSeason: Autumn\n');
  });
});
