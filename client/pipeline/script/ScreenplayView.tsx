// A screenplay laid out as a page: headings with their scene numbers in the
// margin, action, speeches set in from the margin, transitions on the right.
// The text is read once per content; the view never changes it.
import { memo, startTransition, useEffect, useMemo, useState, type ReactNode } from 'react';
import { parseScreenplay, type ScreenplayElement, type Speech, type TitleField } from './screenplayElements';
import './screenplayView.css';

const EMPHASIS = /(\*\*\*|\*\*|\*|_)(?=\S)([\s\S]*?\S)\1/g;
const STYLE: Record<string, string> = { '***': 'strong-em', '**': 'strong', '*': 'em', _: 'underline' };

/** Fountain's emphasis (*italic*, **bold**, _underline_) as marked-up text; escaped marks stay as written. */
function inline(text: string): ReactNode[] {
  const nodes: ReactNode[] = [];
  let last = 0;
  for (const match of text.matchAll(EMPHASIS)) {
    if (match.index > 0 && text[match.index - 1] === '\\') continue;
    nodes.push(text.slice(last, match.index));
    nodes.push(
      <span key={match.index} className={`screenplay-${STYLE[match[1]]}`}>
        {inline(match[2])}
      </span>,
    );
    last = match.index + match[0].length;
  }
  nodes.push(text.slice(last));
  return nodes.map((node) => (typeof node === 'string' ? node.replace(/\\([*_])/g, '$1') : node));
}

function SpeechBlock({ speech }: { speech: Speech }) {
  return (
    <div className="screenplay-speech">
      <p className="screenplay-cue">{speech.cue}</p>
      {speech.lines.map((line, index) => (
        <p key={index} className={`screenplay-${line.kind}`}>
          {inline(line.text)}
        </p>
      ))}
    </div>
  );
}

function Element({ element }: { element: ScreenplayElement }) {
  switch (element.kind) {
    case 'heading':
      return (
        <h4 className={element.number ? 'screenplay-heading' : 'screenplay-heading screenplay-subheading'}>
          {element.number && <span className="screenplay-scene-number">{element.number}</span>}
          {inline(element.text)}
        </h4>
      );
    case 'speech':
      return element.beside ? (
        <div className="screenplay-dual">
          <SpeechBlock speech={element.speech} />
          <SpeechBlock speech={element.beside} />
        </div>
      ) : (
        <SpeechBlock speech={element.speech} />
      );
    case 'page-break':
      return <hr className="screenplay-page-break" />;
    default:
      return <p className={`screenplay-${element.kind}`}>{inline(element.text)}</p>;
  }
}

function TitlePage({ fields }: { fields: TitleField[] }) {
  const field = (key: string) => fields.find((candidate) => candidate.key === key)?.lines ?? [];
  const lines = (key: string, className: string) =>
    field(key).map((line, index) => (
      <p key={`${key}-${index}`} className={className}>
        {inline(line)}
      </p>
    ));
  return (
    <header className="screenplay-title-page">
      {field('title').length > 0 && <h3 className="screenplay-title">{inline(field('title').join(' '))}</h3>}
      {lines('credit', 'screenplay-credit')}
      {lines('author', 'screenplay-author')}
      {lines('authors', 'screenplay-author')}
      {lines('source', 'screenplay-credit')}
      {(field('draft date').length > 0 || field('contact').length > 0) && (
        <div className="screenplay-title-notes">
          {lines('draft date', 'screenplay-title-note')}
          {lines('contact', 'screenplay-title-note')}
        </div>
      )}
    </header>
  );
}

/** Scenes in sections of their own, so that the page lays out only the scenes in sight. */
function scenesOf(elements: ScreenplayElement[]): ScreenplayElement[][] {
  const scenes: ScreenplayElement[][] = [[]];
  for (const element of elements) {
    if (element.kind === 'heading' && element.number && scenes[scenes.length - 1].length > 0) scenes.push([]);
    scenes[scenes.length - 1].push(element);
  }
  return scenes.filter((scene) => scene.length > 0);
}

export interface ScreenplayViewProps {
  /** The screenplay as stored (Fountain). */
  content: string;
}

// A feature has some hundred and fifty scenes: the first ones are drawn at
// once, the rest right after as interruptible work, so the tab opens at once.
const FIRST_SCENES = 20;

export const ScreenplayView = memo(function ScreenplayView({ content }: ScreenplayViewProps) {
  const screenplay = useMemo(() => parseScreenplay(content), [content]);
  const allScenes = useMemo(() => scenesOf(screenplay.elements), [screenplay]);
  const [complete, setComplete] = useState<ScreenplayElement[][] | null>(null);
  useEffect(() => startTransition(() => setComplete(allScenes)), [allScenes]);
  const scenes = complete === allScenes ? allScenes : allScenes.slice(0, FIRST_SCENES);
  return (
    <article className="screenplay-document" translate="no">
      {screenplay.titlePage.length > 0 && <TitlePage fields={screenplay.titlePage} />}
      {scenes.map((scene, index) => (
        <section key={index} className="screenplay-scene">
          {scene.map((element, position) => (
            <Element key={position} element={element} />
          ))}
        </section>
      ))}
    </article>
  );
});
