import { act, cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { deferredView, viewLoadFailure } from './deferredView';

afterEach(cleanup);

/** A load that the test completes by hand. */
function manualLoad<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const load = vi.fn(
    () =>
      new Promise<T>((res, rej) => {
        resolve = res;
        reject = rej;
      }),
  );
  return { load, resolve: (value: T) => resolve(value), reject: (error: unknown) => reject(error) };
}

/** A view with state of its own, counting its mounts. */
function counterView(mounts: { count: number }) {
  return function Counter({ label }: { label: string }) {
    const [clicks, setClicks] = useState(() => {
      mounts.count += 1;
      return 0;
    });
    return (
      <button type="button" onClick={() => setClicks((n) => n + 1)}>
        {label} {clicks}
      </button>
    );
  };
}

describe('deferredView', () => {
  it('draws nothing until its code is there, then the view with its props, mounted once', async () => {
    const mounts = { count: 0 };
    const { load, resolve } = manualLoad<ReturnType<typeof counterView>>();
    const View = deferredView(load);
    const { container, rerender } = render(<View label="Clicks" />);
    expect(container).toBeEmptyDOMElement();

    await act(async () => resolve(counterView(mounts)));
    await userEvent.click(screen.getByRole('button', { name: 'Clicks 0' }));
    // Later renders keep the same instance, and its state.
    rerender(<View label="Taps" />);
    expect(screen.getByRole('button', { name: 'Taps 1' })).toBeInTheDocument();
    expect(mounts.count).toBe(1);
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('after a preload, shows the view in its very first render and loads nothing more', async () => {
    const mounts = { count: 0 };
    const load = vi.fn(async () => counterView(mounts));
    const View = deferredView(load);
    await View.preload();
    await View.preload();

    render(<View label="Ready" />);
    // No waiting: the first commit already holds the view.
    expect(screen.getByRole('button', { name: 'Ready 0' })).toBeInTheDocument();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('says so when the code cannot be loaded, and tries again at the next mount', async () => {
    const mounts = { count: 0 };
    const first = manualLoad<ReturnType<typeof counterView>>();
    const load = vi
      .fn<() => Promise<ReturnType<typeof counterView>>>()
      .mockImplementationOnce(first.load)
      .mockImplementationOnce(async () => counterView(mounts));
    const View = deferredView(load);

    localStorage.setItem('quillary-ui-language', 'en');
    const { unmount } = render(<View label="Again" />);
    await act(async () => first.reject(new Error('chunk missing')));
    expect(screen.getByText(viewLoadFailure('en'))).toHaveClass('form-message', 'error');
    localStorage.clear();
    expect(viewLoadFailure()).toBe('Не удалось загрузить раздел. Перезапустите Quillary и попробуйте снова.');
    // A preload swallows the failure rather than leaving an unhandled rejection.
    unmount();

    render(<View label="Again" />);
    expect(await screen.findByRole('button', { name: 'Again 0' })).toBeInTheDocument();
    expect(load).toHaveBeenCalledTimes(2);
  });

  it('a preload that fails resolves all the same', async () => {
    const View = deferredView(() => Promise.reject(new Error('offline')));
    await expect(View.preload()).resolves.toBeUndefined();
  });
});
