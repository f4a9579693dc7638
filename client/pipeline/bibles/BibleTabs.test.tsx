import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Script } from '../../projects/scripts';
import { extractCharacters, extractLocations } from '../ai';
import type { Character, Location } from '../records';
import type { Runner, WorkspaceTabProps } from '../workspace/tabProps';
import { CharactersTab } from './CharactersTab';
import { LocationsTab } from './LocationsTab';

vi.mock('../ai', async (original) => ({
  ...(await original<typeof import('../ai')>()),
  extractCharacters: vi.fn(async () => ({ ok: true })),
  extractLocations: vi.fn(async () => ({ ok: true })),
}));

afterEach(cleanup);

const script = { id: 's1', project_id: 'p1', language: 'en', content: 'INT. ROOM' } as Script;

const characters = [
  {
    id: 'c1',
    name: 'Ann',
    description: 'A  courier\nwho never sleeps',
    role: 'lead',
    master_prompt: 'Gender: Female\nStyle: noir',
  },
  { id: 'c2', name: 'Bob', description: '  ', role: 'her brother', master_prompt: 'Gender: Male\nStyle: noir' },
] as Character[];

const locations = [
  {
    id: 'l1',
    name: 'Dock',
    description: null,
    atmosphere: 'x'.repeat(200),
    master_prompt: 'Space INT/EXT: EXT\nStyle: ',
  },
] as Location[];

function tabProps(overrides: Partial<WorkspaceTabProps> = {}) {
  const run = vi.fn<Runner>(async () => {});
  const setOpenedId = vi.fn();
  const props: WorkspaceTabProps = {
    projectId: 'p1',
    script,
    scenes: [],
    shots: [],
    characters,
    locations,
    activeStyle: null,
    loading: false,
    busy: null,
    run,
    copy: vi.fn(async () => {}),
    ...overrides,
  };
  return { props, run, setOpenedId };
}

const tabs = {
  characters: {
    draw: (props: WorkspaceTabProps, openedId: string | null, setOpenedId: (id: string | null) => void) =>
      render(<CharactersTab {...props} expandedCharacter={{ openedId, setOpenedId }} />),
    extract: extractCharacters,
    records: { characters: [] as Character[] },
    texts: {
      none: 'No characters yet',
      start: 'Extract characters · 4 credits',
      refresh: 'Refresh characters',
      empty: ['No character bible', 'Extract it from the current screenplay.'],
      synced: 'Characters synced.',
    },
  },
  locations: {
    draw: (props: WorkspaceTabProps, openedId: string | null, setOpenedId: (id: string | null) => void) =>
      render(<LocationsTab {...props} expandedLocation={{ openedId, setOpenedId }} />),
    extract: extractLocations,
    records: { locations: [] as Location[] },
    texts: {
      none: 'No locations yet',
      start: 'Extract locations · 3 credits',
      refresh: 'Refresh locations',
      empty: ['No location bible', 'Extract locations from the screenplay.'],
      synced: 'Locations synced.',
    },
  },
} as const;

const actionButton = () => within(document.querySelector('.action-card') as HTMLElement).getByRole('button');

describe.each(Object.entries(tabs))('the %s tab', (key, tab) => {
  it.each([
    ['no screenplay', { script: null }, false, 'start', true],
    ['a screenplay and no records', {}, false, 'start', false],
    ['records', {}, true, 'refresh', false],
    ['its own extraction running', { busy: key }, true, 'Analyzing…', true],
    ['another action running', { busy: 'scenes' }, true, 'refresh', false],
  ] as const)('with %s', (_name, overrides, withRecords, label, disabled) => {
    const { props } = tabProps({ ...(withRecords ? {} : tab.records), ...overrides });
    tab.draw(props, null, vi.fn());
    expect(actionButton()).toHaveTextContent(
      label === 'start' ? tab.texts.start : label === 'refresh' ? tab.texts.refresh : label,
    );
    expect(actionButton().hasAttribute('disabled')).toBe(disabled);
    if (withRecords) {
      expect(screen.queryByText(tab.texts.empty[0])).toBeNull();
    } else {
      expect(screen.getByText(tab.texts.none)).toBeInTheDocument();
      expect(screen.getByText(tab.texts.empty[0])).toBeInTheDocument();
      expect(screen.getByText(tab.texts.empty[1])).toBeInTheDocument();
    }
  });

  it('runs the extraction in the screenplay’s language under its busy key', async () => {
    const { props, run } = tabProps();
    tab.draw(props, null, vi.fn());
    fireEvent.click(actionButton());
    expect(run).toHaveBeenCalledWith(key, expect.any(Function), tab.texts.synced);
    await run.mock.calls[0][1]();
    expect(tab.extract).toHaveBeenCalledWith('p1', 'en');
  });
});

describe('the entity lists', () => {
  it('numbers the characters by position, each label one text, and sums them up from the description or the role', () => {
    const { props } = tabProps();
    tabs.characters.draw(props, null, vi.fn());
    expect(screen.getByText('2 characters')).toBeInTheDocument();
    const numbers = [...document.querySelectorAll('.minimal-number')];
    expect(numbers.map((n) => [n.textContent, n.childNodes.length])).toEqual([
      ['CHARACTER 01', 1],
      ['CHARACTER 02', 1],
    ]);
    const summaries = [...document.querySelectorAll('.minimal-main span')].map((s) => s.textContent);
    expect(summaries).toEqual(['A courier who never sleeps', 'her brother']);
  });

  it('clips a location’s atmosphere at 170 when it has no description', () => {
    const { props } = tabProps();
    tabs.locations.draw(props, null, vi.fn());
    expect(document.querySelector('.minimal-number')?.textContent).toBe('LOCATION 01');
    expect(document.querySelector('.minimal-main span')?.textContent).toBe(`${'x'.repeat(170)}…`);
  });

  it('opens one entity at a time and closes the open one', () => {
    const { props, setOpenedId } = tabProps();
    tabs.characters.draw(props, 'c2', setOpenedId);
    const [ann, bob] = screen
      .getAllByRole('button', { expanded: false })
      .concat(screen.getAllByRole('button', { expanded: true }));
    expect(ann).toHaveTextContent('Ann');
    expect(bob).toHaveTextContent('Bob');
    expect(bob.closest('section')).toHaveClass('workspace-card', 'minimal-accordion', 'entity-minimal', 'expanded');
    expect(ann.closest('section')).not.toHaveClass('expanded');
    expect(document.querySelectorAll('.minimal-accordion-body')).toHaveLength(1);
    expect(document.querySelector('.minimal-prompt-text')?.textContent).toBe('Gender: Male\nStyle: noir');
    fireEvent.click(ann);
    expect(setOpenedId).toHaveBeenLastCalledWith('c1');
    fireEvent.click(bob);
    expect(setOpenedId).toHaveBeenLastCalledWith(null);
  });

  it('leaves nothing open when the opened record is gone', () => {
    const { props } = tabProps();
    tabs.characters.draw(props, 'deleted', vi.fn());
    expect(screen.queryByRole('button', { expanded: true })).toBeNull();
    expect(document.querySelector('.minimal-accordion-body')).toBeNull();
  });
});
