import { Fragment, useState, type FormEvent } from 'react';
import { useAuth } from './auth';
import { Logo } from './Logo';
import { LineIcon } from './NavIcon';
import { openOutside } from './openOutside';
import { QUILLARY_VERSION } from './AppShell';
import { settings } from './settings';

type Mode = 'signin' | 'signup';

const FLOW_STEPS = ['Idea / Script', 'Scenes', 'Shots', 'Prompts'];

function legalAddress(document: 'privacy' | 'terms'): string {
  return `${settings.backendUrl}/functions/v1/quillary-legal/${document}`;
}

function EyeIcon({ struck }: { struck: boolean }) {
  return (
    <LineIcon>
      {struck ? (
        <path d="M3 3l18 18M10.6 10.6a2 2 0 0 0 2.8 2.8M9.9 4.2A10.8 10.8 0 0 1 12 4c5.2 0 8.7 4.4 9.6 5.7a1.9 1.9 0 0 1 0 2.3 16 16 0 0 1-3 3.2M6.2 6.2C4.3 7.5 3 9.2 2.4 10a1.9 1.9 0 0 0 0 2.3C3.3 13.6 6.8 18 12 18c1 0 2-.2 2.9-.5" />
      ) : (
        <>
          <path d="M2.4 10a1.9 1.9 0 0 0 0 2.3C3.3 13.6 6.8 18 12 18s8.7-4.4 9.6-5.7a1.9 1.9 0 0 0 0-2.3C20.7 8.4 17.2 4 12 4S3.3 8.4 2.4 10Z" />
          <circle cx="12" cy="11.2" r="3" />
        </>
      )}
    </LineIcon>
  );
}

export function SignInScreen() {
  const { signIn, signUp } = useAuth();
  const [mode, setMode] = useState<Mode>('signin');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [passwordShown, setPasswordShown] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  // Reached only when the document's own validation has passed.
  async function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    setError(null);
    setSuccess(null);
    setBusy(true);
    const failure = mode === 'signin' ? await signIn(email, password) : await signUp(email, password);
    setBusy(false);
    if (failure) {
      setError(failure);
      return;
    }
    if (mode === 'signup') {
      setPassword('');
      setPasswordShown(false);
      setMode('signin');
      setSuccess('Account created. Confirm your email, then sign in here.');
    }
  }

  function switchMode() {
    setMode((current) => (current === 'signin' ? 'signup' : 'signin'));
    setError(null);
    setSuccess(null);
    setPassword('');
    setPasswordShown(false);
  }

  const toggleLabel = passwordShown ? 'Hide password' : 'Show password';

  return (
    <div className="auth-page">
      <section className="auth-brand-panel">
        <Logo />
        <div className="auth-brand-copy">
          <div className="eyebrow">AI PRE-PRODUCTION DESKTOP</div>
          <h1>Structure the film before you generate the film.</h1>
          <p>Screenplay, scenes, storyboard, characters, locations and production prompts — one project workspace.</p>
        </div>
        <div className="auth-flow">
          {FLOW_STEPS.map((step, index) => (
            <Fragment key={step}>
              {index > 0 && <i aria-hidden="true" />}
              <span>{step}</span>
            </Fragment>
          ))}
        </div>
      </section>

      <section className="auth-form-panel">
        <form className="auth-card" onSubmit={submit}>
          <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: 12 }}>
            <div className="eyebrow">QUILLARY ACCOUNT</div>
            <span className="auth-version">v{QUILLARY_VERSION}</span>
          </div>
          <h2>{mode === 'signin' ? 'Welcome back' : 'Create your account'}</h2>
          <p className="muted">
            {mode === 'signin' ? 'Open your production workspace.' : 'Start with 10 free AI credits.'}
          </p>

          <label>
            <span>Email</span>
            <input
              type="email"
              name="email"
              autoComplete="email"
              placeholder="you@example.com"
              required
              value={email}
              onChange={(event) => setEmail(event.target.value)}
            />
          </label>

          <label>
            <span>Password</span>
            <div className="password-field">
              <input
                type={passwordShown ? 'text' : 'password'}
                name="password"
                autoComplete={mode === 'signin' ? 'current-password' : 'new-password'}
                placeholder="••••••••"
                minLength={6}
                required
                value={password}
                onChange={(event) => setPassword(event.target.value)}
              />
              <button
                type="button"
                className="password-toggle"
                title={toggleLabel}
                aria-label={toggleLabel}
                onClick={() => setPasswordShown((shown) => !shown)}
              >
                <EyeIcon struck={passwordShown} />
              </button>
            </div>
          </label>

          {error && <div className="form-message error">{error}</div>}
          {success && <div className="form-message success">{success}</div>}

          <button type="submit" className="primary-button" disabled={busy}>
            {busy ? 'Please wait…' : mode === 'signin' ? 'Sign in' : 'Create account'}
          </button>

          <button type="button" className="text-button" onClick={switchMode}>
            {mode === 'signin' ? 'New to Quillary? Create account' : 'Already have an account? Sign in'}
          </button>

          <div style={{ display: 'flex', justifyContent: 'center', gap: 12, flexWrap: 'wrap', marginTop: 14 }}>
            <button type="button" className="text-button" onClick={() => void openOutside(legalAddress('privacy'))}>
              Privacy Policy
            </button>
            <button type="button" className="text-button" onClick={() => void openOutside(legalAddress('terms'))}>
              Terms of Use
            </button>
          </div>

          {mode === 'signup' && (
            <p className="muted auth-terms">
              By creating an account, you agree to the Terms of Use and acknowledge the Privacy Policy.
            </p>
          )}
        </form>
      </section>
    </div>
  );
}
