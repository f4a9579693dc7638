// The editor's messages, confirmations and progress lines. They are written in
// English; the page's lookup (and, for a confirmation, the dialog's) shows
// them in the interface language.

export const NO_CHANGES_TEXT = 'There are no changes to save.';

export const EMPTY_SCENE_TEXT = 'Scene text cannot be empty.';

export function screenplayConfirmText(estimate: number): string {
  return `Save a new screenplay version and automatically update already-generated scenes, shots and prompts? Estimated cost: ${estimate} AI credits. Actual cost depends on the regenerated shot count.`;
}

export function sceneConfirmText(hasShots: boolean, hasPrompt: boolean, estimate: number): string {
  if (!hasShots) return 'Save scene changes? No shots exist yet, so no AI credits will be used.';
  return `Save scene changes? Existing shots will be rebuilt${hasPrompt ? ' and prompts regenerated' : ''}. Estimated cost: ${estimate} AI credits.`;
}

export const progressText = {
  savingVersion: 'Saving a new screenplay version…',
  updatingScenes: 'Updating scenes from the new screenplay…',
  rebuildingShots: (sceneNumber: number, n: number, total: number) =>
    `Scene ${sceneNumber}: rebuilding shots ${n}/${total}`,
  updatingPrompt: (sceneNumber: number, i: number, total: number) =>
    `Scene ${sceneNumber}: updating prompt ${i}/${total}`,
  savingScene: 'Saving scene…',
  rebuildingSceneShots: 'Rebuilding shots for the edited scene…',
  done: 'Done. Refreshing project…',
};

export const failureNote = {
  screenplay: 'The screenplay was saved, but automatic sync stopped. You can retry after checking credits.',
  scene: 'Changes may be partially saved or sync stopped. Check credits and retry.',
};
