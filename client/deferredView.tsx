// Views whose code is not needed for the first screen load from their own
// chunk: on first use, or earlier through `preload` while the user looks at
// the first screen, so that opening them later costs no load at all.
//
// No Suspense here: React holds back content that resolves after a fallback
// was shown (to batch reveals), which would add a visible pause to a view
// whose code arrives a moment late. Until its code is there, the view draws
// nothing and the page background stays.
import { readLanguage, UI_LANGUAGE_KEY, type LanguageCode } from './foundation/preferences';
import { createElement, useEffect, useState, type ComponentType, type ReactNode } from 'react';

export interface DeferredView<P extends object> {
  (props: P): ReactNode;
  /** Starts loading the view's code (once); resolves when it is ready or has failed. */
  preload: () => Promise<void>;
}

/** Shown in place of a view whose code could not be loaded, in the interface language. */
export function viewLoadFailure(language: LanguageCode = readLanguage(UI_LANGUAGE_KEY)): string {
  return language === 'ru'
    ? 'Не удалось загрузить раздел. Перезапустите Quillary и попробуйте снова.'
    : 'Could not load this view. Restart Quillary to try again.';
}

export function deferredView<P extends object>(load: () => Promise<ComponentType<P>>): DeferredView<P> {
  let ready: ComponentType<P> | undefined;
  let loading: Promise<ComponentType<P>> | undefined;

  function start(): Promise<ComponentType<P>> {
    loading ??= load().then(
      (component) => (ready = component),
      (error: unknown) => {
        // The next mount tries again.
        loading = undefined;
        throw error;
      },
    );
    return loading;
  }

  function View(props: P) {
    const [loaded, setLoaded] = useState<{ component: ComponentType<P> } | null>(() =>
      ready ? { component: ready } : null,
    );
    const [failed, setFailed] = useState(false);
    useEffect(() => {
      if (loaded) return;
      let current = true;
      start().then(
        (component) => {
          if (current) setLoaded({ component });
        },
        () => {
          if (current) setFailed(true);
        },
      );
      return () => {
        current = false;
      };
    }, [loaded]);
    if (failed) return <p className="form-message error">{viewLoadFailure()}</p>;
    return loaded ? createElement(loaded.component, props) : null;
  }

  return Object.assign(View, {
    preload: () =>
      start().then(
        () => undefined,
        () => undefined,
      ),
  });
}
