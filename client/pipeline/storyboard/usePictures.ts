// The project's generated pictures, listed once per tab and again after each
// generation, with the version each subject shows.
import { useCallback, useEffect, useState } from 'react';
import { framesBySubject, loadFrames, type Frame } from './frames';

/** The project's generated pictures by subject, which one each shot shows, and a fresh listing. */
export interface Pictures {
  bySubject: Map<string, Frame[]>;
  shown: Record<string, string>;
  show: (subjectId: string, frameId: string) => void;
  refresh: () => Promise<void>;
}

export function usePictures(projectId: string): Pictures {
  const [frames, setFrames] = useState<Frame[]>([]);
  const [shown, setShown] = useState<Record<string, string>>({});
  const refresh = useCallback(async () => {
    try {
      setFrames(await loadFrames(projectId));
    } catch {
      // Without the list the sketches stay; the next generation lists again.
    }
  }, [projectId]);
  useEffect(() => {
    void refresh();
  }, [refresh]);
  return {
    bySubject: framesBySubject(frames),
    shown,
    show: (subjectId, frameId) => setShown((current) => ({ ...current, [subjectId]: frameId })),
    refresh,
  };
}
