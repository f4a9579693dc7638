// Shown until the stored session has been read.
export function BootScreen() {
  return (
    <div className="boot-screen">
      <div className="boot-mark" aria-hidden="true" />
      <span>QUILLARY</span>
    </div>
  );
}
