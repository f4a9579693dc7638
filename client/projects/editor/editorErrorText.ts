// The editor shows failures as their own words: a code such as
// INSUFFICIENT_CREDITS reads "INSUFFICIENT CREDITS". Table and procedure
// failures (plain records, or the library's error class when thrown) carry a
// text that is not meant for the screen.
import { PostgrestError } from '@supabase/supabase-js';

export function editorErrorText(error: unknown): string {
  if (error instanceof Error && !(error instanceof PostgrestError) && error.message) {
    return error.message.replaceAll('_', ' ');
  }
  return 'Unknown error';
}
