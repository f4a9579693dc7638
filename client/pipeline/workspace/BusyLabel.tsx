// The busy label of an AI action, followed by how far its function call has
// come ("3/12", "1234 chars") while a language model streams the answer. The
// label, the separator and the suffix are text nodes of their own, so the
// page's Russian lookup matches the label and the suffix each whole; they are
// no elements, so the button's own text style and layout apply unchanged.
import { createContext, useContext, type ReactNode } from 'react';

/** The running action's progress suffix; empty when nothing is reported. */
export const ActionProgressContext = createContext('');

export function BusyLabel({ label }: { label: string }) {
  const progress = useContext(ActionProgressContext);
  if (progress === '') return <>{label}</>;
  return (
    <>
      {label}
      {' · '}
      {progress}
    </>
  );
}

/** A button's text: the busy label while its action runs, else its idle text. */
export function ActionLabel({ running, busy, idle }: { running: boolean; busy: string; idle: ReactNode }) {
  return running ? <BusyLabel label={busy} /> : <>{idle}</>;
}
