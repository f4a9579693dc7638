// The export buttons of the Storyboard and the bible tabs. Both languages
// through the inline pair; the tabs are also drawn outside the language
// context (in their own component tests), where the stored choice decides.
import { useOptionalLanguage, type LanguageCode } from '../../foundation/language';
import { readLanguage, UI_LANGUAGE_KEY } from '../../foundation/preferences';
import type { WorkspaceTabProps } from '../workspace/tabProps';
import { biblesHtml } from './bibles';
import { fileName, saveTextFile } from './document';
import { shotListCsv, shotListHtml, shotListRows } from './shotList';

function useInlinePair(): { t: (russian: string, english: string) => string; language: LanguageCode } {
  const context = useOptionalLanguage();
  if (context) return { t: context.t, language: context.uiLanguage };
  const language = readLanguage(UI_LANGUAGE_KEY);
  return { t: (russian, english) => (language === 'ru' ? russian : english), language };
}

function projectName(tab: WorkspaceTabProps): string {
  return (tab.script?.title ?? '').trim() || 'Quillary';
}

type Chooser = (russian: string, english: string) => string;

/** A labelled group of download buttons, all off while there is nothing to save. */
function ExportBar({
  t,
  label,
  disabled,
  downloads,
}: {
  t: Chooser;
  label: string;
  disabled: boolean;
  downloads: ReadonlyArray<{ label: string; save: () => void }>;
}) {
  return (
    <div className="export-bar" role="group" aria-label={t('Экспорт', 'Export')}>
      <span className="export-bar-label">{label}</span>
      {downloads.map((download) => (
        <button
          key={download.label}
          type="button"
          className="secondary-button compact"
          disabled={disabled}
          onClick={() => download.save()}
        >
          {download.label}
        </button>
      ))}
    </div>
  );
}

const HTML = 'text/html;charset=utf-8';

export function ShotListExport({ tab }: { tab: WorkspaceTabProps }) {
  const { t, language } = useInlinePair();
  const rows = shotListRows(tab.scenes, tab.shots, tab.activeStyle?.style_prompt_en ?? '');
  const name = projectName(tab);
  const listName = t('список кадров', 'shot list');
  return (
    <ExportBar
      t={t}
      label={t('Экспорт списка кадров', 'Export the shot list')}
      disabled={rows.length === 0}
      downloads={[
        {
          label: t('Таблица CSV', 'CSV table'),
          save: () => saveTextFile(fileName(name, listName, 'csv'), shotListCsv(rows, t), 'text/csv;charset=utf-8'),
        },
        {
          label: t('Документ для печати', 'Printable document'),
          save: () => saveTextFile(fileName(name, listName, 'html'), shotListHtml(name, rows, t, language), HTML),
        },
      ]}
    />
  );
}

export function BiblesExport({ tab }: { tab: WorkspaceTabProps }) {
  const { t, language } = useInlinePair();
  const name = projectName(tab);
  return (
    <ExportBar
      t={t}
      label={t('Персонажи и локации с промптами', 'Characters and locations with their prompts')}
      disabled={tab.characters.length === 0 && tab.locations.length === 0}
      downloads={[
        {
          label: t('Документ для печати', 'Printable document'),
          save: () =>
            saveTextFile(
              fileName(name, t('библии', 'bibles'), 'html'),
              biblesHtml(name, tab.characters, tab.locations, t, language),
              HTML,
            ),
        },
      ]}
    />
  );
}
