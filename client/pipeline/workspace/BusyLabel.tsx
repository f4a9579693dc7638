// The busy label of an AI action, followed by how far its function call has
// come ("3/12", "1234 chars", already in the interface language) while a
// language model streams the answer. The suffix is a text node of its own, so
// the page's Russian lookup still matches the label's text; it is no element,
// so the button's own text style and layout apply to it unchanged.
import { createContext, useContext } from 'react';

/** The running action's progress suffix; empty when nothing is reported. */
export const ActionProgressContext = createContext('');

export function BusyLabel({ label }: { label: string }) {
  const progress = useContext(ActionProgressContext);
  if (progress === '') return <>{label}</>;
  return (
    <>
      {label}
      {` · ${progress}`}
    </>
  );
}
