import { PostgrestError } from '@supabase/supabase-js';
import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { BackendClient } from '../../foundation/backend';
import type { Script } from '../../projects/scripts';
import { invokeFunction, PROGRESS_POLL_MS } from '../ai';
import type { Character, Location, ProjectStyle, Scene, Shot } from '../records';
import { announceProjectUpdated } from './editorEvent';
import { useWorkspace, type WorkspaceLoaders } from './useWorkspace';

const script = { id: 'script-1', version_number: 1, language: 'en', content: 'FADE IN:' } as Script;
const style = (id: string, is_active: boolean) => ({ id, is_active, style_prompt_en: `prompt ${id}` }) as ProjectStyle;
const scene = (id: string) => ({ id, scene_number: 1 }) as Scene;
const tableFailure = () => new PostgrestError({ message: 'permission denied', details: '', hint: '', code: '42501' });

function deferred<T = void>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function loaders(overrides: Partial<WorkspaceLoaders> = {}) {
  const calls: string[] = [];
  const base: WorkspaceLoaders = {
    listStyles: vi.fn(async () => {
      calls.push('styles');
      return [style('s1', false), style('s2', true), style('s3', true)];
    }),
    loadCurrentScript: vi.fn(async () => {
      calls.push('script');
      return script;
    }),
    loadScenes: vi.fn(async () => {
      calls.push('scenes');
      return [scene('a'), scene('b')];
    }),
    loadShots: vi.fn(async () => {
      calls.push('shots');
      return [{ id: 'shot-1', scene_id: 'a' } as Shot];
    }),
    loadCharacters: vi.fn(async () => {
      calls.push('characters');
      return [{ id: 'c1', name: 'Mara' } as Character];
    }),
    loadLocations: vi.fn(async () => {
      calls.push('locations');
      return [{ id: 'l1', name: 'Pier' } as Location];
    }),
  };
  return { loaders: { ...base, ...overrides }, calls };
}

