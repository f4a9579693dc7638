// The export buttons of the Storyboard and the bible tabs. The buttons write
// English, which the document's translation shows in the interface language;
// the files are written in that language themselves. Outside the language
// context (in the tabs' own component tests) the stored choice decides.
import { useOptionalLanguage, type LanguageCode } from '../../foundation/language';
import { readLanguage, UI_LANGUAGE_KEY } from '../../foundation/preferences';
import type { WorkspaceTabProps } from '../workspace/tabProps';
import { biblesHtml } from './bibles';
import { fileName, inLanguage, saveFile, saveTextFile } from './document';
import { shotListCsv, shotListHtml, shotListRows, shotListTable } from './shotList';
import { xlsxFile, type SheetData } from './xlsx';

function useExportLanguage(): LanguageCode {
  const context = useOptionalLanguage();
  return context ? context.uiLanguage : readLanguage(UI_LANGUAGE_KEY);
}

function projectName(tab: WorkspaceTabProps): string {
  return (tab.script?.title ?? '').trim() || 'Quillary';
}

/** A labelled group of download buttons, all off while there is nothing to save. */
export function ExportBar({
  label,
  disabled,
  downloads,
}: {
  label: string;
  disabled: boolean;
  downloads: ReadonlyArray<{ label: string; save: () => void }>;
}) {
  return (
    <div className="export-bar" role="group" aria-label="Export">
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

export const HTML = 'text/html;charset=utf-8';

/** Saves tables as a spreadsheet file; the library loads on the first use. */
export async function saveXlsx(name: string, sheets: readonly SheetData[]): Promise<void> {
  saveFile(name, await xlsxFile(sheets));
}
export const CSV = 'text/csv;charset=utf-8';

export function ShotListExport({ tab }: { tab: WorkspaceTabProps }) {
  const language = useExportLanguage();
  const rows = shotListRows(tab.scenes, tab.shots, tab.activeStyle?.style_prompt_en ?? '');
  const name = projectName(tab);
  const listName = inLanguage(language, 'shot list');
  return (
    <ExportBar
      label="Export the shot list"
      disabled={rows.length === 0}
      downloads={[
        {
          label: 'CSV table',
          save: () => saveTextFile(fileName(name, listName, 'csv'), shotListCsv(rows, language), CSV),
        },
        {
          label: 'XLSX spreadsheet',
          save: () =>
            void saveXlsx(fileName(name, listName, 'xlsx'), [
              { name: inLanguage(language, 'Shot list'), rows: shotListTable(rows, language) },
            ]),
        },
        {
          label: 'Printable document',
          save: () => saveTextFile(fileName(name, listName, 'html'), shotListHtml(name, rows, language), HTML),
        },
      ]}
    />
  );
}

export function BiblesExport({ tab }: { tab: WorkspaceTabProps }) {
  const language = useExportLanguage();
  const name = projectName(tab);
  return (
    <ExportBar
      label="Characters and locations with their prompts"
      disabled={tab.characters.length === 0 && tab.locations.length === 0}
      downloads={[
        {
          label: 'Printable document',
          save: () =>
            saveTextFile(
              fileName(name, inLanguage(language, 'bibles'), 'html'),
              biblesHtml(name, tab.characters, tab.locations, language),
              HTML,
            ),
        },
      ]}
    />
  );
}
