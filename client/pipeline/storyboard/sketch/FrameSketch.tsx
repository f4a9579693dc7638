// A framing sketch in the page. The markup is our own drawing with every
// user text escaped (see drawing.ts), so it is set as it is.
export function FrameSketch({ svg }: { svg: string }) {
  return <figure className="frame-sketch" dangerouslySetInnerHTML={{ __html: svg }} />;
}
