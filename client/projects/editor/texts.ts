// The editor's messages, confirmations and progress lines in both interface
// languages (Russian first, English second, as the pair chooser takes them).

export type Translate = (russian: string, english: string) => string;

export const noChangesText = (t: Translate) => t('Нет изменений для сохранения.', 'There are no changes to save.');

export const emptySceneText = (t: Translate) => t('Текст сцены не может быть пустым.', 'Scene text cannot be empty.');

export function screenplayConfirmText(t: Translate, estimate: number): string {
  return t(
    `Сохранить новую версию сценария и автоматически обновить уже созданные сцены, кадры и промпты? Примерный расход: ${estimate} AI-кредитов. Фактический расход зависит от нового количества кадров.`,
    `Save a new screenplay version and automatically update already-generated scenes, shots and prompts? Estimated cost: ${estimate} AI credits. Actual cost depends on the regenerated shot count.`,
  );
}

export function sceneConfirmText(t: Translate, hasShots: boolean, hasPrompt: boolean, estimate: number): string {
  if (!hasShots) {
    return t(
      'Сохранить изменения сцены? Кадров ещё нет, поэтому AI-кредиты не расходуются.',
      'Save scene changes? No shots exist yet, so no AI credits will be used.',
    );
  }
  return t(
    `Сохранить изменения сцены? Уже созданные кадры будут перестроены${hasPrompt ? ', а промпты — пересозданы' : ''}. Примерный расход: ${estimate} AI-кредитов.`,
    `Save scene changes? Existing shots will be rebuilt${hasPrompt ? ' and prompts regenerated' : ''}. Estimated cost: ${estimate} AI credits.`,
  );
}

export const progressText = {
  savingVersion: (t: Translate) => t('Сохраняем новую версию сценария…', 'Saving a new screenplay version…'),
  updatingScenes: (t: Translate) =>
    t('Обновляем сцены из нового сценария…', 'Updating scenes from the new screenplay…'),
  rebuildingShots: (t: Translate, sceneNumber: number, n: number, total: number) =>
    t(
      `Сцена ${sceneNumber}: перестраиваем кадры ${n}/${total}`,
      `Scene ${sceneNumber}: rebuilding shots ${n}/${total}`,
    ),
  updatingPrompt: (t: Translate, sceneNumber: number, i: number, total: number) =>
    t(`Сцена ${sceneNumber}: обновляем промпт ${i}/${total}`, `Scene ${sceneNumber}: updating prompt ${i}/${total}`),
  savingScene: (t: Translate) => t('Сохраняем сцену…', 'Saving scene…'),
  rebuildingSceneShots: (t: Translate) =>
    t('Перестраиваем кадры под изменённую сцену…', 'Rebuilding shots for the edited scene…'),
  done: (t: Translate) => t('Готово. Обновляем проект…', 'Done. Refreshing project…'),
};

export const failureNote = {
  screenplay: (t: Translate) =>
    t(
      'Сценарий сохранён, но автоматическая синхронизация остановилась. Можно повторить после проверки кредитов.',
      'The screenplay was saved, but automatic sync stopped. You can retry after checking credits.',
    ),
  scene: (t: Translate) =>
    t(
      'Изменения сохранены не полностью или синхронизация остановилась. Проверь кредиты и повтори.',
      'Changes may be partially saved or sync stopped. Check credits and retry.',
    ),
};
