// The legal documents on the public web site, opened outside the window.
import { openOutside } from '../foundation/openOutside';
import { settings } from '../foundation/settings';

export type LegalDocument = 'privacy' | 'terms';

/** The site's base address (it ends with "/") and the document's folder. */
export function legalDocumentAddress(document: LegalDocument, siteUrl: string = settings.siteUrl): string {
  return `${siteUrl}${document}/`;
}

/**
 * Opens a legal document with the system's default handler, falling back to
 * a new browsing context when the shell cannot; never fails, shows nothing.
 */
export function openLegalDocument(url: string): Promise<void> {
  return openOutside(url);
}
