// Copying a text for the user. The asynchronous clipboard may be missing in
// the web view (older engines, documents without the permission); then the
// document's copy command on a hidden text area stands in, which cannot report
// whether it worked.

export async function copyToClipboard(text: string): Promise<void> {
  if (typeof navigator !== 'undefined' && navigator.clipboard && typeof navigator.clipboard.writeText === 'function') {
    await navigator.clipboard.writeText(text);
    return;
  }
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.top = '0';
  area.style.left = '0';
  area.style.opacity = '0';
  document.body.appendChild(area);
  try {
    area.select();
    document.execCommand('copy');
  } catch {
    // This path reports no failure.
  } finally {
    area.remove();
  }
}
