import { createContext, useCallback, useContext, useLayoutEffect, useMemo, useState, type ReactNode } from 'react';
import { PROJECT_LANGUAGE_KEY, readLanguage, UI_LANGUAGE_KEY, writeStored, type LanguageCode } from './preferences';
import { observeTranslations, shellTexts, translateText } from './translate';

export type { LanguageCode } from './preferences';

export interface LanguageContextValue {
  uiLanguage: LanguageCode;
  projectLanguage: LanguageCode;
  setUiLanguage: (code: LanguageCode) => void;
  setProjectLanguage: (code: LanguageCode) => void;
}

const LanguageContext = createContext<LanguageContextValue | null>(null);

/**
 * Applies an interface language to the document: the root's `lang`, and for
 * Russian the lookup over the body and every later change. Returns the
 * function that stops the observation.
 */
export function applyLanguage(code: LanguageCode, doc: Document = document): () => void {
  publishShellTexts(code, doc);
  doc.documentElement.lang = code;
  if (code !== 'ru') return () => {};
  const stopObserving = observeTranslations(doc.body);
  const restoreDialogs = translateDialogs(doc.defaultView ?? window);
  return () => {
    stopObserving();
    restoreDialogs();
  };
}

/**
 * The desktop shell draws its menus and dialog buttons itself: it reads their
 * texts in the interface language from this element whenever the root's
 * `lang` changes.
 */
function publishShellTexts(code: LanguageCode, doc: Document): void {
  let meta = doc.head.querySelector<HTMLMetaElement>('meta[name="quillary-shell-texts"]');
  if (!meta) {
    meta = doc.createElement('meta');
    meta.name = 'quillary-shell-texts';
    doc.head.append(meta);
  }
  meta.content = JSON.stringify(shellTexts(code === 'ru'));
}

/**
 * The questions of the document's own dialogs (alert, confirm, prompt) are
 * looked up like its texts, so the native dialogs ask them in Russian too. A
 * prompt's default value is the user's data and stays as given. Returns the
 * function that puts the original dialogs back.
 */
function translateDialogs(view: Window): () => void {
  const { alert, confirm, prompt } = view;
  view.alert = (message?: unknown) => alert.call(view, translateText(String(message ?? '')));
  view.confirm = (message?: string) => confirm.call(view, translateText(String(message ?? '')));
  view.prompt = (message?: string, value?: string) => prompt.call(view, translateText(String(message ?? '')), value);
  return () => Object.assign(view, { alert, confirm, prompt });
}

function reloadDocument(): void {
  window.location.reload();
}

export function LanguageProvider({
  children,
  reload = reloadDocument,
}: {
  children?: ReactNode;
  /** How the document restarts after the interface language changed. */
  reload?: () => void;
}) {
  const [uiLanguage, setUiLanguageState] = useState<LanguageCode>(() => readLanguage(UI_LANGUAGE_KEY));
  const [projectLanguage, setProjectLanguageState] = useState<LanguageCode>(() => readLanguage(PROJECT_LANGUAGE_KEY));

  useLayoutEffect(() => applyLanguage(uiLanguage), [uiLanguage]);

  const setUiLanguage = useCallback(
    (code: LanguageCode) => {
      writeStored(UI_LANGUAGE_KEY, code);
      setUiLanguageState(code);
      // Russian already written into the document cannot be undone in place;
      // the interface changes language only by starting the document afresh.
      window.setTimeout(reload, 0);
    },
    [reload],
  );

  const setProjectLanguage = useCallback((code: LanguageCode) => {
    writeStored(PROJECT_LANGUAGE_KEY, code);
    setProjectLanguageState(code);
  }, []);

  const value = useMemo(
    () => ({ uiLanguage, projectLanguage, setUiLanguage, setProjectLanguage }),
    [uiLanguage, projectLanguage, setUiLanguage, setProjectLanguage],
  );
  return <LanguageContext.Provider value={value}>{children}</LanguageContext.Provider>;
}

/** The language context, or null outside a LanguageProvider (views that also render standalone). */
export function useOptionalLanguage(): LanguageContextValue | null {
  return useContext(LanguageContext);
}

export function useLanguage(): LanguageContextValue {
  const value = useContext(LanguageContext);
  if (!value) throw new Error('useLanguage must be used inside LanguageProvider');
  return value;
}
