import { readFileSync } from 'node:fs';
import { it } from 'vitest';
import { readScreenplayFile } from './readScreenplayFile';
it('show', async () => {
  const pdfLibrary = (await import('pdfjs-dist/legacy/build/pdf.mjs')) as any;
  for (const name of (process.env.FILES ?? '').split(',')) {
    const r = await readScreenplayFile(new File([readFileSync(name)], name.split('/').pop()!), { pdfLibrary });
    console.log('=== ' + name + ' title=' + r.title + '\n' + r.text);
  }
});
