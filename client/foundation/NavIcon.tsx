// Line icons of the sidebar, drawn on a 24-unit square in the current colour.
import type { ReactNode } from 'react';

export type NavIconName = 'projects' | 'billing' | 'settings' | 'support' | 'admin' | (string & {});

const DRAWINGS: Record<string, readonly string[]> = {
  projects: ['M3.5 6.5h6l1.7 2H20.5v9H3.5z'],
  settings: [
    'M12 8.2a3.8 3.8 0 1 0 0 7.6 3.8 3.8 0 0 0 0-7.6Z',
    'M4.5 13.5v-3l2-.6.8-1.9-1-1.8 2.1-2.1 1.8 1 1.9-.8.6-2h3l.6 2 1.9.8 1.8-1 2.1 2.1-1 1.8.8 1.9 2 .6v3l-2 .6-.8 1.9 1 1.8-2.1 2.1-1.8-1-1.9.8-.6 2h-3l-.6-2-1.9-.8-1.8 1-2.1-2.1 1-1.8-.8-1.9z',
  ],
  support: ['M4 5.5h16v11H9l-5 3z', 'M8 9.5h8M8 12.5h5'],
  admin: [
    'M8.5 11a3 3 0 1 0 0-6 3 3 0 0 0 0 6ZM15.5 10a2.5 2.5 0 1 0 0-5 2.5 2.5 0 0 0 0 5ZM3.5 19c.4-3.2 2.1-5 5-5s4.6 1.8 5 5M13 15c.8-1 1.9-1.5 3.4-1.5 2.5 0 3.9 1.5 4.1 4.5',
  ],
};

// Any other name (the shell passes "logout") gets the door with an arrow leaving it.
const LOGOUT_DRAWING = ['M10 5H5v14h5M14 8l4 4-4 4M18 12H9'];

/** An 18-pixel line drawing on a 24-unit square, in the current colour, hidden from assistive technology. */
export function LineIcon({ children }: { children: ReactNode }) {
  return (
    <svg
      viewBox="0 0 24 24"
      width="18"
      height="18"
      aria-hidden="true"
      focusable="false"
      fill="none"
      stroke="currentColor"
      strokeWidth="1.8"
      strokeLinecap="round"
      strokeLinejoin="round"
    >
      {children}
    </svg>
  );
}

export function NavIcon({ name }: { name: NavIconName }) {
  if (name === 'billing') return <span className="nav-symbol">$</span>;
  const paths = DRAWINGS[name] ?? LOGOUT_DRAWING;
  return (
    <LineIcon>
      {paths.map((d) => (
        <path key={d} d={d} />
      ))}
    </LineIcon>
  );
}
