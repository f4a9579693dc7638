// The two cards the list tabs share: the action card on top of a tab and the
// card that stands in for an empty list.
import type { ReactNode } from 'react';

export function ActionCard({
  title,
  text,
  button,
  disabled,
  onClick,
}: {
  title: string;
  text: string;
  button: ReactNode;
  disabled: boolean;
  onClick: () => void;
}) {
  return (
    <section className="workspace-card action-card">
      <div>
        <strong>{title}</strong>
        <span>{text}</span>
      </div>
      <button type="button" className="primary-button compact" disabled={disabled} onClick={onClick}>
        {button}
      </button>
    </section>
  );
}

export function EmptyCard({ title, text }: { title: string; text: string }) {
  return (
    <div className="workspace-card empty-card">
      <span aria-hidden="true">{'\uFF0B'}</span>
      <h3>{title}</h3>
      <p>{text}</p>
    </div>
  );
}
