// The clapperboard mark and word, used in the sidebar and on the sign-in screen.
// Each path has its own class so the style sheet can colour the parts.
export function Logo() {
  return (
    <div className="logo-wrap" role="img" aria-label="Quillary">
      <svg
        className="logo-mark logo-mark-director"
        viewBox="0 0 40 40"
        width="40"
        height="40"
        aria-hidden="true"
        focusable="false"
      >
        <path className="clapper-top" d="M7 10h26l-3.5 7H4z" />
        <path className="clapper-body" d="M6 18h28v16H6z" />
        <path className="clapper-play" d="m17 22 9 4.5-9 4.5z" />
        <path className="clapper-slash" d="m11 10-4 7m12-7-4 7m12-7-4 7" />
      </svg>
      <span className="logo-word">Quillary</span>
    </div>
  );
}
