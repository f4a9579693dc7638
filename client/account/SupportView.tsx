import { useState } from 'react';
import { useAuth } from '../foundation/auth';
import { settings } from '../foundation/settings';
import { composeSupportMessage, INITIAL_SUBJECT, supportMailLink } from './support';

const COPIED_FOR_MS = 1600;

export interface SupportViewProps {
  /** Where the mail link goes; the document's own location unless a test gives one. */
  navigate?: (url: string) => void;
  supportEmail?: string;
}

function goTo(url: string): void {
  window.location.href = url;
}

/** A message to the developers, copied to the clipboard or handed to the e-mail program. */
export function SupportView({ navigate = goTo, supportEmail = settings.supportEmail }: SupportViewProps) {
  const { user } = useAuth();
  const [subject, setSubject] = useState(INITIAL_SUBJECT);
  const [message, setMessage] = useState('');
  const [copied, setCopied] = useState(false);
  const email = user?.email ?? '';
  const composed = composeSupportMessage(email, message);

  async function copy() {
    try {
      await navigator.clipboard.writeText(composed);
    } catch {
      // A refused clipboard changes nothing on screen.
      return;
    }
    setCopied(true);
    // Every copy starts its own timer; none is cancelled.
    window.setTimeout(() => setCopied(false), COPIED_FOR_MS);
  }

  return (
    <>
      <header className="page-header">
        <div>
          <p className="eyebrow">SUPPORT</p>
          <h1>Write to developers</h1>
          <p>Describe the problem, copy the support message, or open your email app.</p>
        </div>
      </header>

      <div className="support-layout">
        <section className="support-card">
          <label>
            <span>Subject</span>
            <input type="text" value={subject} onChange={(event) => setSubject(event.target.value)} />
          </label>
          <label>
            <span>Message</span>
            <textarea
              value={message}
              placeholder="What happened? Which project and screen were you using?"
              onChange={(event) => setMessage(event.target.value)}
            />
          </label>
          <div className="support-actions">
            <button type="button" className="secondary-button" onClick={() => void copy()}>
              {copied ? 'Copied' : 'Copy support message'}
            </button>
            <button
              type="button"
              className="primary-button"
              onClick={() => navigate(supportMailLink(supportEmail, subject, composed))}
            >
              Email support
            </button>
          </div>
        </section>

        <aside className="support-side-card">
          <p className="eyebrow">SUPPORT EMAIL</p>
          <h3>{supportEmail}</h3>
          <p>
            Include the project name, screen, expected result and what you actually saw so the issue is easier to
            reproduce.
          </p>
          <div className="support-diagnostic">
            <span>Account</span>
            <strong>{email !== '' ? email : 'Signed in'}</strong>
          </div>
        </aside>
      </div>
    </>
  );
}
