import { AuthProvider } from './foundation/auth';
import { BootGate } from './foundation/BootGate';
import { LanguageProvider } from './foundation/language';
import { ThemeProvider } from './foundation/theme';

// Root of the client: theme outside, then language, then the session, and
// under them the boot gate (and the update banner beside it).
export function App() {
  return (
    <ThemeProvider>
      <LanguageProvider>
        <AuthProvider>
          <BootGate />
        </AuthProvider>
      </LanguageProvider>
    </ThemeProvider>
  );
}
