import { act, cleanup, render, renderHook, screen } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useAuth } from './auth';
import { LanguageProvider, useLanguage } from './language';
import { parseLanguage, parseTheme, systemLanguage } from './preferences';
import { ThemeProvider, useTheme } from './theme';

afterEach(() => {
  cleanup();
  localStorage.clear();
  document.documentElement.removeAttribute('data-theme');
  document.documentElement.style.colorScheme = '';
  document.documentElement.lang = '';
});

describe('stored preferences', () => {
  it.each([
    [null, 'ru', 'ru'],
    [null, 'en', 'en'],
    ['en', 'ru', 'en'],
    ['ru', 'en', 'ru'],
    ['de', 'ru', 'ru'],
    ['de', 'en', 'en'],
    ['EN', 'ru', 'ru'],
    [' en', 'ru', 'ru'],
    ['', 'en', 'en'],
  ] as const)('language %j on a %j system reads as %j', (stored, system, expected) => {
    expect(parseLanguage(stored, system)).toBe(expected);
  });

  it.each([
    [['ru-RU', 'en-US'], 'ru'],
    [['ru'], 'ru'],
    [['RU-ru'], 'ru'],
    [['en-US', 'ru-RU'], 'en'],
    [['de-DE'], 'en'],
    [['rue'], 'en'],
    [[], 'en'],
  ])('system languages %j read as %j', (languages, expected) => {
    expect(systemLanguage(languages)).toBe(expected);
  });

  it.each([
    [null, 'dark'],
    ['light', 'light'],
    ['dark', 'dark'],
    ['Light', 'dark'],
    ['blue', 'dark'],
  ])('theme %j reads as %j', (stored, expected) => {
    expect(parseTheme(stored)).toBe(expected);
  });
});

function Probe() {
  const { uiLanguage, projectLanguage } = useLanguage();
  const { theme } = useTheme();
  return (
    <p>
      {[uiLanguage, projectLanguage, theme].join(',')}
      <span title="Log out">Projects</span>
    </p>
  );
}

const wrap = (node: ReactNode) => (
  <ThemeProvider>
    <LanguageProvider reload={() => {}}>{node}</LanguageProvider>
  </ThemeProvider>
);

describe('language and theme contexts', () => {
  it('a first start on a Russian system is Russian, Russian for projects and dark, and translates the document', () => {
    vi.spyOn(navigator, 'languages', 'get').mockReturnValue(['ru-RU']);
    render(wrap(<Probe />));
    vi.restoreAllMocks();
    expect(screen.getByText('ru,ru,dark')).toBeInTheDocument();
    expect(document.documentElement.lang).toBe('ru');
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    expect(document.documentElement.style.colorScheme).toBe('dark');
    expect(screen.getByText('Проекты')).toHaveAttribute('title', 'Выйти');
  });

  it('a first start on an English system is English everywhere and rewrites nothing', () => {
    vi.spyOn(navigator, 'languages', 'get').mockReturnValue(['en-GB', 'ru-RU']);
    render(wrap(<Probe />));
    vi.restoreAllMocks();
    expect(screen.getByText('en,en,dark')).toBeInTheDocument();
    expect(document.documentElement.lang).toBe('en');
    expect(screen.getByText('Projects')).toHaveAttribute('title', 'Log out');
  });

  it('invalid stored values fall back; English rewrites nothing', () => {
    vi.spyOn(navigator, 'languages', 'get').mockReturnValue(['ru-RU']);
    localStorage.setItem('quillary-ui-language', 'en');
    localStorage.setItem('quillary-project-language', 'de');
    localStorage.setItem('quillary-theme', 'Light');
    render(wrap(<Probe />));
    expect(screen.getByText('en,ru,dark')).toBeInTheDocument();
    vi.restoreAllMocks();
    expect(document.documentElement.lang).toBe('en');
    expect(screen.getByText('Projects')).toHaveAttribute('title', 'Log out');
  });

  it('setters store the choice; the theme applies at once and the interface language reloads', async () => {
    vi.useFakeTimers();
    try {
      const reload = vi.fn();
      const { result } = renderHook(() => ({ language: useLanguage(), theme: useTheme() }), {
        wrapper: ({ children }) => (
          <ThemeProvider>
            <LanguageProvider reload={reload}>{children}</LanguageProvider>
          </ThemeProvider>
        ),
      });

      act(() => result.current.theme.setTheme('light'));
      expect(localStorage.getItem('quillary-theme')).toBe('light');
      expect(document.documentElement.getAttribute('data-theme')).toBe('light');
      expect(document.documentElement.style.colorScheme).toBe('light');

      act(() => result.current.language.setProjectLanguage('en'));
      expect(localStorage.getItem('quillary-project-language')).toBe('en');
      expect(result.current.language.projectLanguage).toBe('en');
      expect(reload).not.toHaveBeenCalled();

      act(() => result.current.language.setUiLanguage('en'));
      expect(localStorage.getItem('quillary-ui-language')).toBe('en');
      expect(result.current.language.uiLanguage).toBe('en');
      expect(reload).not.toHaveBeenCalled();
      act(() => vi.runAllTimers());
      expect(reload).toHaveBeenCalledTimes(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    [(): unknown => useLanguage(), 'useLanguage must be used inside LanguageProvider'],
    [(): unknown => useTheme(), 'useTheme must be used inside ThemeProvider'],
    [(): unknown => useAuth(), 'useAuth must be used inside AuthProvider'],
  ])('hooks outside their provider raise the programming error (%#)', (hook, message) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(hook)).toThrow(message);
    vi.restoreAllMocks();
  });
});
