import { AppShell } from './AppShell';
import { useAuth } from './auth';
import { BootScreen } from './BootScreen';
import type { ShellProject, ShellViews } from './shellViews';
import { SignInScreen } from './SignInScreen';

/** Boot screen until the stored session is read, then the shell or the sign-in screen. */
export function BootGate<Project extends ShellProject>({ views }: { views: ShellViews<Project> }) {
  const { loading, user } = useAuth();
  if (loading) return <BootScreen />;
  // Keyed by user so that nothing of one user's shell survives into another's.
  return user ? <AppShell key={user.id} views={views} /> : <SignInScreen />;
}
