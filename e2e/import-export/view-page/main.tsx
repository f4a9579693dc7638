// The screenplay view alone, inside the Script tab's column and card, for the
// layout checks and screenshots; the test hands it a screenplay.
import { createRoot } from 'react-dom/client';
import '../../../client/design/app.css';
import { trimFontStack } from '../../../client/design/fontStack';
import { ScreenplayView } from '../../../client/pipeline/script/ScreenplayView';

trimFontStack();
const root = createRoot(document.getElementById('root')!);

declare global {
  interface Window {
    showScreenplay: (content: string) => void;
  }
}

window.showScreenplay = (content) =>
  root.render(
    <div className="workspace-shell">
      <aside className="workspace-side" />
      <main className="workspace-main workspace-main-script">
        <section className="workspace-card script-panel">
          <ScreenplayView content={content} />
        </section>
      </main>
    </div>,
  );
