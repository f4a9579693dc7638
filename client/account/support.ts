// The support message and the mail link that hands it to the e-mail program.

export const INITIAL_SUBJECT = 'Quillary support';

/** The message body: a fixed first line, the account, an empty line, the trimmed message. */
export function composeSupportMessage(accountEmail: string | null | undefined, message: string): string {
  const account = accountEmail ? accountEmail : 'unknown';
  return `Quillary support request\nAccount: ${account}\n\n${message.trim()}`;
}

/**
 * "mailto:" with the address as given and the subject (untrimmed) and body
 * percent-encoded as URI components, so "&", "=", "?" and "#" in them cannot
 * split the fields.
 */
export function supportMailLink(address: string, subject: string, body: string): string {
  return `mailto:${address}?subject=${encodeURIComponent(subject)}&body=${encodeURIComponent(body)}`;
}
