// Whether the backend answers, and where it is, for the toolbar's status:
// asked at once, again whenever the window gets focus or the system says the
// network is back, and every half minute; the system's "offline" shows at once.
import { useEffect, useState } from 'react';
import { settings } from './settings';

export type ConnectionState = 'checking' | 'online' | 'offline';

/** How often the backend is asked again while nothing else happens. */
export const RECHECK_MS = 30_000;
/** A backend that has not answered by then counts as not answering. */
export const ANSWER_TIMEOUT_MS = 5_000;

/** True when the backend's health address answers with success. */
export async function backendAnswers(
  backendUrl: string,
  key: string,
  fetcher: typeof fetch = fetch,
  timeoutMs = ANSWER_TIMEOUT_MS,
): Promise<boolean> {
  try {
    const response = await fetcher(`${backendUrl}/auth/v1/health`, {
      headers: { apikey: key },
      cache: 'no-store',
      signal: AbortSignal.timeout(timeoutMs),
    });
    return response.ok;
  } catch {
    return false;
  }
}

const LOCAL_HOSTS = new Set(['127.0.0.1', 'localhost', '[::1]', '::1']);

/**
 * Where the backend is, in the user's words: "Local server" for one on this
 * computer, else its host name (with the port when it has one).
 */
export function serverPlace(backendUrl: string): string {
  let url: URL;
  try {
    url = new URL(backendUrl);
  } catch {
    return backendUrl;
  }
  return LOCAL_HOSTS.has(url.hostname) ? 'Local server' : url.host;
}

/** The status word of each state, as the toolbar shows it. */
export const CONNECTION_TEXTS: Record<ConnectionState, string> = {
  checking: 'checking…',
  online: 'connected',
  offline: 'not answering',
};

/** The backend's answer state, kept up to date while the caller is shown. */
export function useConnection(
  backendUrl = settings.backendUrl,
  key = settings.publishableKey,
  fetcher: typeof fetch = fetch,
): ConnectionState {
  const [state, setState] = useState<ConnectionState>('checking');
  useEffect(() => {
    let current = true;
    let asking = false;
    const check = () => {
      if (asking) return;
      asking = true;
      void backendAnswers(backendUrl, key, fetcher).then((answers) => {
        asking = false;
        if (current) setState(answers ? 'online' : 'offline');
      });
    };
    const offline = () => setState('offline');
    check();
    const timer = window.setInterval(check, RECHECK_MS);
    window.addEventListener('focus', check);
    window.addEventListener('online', check);
    window.addEventListener('offline', offline);
    return () => {
      current = false;
      window.clearInterval(timer);
      window.removeEventListener('focus', check);
      window.removeEventListener('online', check);
      window.removeEventListener('offline', offline);
    };
  }, [backendUrl, key, fetcher]);
  return state;
}
