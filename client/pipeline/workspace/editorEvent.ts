// The one window event of the client: the workspace asks the project editor,
// which stands beside it, to open on the screenplay or on one scene.

export const EDIT_PROJECT_EVENT = 'quillary:edit-project';

export type EditProjectDetail = { mode: 'script' } | { mode: 'scene'; sceneId: string };

/** `sceneId` names the scene to edit in mode `scene`; mode `script` takes none. */
export function openProjectEditor(mode: 'script' | 'scene', sceneId?: string): void {
  const detail: EditProjectDetail = mode === 'scene' ? { mode, sceneId: sceneId ?? '' } : { mode };
  window.dispatchEvent(new CustomEvent<EditProjectDetail>(EDIT_PROJECT_EVENT, { detail }));
}
