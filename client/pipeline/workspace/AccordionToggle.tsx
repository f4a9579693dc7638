// The header button of a collapsible item in the workspace lists: it opens its
// item, or closes it when it is the open one, and ends with the chevron.
import type { ReactNode } from 'react';
import type { OpenedItem } from './tabProps';

export function AccordionToggle({
  opened,
  id,
  className,
  chevronClassName,
  children,
}: {
  opened: OpenedItem;
  id: string;
  className: string;
  chevronClassName: string;
  children: ReactNode;
}) {
  const open = opened.openedId === id;
  return (
    <button
      type="button"
      className={className}
      aria-expanded={open}
      onClick={() => opened.setOpenedId(open ? null : id)}
    >
      {children}
      <span className={chevronClassName} aria-hidden="true">
        {open ? '⌃' : '⌄'}
      </span>
    </button>
  );
}
