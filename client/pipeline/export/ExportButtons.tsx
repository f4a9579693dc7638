// The export buttons of the Storyboard and the bible tabs. Both languages
// through the inline pair; the tabs are also drawn outside the language
// context (in their own component tests), where the stored choice decides.
import { useLanguage, type LanguageCode } from '../../foundation/language';
import { readLanguage, UI_LANGUAGE_KEY } from '../../foundation/preferences';
import type { WorkspaceTabProps } from '../workspace/tabProps';
import { biblesHtml } from './bibles';
import { fileName, saveTextFile } from './document';
import { shotListCsv, shotListHtml, shotListRows } from './shotList';

function useInlinePair(): { t: (russian: string, english: string) => string; language: LanguageCode } {
  try {
    const { t, uiLanguage } = useLanguage();
    return { t, language: uiLanguage };
  } catch {
    const language = readLanguage(UI_LANGUAGE_KEY);
    return { t: (russian, english) => (language === 'ru' ? russian : english), language };
  }
}

function projectName(tab: WorkspaceTabProps): string {
  return (tab.script?.title ?? '').trim() || 'Quillary';
}

export function ShotListExport({ tab }: { tab: WorkspaceTabProps }) {
  const { t, language } = useInlinePair();
  const rows = shotListRows(tab.scenes, tab.shots, tab.activeStyle?.style_prompt_en ?? '');
  const name = projectName(tab);
  const none = rows.length === 0;
  return (
    <div className="export-bar" role="group" aria-label={t('Экспорт', 'Export')}>
      <span className="export-bar-label">{t('Экспорт списка кадров', 'Export the shot list')}</span>
      <button
        type="button"
        className="secondary-button compact"
        disabled={none}
        onClick={() => saveTextFile(fileName(name, t('список кадров', 'shot list'), 'csv'), shotListCsv(rows, t), 'text/csv;charset=utf-8')}
      >
        {t('Таблица CSV', 'CSV table')}
      </button>
      <button
        type="button"
        className="secondary-button compact"
        disabled={none}
        onClick={() =>
          saveTextFile(fileName(name, t('список кадров', 'shot list'), 'html'), shotListHtml(name, rows, t, language), 'text/html;charset=utf-8')
        }
      >
        {t('Документ для печати', 'Printable document')}
      </button>
    </div>
  );
}

export function BiblesExport({ tab }: { tab: WorkspaceTabProps }) {
  const { t, language } = useInlinePair();
  const name = projectName(tab);
  const none = tab.characters.length === 0 && tab.locations.length === 0;
  return (
    <div className="export-bar" role="group" aria-label={t('Экспорт', 'Export')}>
      <span className="export-bar-label">{t('Персонажи и локации с промптами', 'Characters and locations with their prompts')}</span>
      <button
        type="button"
        className="secondary-button compact"
        disabled={none}
        onClick={() =>
          saveTextFile(
            fileName(name, t('библии', 'bibles'), 'html'),
            biblesHtml(name, tab.characters, tab.locations, t, language),
            'text/html;charset=utf-8',
          )
        }
      >
        {t('Документ для печати', 'Printable document')}
      </button>
    </div>
  );
}
