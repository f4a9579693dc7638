import type { ComponentType } from 'react';
import { AuthProvider } from './foundation/auth';
import { BootGate } from './foundation/BootGate';
import { LanguageProvider } from './foundation/language';
import { ThemeProvider } from './foundation/theme';

// The update banner lives with the updater; it is mounted here when that
// module is part of the build (an absent file simply matches nothing).
const updaterModules = import.meta.glob<{ UpdateBanner?: ComponentType }>('./updater/UpdateBanner.tsx', {
  eager: true,
});
const UpdateBanner = Object.values(updaterModules)[0]?.UpdateBanner;

// Root of the client: theme outside, then language, then the session, and
// under them two siblings, the boot gate and the update banner.
export function App() {
  return (
    <ThemeProvider>
      <LanguageProvider>
        <AuthProvider>
          <BootGate />
          {UpdateBanner && <UpdateBanner />}
        </AuthProvider>
      </LanguageProvider>
    </ThemeProvider>
  );
}
