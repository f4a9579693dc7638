// Root of the client. The real views mount here as they are built.
export function App() {
  return <main className="app-root">Quillary</main>;
}
