import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { App } from './App';

afterEach(() => {
  cleanup();
  delete window.__SHELL_INTERNALS__;
  localStorage.clear();
});

it('mounts the update banner beside the sign-in screen inside the desktop shell', async () => {
  const shellInvoke = vi.fn(async (command: string) => {
    if (command === 'plugin:app|version') return '0.1.7';
    if (command === 'check_for_update')
      return {
        available: true,
        version: '0.1.8',
        notes: '',
        url: 'https://quillary.app/downloads/x.deb',
        sha256: 'a'.repeat(64),
        platform: 'linux',
      };
    throw new Error(`unexpected ${command}`);
  });
  window.__SHELL_INTERNALS__ = { invoke: shellInvoke };
  const { container } = render(<App />);

  expect(await screen.findByRole('heading', { name: 'С возвращением' })).toBeInTheDocument();
  await vi.waitFor(() => expect(container.querySelector('.update-banner')).not.toBeNull());
  expect(container.querySelector('.auth-page')?.nextElementSibling).toBe(container.querySelector('.update-banner'));
  expect(shellInvoke).toHaveBeenCalledWith('check_for_update', { currentVersion: '0.1.7' }, undefined);
});
