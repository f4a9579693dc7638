import { act, cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { LanguageProvider } from '../foundation/language';
import { UI_LANGUAGE_KEY } from '../foundation/preferences';
import { UpdateBanner } from './UpdateBanner';
import type { UpdateInfo } from './updates';

afterEach(() => {
  cleanup();
  delete window.__SHELL_INTERNALS__;
  localStorage.clear();
});

const offered = (over: Partial<UpdateInfo> = {}): UpdateInfo => ({
  available: true,
  version: '0.1.8',
  notes: 'Faster storyboards.',
  url: 'https://quillary.app/downloads/Quillary-latest-universal.dmg',
  sha256: 'ab'.repeat(32),
  platform: 'macos',
  ...over,
});

/** A stand-in shell whose download answers are settled by the test. */
function fakeShell(check: () => Promise<unknown>) {
  const downloads: { resolve: (v: unknown) => void; reject: (e: unknown) => void }[] = [];
  const invoke = vi.fn((command: string, _args: Record<string, unknown>) => {
    if (command === 'plugin:app|version') return Promise.resolve('0.1.7');
    if (command === 'check_for_update') return check();
    return new Promise((resolve, reject) => downloads.push({ resolve, reject }));
  });
  window.__SHELL_INTERNALS__ = { invoke };
  return { invoke, downloads };
}

function renderBanner(language: 'en' | 'ru' = 'en') {
  localStorage.setItem(UI_LANGUAGE_KEY, language);
  return render(
    <LanguageProvider>
      <UpdateBanner />
    </LanguageProvider>,
  );
}

const settle = () => act(async () => {});

describe('UpdateBanner', () => {
  it('outside the shell renders nothing', async () => {
    const { container } = renderBanner();
    await settle();
    expect(container).toBeEmptyDOMElement();
  });

  it('stays hidden when nothing newer is offered or the check fails', async () => {
    const checks = [
      () => Promise.resolve(offered({ available: false })),
      () => Promise.reject('UPDATE_MANIFEST_INVALID'),
      () => Promise.reject(new Error('command check_for_update not found')),
    ];
    for (const check of checks) {
      const shell = fakeShell(check);
      const { container, unmount } = renderBanner();
      await settle();
      expect(shell.invoke).toHaveBeenCalledWith('check_for_update', { currentVersion: '0.1.7' }, undefined);
      expect(container).toBeEmptyDOMElement();
      unmount();
    }
  });

  it('offers the version with its parts in order, in the interface language', async () => {
    fakeShell(() => Promise.resolve(offered({ notes: '' })));
    const { container } = renderBanner('ru');
    const banner = await screen.findByRole('status');
    expect(banner.tagName).toBe('ASIDE');
    expect(banner).toHaveClass('update-banner');
    expect(banner).toHaveAttribute('aria-live', 'polite');
    expect([...banner.children].map((el) => el.className || el.tagName)).toEqual([
      'update-banner-close',
      'update-banner-kicker',
      'STRONG',
      'P',
      'update-banner-action',
      'SMALL',
    ]);
    expect(screen.getByRole('button', { name: 'Скрыть обновление' })).toHaveTextContent('×');
    expect(banner).toHaveTextContent('ОБНОВЛЕНИЕ QUILLARY');
    expect(container.querySelector('strong')).toHaveTextContent('Доступна версия 0.1.8');
    expect(container.querySelector('p')).toHaveTextContent(
      'Установите новую версию, чтобы получить последние функции и исправления.',
    );
    expect(container.querySelector('small')).toHaveTextContent('Quillary скачает и откроет новый образ DMG.');
  });

  it('runs one download at a time and reports a failure', async () => {
    const shell = fakeShell(() => Promise.resolve(offered({ version: ' 0.1.8 ' })));
    renderBanner();
    const action = await screen.findByRole('button', { name: 'Update now' });
    expect(screen.getByText('Faster storyboards.')).toBeInTheDocument();
    const user = userEvent.setup();
    await user.click(action);
    await user.click(action);
    const downloads = shell.invoke.mock.calls.filter(([command]) => command === 'download_and_install_update');
    expect(downloads).toEqual([
      ['download_and_install_update', { url: offered().url, sha256: offered().sha256 }, undefined],
    ]);
    expect(action).toHaveTextContent('Downloading update…');
    expect(action).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Dismiss update' })).toBeDisabled();

    await act(async () => shell.downloads[0].reject('UPDATE_TOO_LARGE'));
    expect(screen.getByText('Could not install the update. Please try again later.')).toHaveClass(
      'update-banner-error',
    );
    expect(action).toBeEnabled();
    expect(action).toHaveTextContent('Update now');

    // Pressing again clears the message while the next download runs.
    await user.click(action);
    expect(screen.queryByText('Could not install the update. Please try again later.')).toBeNull();
    await act(async () => shell.downloads[1].reject(new Error('UPDATE_HASH_MISMATCH')));
    expect(screen.getByText('The update file failed its security check.')).toBeInTheDocument();
  });

  it('after success tells macOS and Linux users what to do and stays usable; Windows stays busy', async () => {
    const rows = [
      { platform: 'macos', text: 'The DMG is open. Drag the new Quillary into Applications over the old version.' },
      { platform: 'linux', text: 'The update package is open. Install it, then restart Quillary.' },
    ];
    for (const { platform, text } of rows) {
      const shell = fakeShell(() => Promise.resolve(offered({ platform })));
      const { unmount } = renderBanner();
      const action = await screen.findByRole('button', { name: 'Update now' });
      const user = userEvent.setup();
      await user.click(action);
      await act(async () => shell.downloads[0].resolve(null));
      expect(screen.getByText(text)).toHaveClass('update-banner-error');
      expect(action).toBeEnabled();
      await user.click(action);
      expect(shell.downloads).toHaveLength(2);
      unmount();
    }

    const shell = fakeShell(() => Promise.resolve(offered({ platform: 'windows' })));
    renderBanner();
    const action = await screen.findByRole('button', { name: 'Update now' });
    expect(
      screen.getByText('Quillary will download the installer, verify it, and launch the update.'),
    ).toBeInTheDocument();
    await userEvent.setup().click(action);
    await act(async () => shell.downloads[0].resolve(null));
    expect(action).toBeDisabled();
    expect(action).toHaveTextContent('Downloading update…');
    expect(document.querySelector('.update-banner-error')).toBeNull();
  });

  it('closes on dismissal and checks only once while mounted', async () => {
    const shell = fakeShell(() => Promise.resolve(offered()));
    const { container, rerender } = renderBanner();
    await userEvent.setup().click(await screen.findByRole('button', { name: 'Dismiss update' }));
    expect(container).toBeEmptyDOMElement();
    rerender(
      <LanguageProvider>
        <UpdateBanner />
      </LanguageProvider>,
    );
    await settle();
    expect(shell.invoke.mock.calls.filter(([command]) => command === 'check_for_update')).toHaveLength(1);
  });
});
