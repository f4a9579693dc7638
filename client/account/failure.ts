/**
 * The text a screen shows for a failure: the message of an exception object,
 * else the screen's fixed text. Table queries fail with plain error records
 * whose text is not for the user, so they always get the fixed text. An
 * exception without a message gets it too, so a failure never shows as nothing.
 */
export function failureText(error: unknown, fallback: string): string {
  return error instanceof Error && error.message !== '' ? error.message : fallback;
}
