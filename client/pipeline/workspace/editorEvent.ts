// The two window events between the workspace and the project editor, which
// stands beside it: the workspace asks the editor to open on the screenplay or
// on one scene.

export const EDIT_PROJECT_EVENT = 'quillary:edit-project';

export type EditProjectDetail = { mode: 'script' } | { mode: 'scene'; sceneId: string };

/** `sceneId` names the scene to edit in mode `scene`; mode `script` takes none. */
export function openProjectEditor(mode: 'script' | 'scene', sceneId?: string): void {
  const detail: EditProjectDetail = mode === 'scene' ? { mode, sceneId: sceneId ?? '' } : { mode };
  window.dispatchEvent(new CustomEvent<EditProjectDetail>(EDIT_PROJECT_EVENT, { detail }));
}

// The other way: after a save the editor asks the workspace to read the
// project afresh in place, so the user stays on the project and tab they were on.
export const PROJECT_UPDATED_EVENT = 'quillary:project-updated';

export function announceProjectUpdated(): void {
  window.dispatchEvent(new CustomEvent(PROJECT_UPDATED_EVENT));
}