async function opened(list: WorkspaceLoaders) {
  const hook = renderHook(() => useWorkspace('project-1', list));
  await waitFor(() => expect(hook.result.current.loading).toBe(false));
  return hook;
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('reload', () => {
  it('reads in three rounds and stores every record with the first approved style', async () => {
    const firstRound = deferred<Script | null>();
    const { loaders: list, calls } = loaders({
      loadCurrentScript: vi.fn(() => {
        calls.push('script');
        return firstRound.promise;
      }),
    });
    const { result } = renderHook(() => useWorkspace('project-1', list));
    expect(result.current.loading).toBe(true);
    await waitFor(() => expect(calls).toEqual(['styles', 'script']));
    expect(list.loadScenes).not.toHaveBeenCalled();

    firstRound.resolve(script);
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(calls.slice(2, 3)).toEqual(['scenes']);
    expect(calls.slice(3).sort()).toEqual(['characters', 'locations', 'shots']);
    expect(list.loadScenes).toHaveBeenCalledWith('project-1', 'script-1');
    expect(list.loadShots).toHaveBeenCalledWith(['a', 'b']);

    expect(result.current.activeStyle?.id).toBe('s2');
    expect(result.current.script).toBe(script);
    expect(result.current.scenes.map((s) => s.id)).toEqual(['a', 'b']);
    expect(result.current.shots).toHaveLength(1);
    expect(result.current.characters[0].name).toBe('Mara');
    expect(result.current.locations[0].name).toBe('Pier');
    expect(result.current.storyboardSceneId).toBe('a');
    expect(result.current.errorText).toBeNull();
  });

  it('without a screenplay empties the lists and reads nothing more', async () => {
    const { loaders: list } = loaders({ loadCurrentScript: vi.fn(async () => null) });
    const { result } = await opened(list);
    expect(result.current.script).toBeNull();
    expect(result.current.scenes).toEqual([]);
    expect(list.loadScenes).not.toHaveBeenCalled();
    expect(list.loadCharacters).not.toHaveBeenCalled();
  });

  it('keeps what a failed round did not reach and shows the failure', async () => {
    let failScenes = false;
    const { loaders: list } = loaders({
      loadScenes: vi.fn(async () => {
        if (failScenes) throw tableFailure();
        return [scene('a')];
      }),
      loadCurrentScript: vi.fn(async () => (failScenes ? { ...script, version_number: 2 } : script)),
    });
    const { result } = await opened(list);
    failScenes = true;
    await act(() => result.current.reload());

    expect(result.current.errorText).toBe('UNKNOWN ERROR');
    expect(result.current.script?.version_number).toBe(2);
    expect(result.current.scenes.map((s) => s.id)).toEqual(['a']);
    expect(result.current.characters).toHaveLength(1);
    expect(result.current.loading).toBe(false);
  });

  it('keeps the opened storyboard scene while it exists and opens the first one otherwise', async () => {
    let scenes = [scene('a'), scene('b')];
    const { loaders: list } = loaders({ loadScenes: vi.fn(async () => scenes) });
    const { result } = await opened(list);

    act(() => result.current.setStoryboardSceneId('b'));
    await act(() => result.current.reload());
    expect(result.current.storyboardSceneId).toBe('b');

    act(() => result.current.setStoryboardSceneId(null));
    await act(() => result.current.reload());
    expect(result.current.storyboardSceneId).toBe('a');

    scenes = [];
    await act(() => result.current.reload());
    expect(result.current.storyboardSceneId).toBeNull();
  });
});

describe('run', () => {
  it("shows the pending call's progress as the busy label suffix, and stops reading it when the call ends", async () => {
    const { loaders: list } = loaders();
    const { result } = await opened(list);
    vi.useFakeTimers();
    try {
      const answer = deferred<{ data: unknown; error: null }>();
      const invoke = vi.fn((name: string) =>
        name.startsWith('quillary-progress/')
          ? Promise.resolve({
              data: { ok: true, data: { stage: 'receiving', received_chars: 300, items_done: 2, items_total: 5 } },
              error: null,
            })
          : answer.promise,
      );
      const client = { functions: { invoke } } as unknown as BackendClient;
      let running!: Promise<void>;
      await act(async () => {
        running = result.current.run(
          'scenes',
          () => invokeFunction('quillary-ai', { task: 'script_to_scenes' }, 'F', client),
          'Done.',
        );
      });
      expect(result.current.busy).toBe('scenes');
      expect(result.current.progressText).toBe('');

      await act(() => vi.advanceTimersByTimeAsync(PROGRESS_POLL_MS));
      expect(result.current.progressText).toBe('2/5');
      expect(result.current.progress).toEqual({ stage: 'receiving', receivedChars: 300, itemsDone: 2, itemsTotal: 5 });

      await act(async () => {
        answer.resolve({ data: { ok: true }, error: null });
        await running;
      });
      expect(result.current.busy).toBeNull();
      expect(result.current.progress).toBeNull();
      expect(result.current.progressText).toBe('');
      expect(result.current.successText).toBe('Done.');
      const reads = invoke.mock.calls.length;
      await act(() => vi.advanceTimersByTimeAsync(5 * PROGRESS_POLL_MS));
      expect(invoke).toHaveBeenCalledTimes(reads);

      // The next action starts without the last one's progress and is not tracked after it.
      await act(() => result.current.run('characters', async () => undefined, 'Characters extracted.'));
      expect(result.current.progress).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it('admits one action at a time: a second press while busy does nothing', async () => {
    const { loaders: list } = loaders();
    const { result } = await opened(list);
    const first = deferred();
    const second = vi.fn(async () => undefined);

    let running!: Promise<void>;
    // A press in the same turn, before any redraw, and one after it.
    await act(async () => {
      running = result.current.run('scenes', () => first.promise, 'Scenes generated.');
      await result.current.run('characters', second, 'Characters extracted.');
    });
    expect(result.current.busy).toBe('scenes');
    await act(() => result.current.run('locations', second, 'Locations extracted.'));
    expect(second).not.toHaveBeenCalled();
    expect(result.current.successText).toBeNull();
    expect(result.current.errorText).toBeNull();

    await act(async () => {
      first.resolve();
      await running;
    });
    expect(result.current.busy).toBeNull();
    expect(result.current.successText).toBe('Scenes generated.');
  });

  it('keeps the action busy through the reload that follows it', async () => {
    const { loaders: list } = loaders();
    const { result } = await opened(list);
    const reloadScenes = deferred<Scene[]>();
    vi.mocked(list.loadScenes).mockImplementationOnce(() => reloadScenes.promise);

    let running!: Promise<void>;
    await act(async () => {
      running = result.current.run('scenes', async () => undefined, 'Done.');
    });
    await waitFor(() => expect(list.loadScenes).toHaveBeenCalledTimes(2));
    expect(result.current.busy).toBe('scenes');
    expect(result.current.successText).toBeNull();

    await act(async () => {
      reloadScenes.resolve([scene('z')]);
      await running;
    });
    expect(result.current.busy).toBeNull();
    expect(result.current.scenes.map((s) => s.id)).toEqual(['z']);
    expect(result.current.successText).toBe('Done.');
  });

  it('shows a failure as its message and does not reload', async () => {
    const { loaders: list } = loaders();
    const { result } = await opened(list);
    await act(() =>
      result.current.run('style', async () => Promise.reject(new Error('INSUFFICIENT_CREDITS')), 'Style generated.'),
    );

    expect(result.current.errorText).toBe('Not enough AI credits.');
    expect(result.current.successText).toBeNull();
    expect(result.current.busy).toBeNull();
    expect(list.listStyles).toHaveBeenCalledTimes(1);
  });

  it('shows both messages when the reload after a successful action fails', async () => {
    const { loaders: list } = loaders();
    const { result } = await opened(list);
    vi.mocked(list.listStyles).mockRejectedValueOnce(tableFailure());
    await act(() => result.current.run('scenes', async () => undefined, 'Scenes generated.'));

    expect(result.current.successText).toBe('Scenes generated.');
    expect(result.current.errorText).toBe('UNKNOWN ERROR');
  });

  it('clears both messages when an action starts', async () => {
    const { loaders: list } = loaders();
    const { result } = await opened(list);
    await act(() => result.current.run('a', async () => Promise.reject(new Error('STYLE_NOT_FOUND')), ''));
    await act(() => result.current.copy('Scene', 'INT. PIER'));
    expect(result.current.errorText).toBe('This style no longer exists.');

    const action = deferred();
    let running!: Promise<void>;
    act(() => {
      running = result.current.run('b', () => action.promise, 'Done.');
    });
    expect(result.current.errorText).toBeNull();
    expect(result.current.successText).toBeNull();
    await act(async () => {
      action.resolve();
      await running;
    });
  });
});

describe('copy', () => {
  it('copies the whole text and reports it, leaving an earlier error in place', async () => {
    const writeText = vi.fn(async () => undefined);
    vi.stubGlobal('navigator', { clipboard: { writeText } });
    const { loaders: list } = loaders();
    const { result } = await opened(list);
    await act(() => result.current.run('x', async () => Promise.reject(new Error('AI_GENERATION_FAILED')), ''));

    await act(() => result.current.copy('Screenplay', '  FADE IN:\n'));
    expect(writeText).toHaveBeenCalledWith('  FADE IN:\n');
    expect(result.current.successText).toBe('Screenplay copied to clipboard.');
    expect(result.current.errorText).toBe('AI generation failed. Reserved credits were refunded.');
  });

  it('does nothing with a text of blanks', async () => {
    const writeText = vi.fn(async () => undefined);
    vi.stubGlobal('navigator', { clipboard: { writeText } });
    const { loaders: list } = loaders();
    const { result } = await opened(list);
    await act(() => result.current.copy('Scene', ' \n\t'));
    expect(writeText).not.toHaveBeenCalled();
    expect(result.current.successText).toBeNull();
  });

  it('reports a failed copy and keeps the success message', async () => {
    const writeText = vi.fn(async () => undefined);
    vi.stubGlobal('navigator', { clipboard: { writeText } });
    const { loaders: list } = loaders();
    const { result } = await opened(list);
    await act(() => result.current.copy('Scene', 'INT. PIER'));
    writeText.mockRejectedValueOnce(new DOMException('denied', 'NotAllowedError'));
    await act(() => result.current.copy('Shot', 'WIDE'));
    expect(result.current.errorText).toBe('Could not copy to clipboard.');
    expect(result.current.successText).toBe('Scene copied to clipboard.');
  });

  it('works while an action runs', async () => {
    vi.stubGlobal('navigator', { clipboard: { writeText: vi.fn(async () => undefined) } });
    const { loaders: list } = loaders();
    const { result } = await opened(list);
    const action = deferred();
    let running!: Promise<void>;
    act(() => {
      running = result.current.run('scenes', () => action.promise, 'Done.');
    });
    await act(() => result.current.copy('Scene', 'INT. PIER'));
    expect(result.current.successText).toBe('Scene copied to clipboard.');
    await act(async () => {
      action.resolve();
      await running;
    });
  });
});

describe('messages belong to their tab', () => {
  it('an action’s messages show on the tab that started it only; a failed reload shows everywhere', async () => {
    const { loaders: list } = loaders();
    const hook = renderHook(({ tab }) => useWorkspace('project-1', list, tab), { initialProps: { tab: 'scenes' } });
    await waitFor(() => expect(hook.result.current.loading).toBe(false));
    await act(() => hook.result.current.run('scenes', async () => {}, 'Scenes synced.'));
    expect(hook.result.current.successText).toBe('Scenes synced.');
    hook.rerender({ tab: 'characters' });
    expect(hook.result.current.successText).toBeNull();
    await act(() =>
      hook.result.current.run(
        'characters',
        async () => {
          throw new Error('AI_GENERATION_FAILED');
        },
        'Characters synced.',
      ),
    );
    expect(hook.result.current.errorText).toBe('AI generation failed. Reserved credits were refunded.');
    hook.rerender({ tab: 'scenes' });
    expect(hook.result.current.errorText).toBeNull();

    vi.mocked(list.loadScenes).mockRejectedValueOnce(tableFailure());
    await act(() => hook.result.current.reload());
    for (const tab of ['scenes', 'script']) {
      hook.rerender({ tab });
      expect(hook.result.current.errorText).toBe('UNKNOWN ERROR');
    }
  });

  it('a save in the editor reloads the workspace in place and says so', async () => {
    const { loaders: list } = loaders();
    const hook = await opened(list);
    const reads = vi.mocked(list.loadCurrentScript).mock.calls.length;
    act(() => announceProjectUpdated());
    await waitFor(() => expect(hook.result.current.successText).toBe('Changes saved.'));
    expect(vi.mocked(list.loadCurrentScript).mock.calls.length).toBe(reads + 1);
  });
});
