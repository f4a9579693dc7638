import { act, renderHook, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { backendAnswers, serverPlace, useConnection } from './connection';

const answer = (status: number) => vi.fn(async () => new Response('{}', { status }));

describe('backendAnswers', () => {
  it('asks the health address with the key and counts only a success', async () => {
    const ok = answer(200);
    expect(await backendAnswers('http://api.example', 'key-1', ok)).toBe(true);
    expect(ok).toHaveBeenCalledWith(
      'http://api.example/auth/v1/health',
      expect.objectContaining({ headers: { apikey: 'key-1' } }),
    );
    expect(await backendAnswers('http://api.example', 'k', answer(503))).toBe(false);
    const refused = vi.fn(async () => {
      throw new TypeError('Failed to fetch');
    });
    expect(await backendAnswers('http://api.example', 'k', refused)).toBe(false);
  });

  it('gives up on a backend that does not answer in time', async () => {
    const silent = vi.fn(
      (_url: RequestInfo | URL, init?: RequestInit) =>
        new Promise<Response>((_resolve, reject) => init?.signal?.addEventListener('abort', () => reject(new Error()))),
    );
    expect(await backendAnswers('http://api.example', 'k', silent, 10)).toBe(false);
  });
});

describe('serverPlace', () => {
  it.each([
    ['http://127.0.0.1:54321', 'Local server'],
    ['http://localhost:8080', 'Local server'],
    ['http://[::1]:54321', 'Local server'],
    ['https://api.quillary.app', 'api.quillary.app'],
    ['https://studio.example:8443', 'studio.example:8443'],
    ['not a url', 'not a url'],
  ])('%s → %s', (url, place) => {
    expect(serverPlace(url)).toBe(place);
  });
});

describe('useConnection', () => {
  it('checks at once, again on focus, and shows the system going offline at once', async () => {
    let up = true;
    const fetcher = vi.fn(async () => {
      if (!up) throw new TypeError('Failed to fetch');
      return new Response('{}', { status: 200 });
    });
    const { result } = renderHook(() => useConnection('http://api.example', 'k', fetcher));
    expect(result.current).toBe('checking');
    await waitFor(() => expect(result.current).toBe('online'));

    act(() => {
      window.dispatchEvent(new Event('offline'));
    });
    expect(result.current).toBe('offline');

    await act(async () => {
      window.dispatchEvent(new Event('focus'));
    });
    await waitFor(() => expect(result.current).toBe('online'));

    up = false;
    await act(async () => {
      window.dispatchEvent(new Event('focus'));
    });
    await waitFor(() => expect(result.current).toBe('offline'));
    expect(fetcher).toHaveBeenCalledTimes(3);
  });
});
