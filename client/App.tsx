import { AuthProvider } from './foundation/auth';
import { BootGate } from './foundation/BootGate';
import { LanguageProvider } from './foundation/language';
import { ThemeProvider } from './foundation/theme';
import { UpdateBanner } from './updater/UpdateBanner';
import { shellViews } from './views';

// Root of the client: theme outside, then language, then the session, and
// under them two siblings, the boot gate and the update banner, so the banner
// can appear on the boot, sign-in and signed-in screens alike.
export function App() {
  return (
    <ThemeProvider>
      <LanguageProvider>
        <AuthProvider>
          <BootGate views={shellViews} />
          <UpdateBanner />
        </AuthProvider>
      </LanguageProvider>
    </ThemeProvider>
  );
}
