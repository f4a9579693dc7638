import { useId } from 'react';
import { useLanguage, type LanguageCode } from '../foundation/language';
import { useTheme, type Theme } from '../foundation/theme';
import { legalDocumentAddress, openLegalDocument, type LegalDocument } from './legal';

interface Choice<Value extends string> {
  value: Value;
  label: string;
  /** The label reads the same in every interface language. */
  asWritten?: boolean;
}

function Segmented<Value extends string>({
  labelledBy,
  choices,
  current,
  onChoose,
}: {
  labelledBy: string;
  choices: ReadonlyArray<Choice<Value>>;
  current: Value;
  onChoose: (value: Value) => void;
}) {
  return (
    <div className="segmented-control" role="group" aria-labelledby={labelledBy}>
      {choices.map((choice) => (
        <button
          key={choice.value}
          type="button"
          className={choice.value === current ? 'active' : undefined}
          aria-pressed={choice.value === current}
          translate={choice.asWritten ? 'no' : undefined}
          onClick={() => onChoose(choice.value)}
        >
          {choice.label}
        </button>
      ))}
    </div>
  );
}

// The language names read the same in both interface languages.
const LANGUAGES: ReadonlyArray<Choice<LanguageCode>> = [
  { value: 'en', label: 'English', asWritten: true },
  { value: 'ru', label: 'Русский', asWritten: true },
];

/**
 * The three preferences and the legal documents. It keeps no state: it draws
 * the current preferences and changes them where they live.
 */
export function SettingsView({
  openDocument = openLegalDocument,
}: {
  openDocument?: (url: string) => void | Promise<void>;
}) {
  const { uiLanguage, projectLanguage, setUiLanguage, setProjectLanguage } = useLanguage();
  const { theme, setTheme } = useTheme();
  const ids = useId();
  const themes: ReadonlyArray<Choice<Theme>> = [
    { value: 'dark', label: 'Dark' },
    { value: 'light', label: 'Light' },
  ];

  function open(document: LegalDocument) {
    void openDocument(legalDocumentAddress(document));
  }

  return (
    <>
      <header className="page-header">
        <div>
          <p className="eyebrow">{'PREFERENCES'}</p>
          <h1>{'Settings'}</h1>
        </div>
      </header>

      <div className="settings-grid settings-grid-clean">
        <section className="settings-card settings-choice-card">
          <p className="eyebrow">{'INTERFACE LANGUAGE'}</p>
          <h3 id={`${ids}-ui`}>{'App language'}</h3>
          {/* Choosing reloads the document, even for the language already shown. */}
          <Segmented labelledBy={`${ids}-ui`} choices={LANGUAGES} current={uiLanguage} onChoose={setUiLanguage} />
        </section>

        <section className="settings-card settings-choice-card">
          <p className="eyebrow">{'PROJECT LANGUAGE'}</p>
          <h3 id={`${ids}-project`}>{'Default AI language'}</h3>
          <Segmented
            labelledBy={`${ids}-project`}
            choices={LANGUAGES}
            current={projectLanguage}
            onChoose={setProjectLanguage}
          />
        </section>

        <section className="settings-card settings-choice-card">
          <p className="eyebrow">{'THEME'}</p>
          <h3 id={`${ids}-theme`}>{'App theme'}</h3>
          <Segmented labelledBy={`${ids}-theme`} choices={themes} current={theme} onChoose={setTheme} />
        </section>

        <section className="settings-card wide legal-settings-card">
          <div className="legal-settings-copy">
            <p className="eyebrow">LEGAL</p>
            <h3>{'Quillary documents'}</h3>
          </div>
          <div className="legal-settings-links">
            <button type="button" className="legal-settings-link" onClick={() => open('privacy')}>
              <small>QUILLARY</small>
              <strong>{'Privacy Policy'}</strong>
              <span aria-hidden="true">↗</span>
            </button>
            <button type="button" className="legal-settings-link" onClick={() => open('terms')}>
              <small>QUILLARY</small>
              <strong>{'Terms of Use'}</strong>
              <span aria-hidden="true">↗</span>
            </button>
          </div>
        </section>
      </div>
    </>
  );
}
