import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { composeSupportMessage, supportMailLink } from './support';
import { SupportView } from './SupportView';
import { renderSignedIn } from './testRender';

afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('support message and mail link', () => {
  it('the worked example: no account e-mail, "  Hello  " and the initial subject', () => {
    const body = composeSupportMessage('', '  Hello  ');
    expect(body).toBe('Quillary support request\nAccount: unknown\n\nHello');
    expect(supportMailLink('help@quillary.test', 'Quillary support', body)).toBe(
      'mailto:help@quillary.test?subject=Quillary%20support&body=Quillary%20support%20request%0AAccount%3A%20unknown%0A%0AHello',
    );
  });

  it.each([
    ['an empty message ends with the empty line', 'a@b.c', '', 'Quillary support request\nAccount: a@b.c\n\n'],
    [
      'inner blank lines stay',
      null,
      '\n  one\n\n\ntwo \n',
      'Quillary support request\nAccount: unknown\n\none\n\n\ntwo',
    ],
  ])('%s', (_case, email, message, composed) => {
    expect(composeSupportMessage(email, message)).toBe(composed);
  });

  it.each([
    ['', 'x', 'mailto:s@q.app?subject=&body=x'],
    [' a&b=c?d#e ', "é & ~*()!'", "mailto:s@q.app?subject=%20a%26b%3Dc%3Fd%23e%20&body=%C3%A9%20%26%20~*()!'"],
  ])('subject %j and body %j', (subject, body, link) => {
    expect(supportMailLink('s@q.app', subject, body)).toBe(link);
  });
});

describe('support view', () => {
  it('composes from the signed-in e-mail and hands the mail link to the document', async () => {
    const navigate = vi.fn();
    const { container } = await renderSignedIn(<SupportView navigate={navigate} supportEmail="help@quillary.test" />, {
      user: { email: 'ann@example.com' },
    });
    expect(container.querySelector('.support-side-card h3')?.textContent).toBe('help@quillary.test');
    expect(container.querySelector('.support-diagnostic')?.textContent).toBe('Accountann@example.com');
    fireEvent.change(screen.getByRole('textbox', { name: 'Message' }), { target: { value: 'Crash on Scenes' } });
    fireEvent.change(screen.getByRole('textbox', { name: 'Subject' }), { target: { value: '' } });
    fireEvent.click(screen.getByRole('button', { name: 'Email support' }));
    expect(navigate).toHaveBeenCalledWith(
      'mailto:help@quillary.test?subject=&body=Quillary%20support%20request%0AAccount%3A%20ann%40example.com%0A%0ACrash%20on%20Scenes',
    );
  });

  it('copy shows "Copied" for 1600 ms from the first of two quick copies; a refusal changes nothing', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout'] });
    const writeText = vi.fn().mockResolvedValue(undefined);
    vi.stubGlobal('navigator', { clipboard: { writeText } });
    const { container } = await renderSignedIn(<SupportView />, { user: { email: '' } });
    expect(container.querySelector('.support-diagnostic')?.textContent).toBe('AccountSigned in');
    const copy = container.querySelector<HTMLButtonElement>('.support-actions .secondary-button')!;

    await act(async () => copy.click());
    expect(writeText).toHaveBeenCalledWith('Quillary support request\nAccount: unknown\n\n');
    expect(copy.textContent).toBe('Copied');
    await act(async () => vi.advanceTimersByTime(1000));
    await act(async () => copy.click());
    await act(async () => vi.advanceTimersByTime(599));
    expect(copy.textContent).toBe('Copied');
    await act(async () => vi.advanceTimersByTime(1));
    expect(copy.textContent).toBe('Copy support message');

    writeText.mockRejectedValueOnce(new DOMException('denied', 'NotAllowedError'));
    await act(async () => copy.click());
    expect(copy.textContent).toBe('Copy support message');
  });

  it('a new showing starts over with the initial subject and an empty message', async () => {
    const first = await renderSignedIn(<SupportView />);
    fireEvent.change(screen.getByRole('textbox', { name: 'Subject' }), { target: { value: 'Other' } });
    first.unmount();
    await renderSignedIn(<SupportView />);
    expect(screen.getByRole('textbox', { name: 'Subject' })).toHaveValue('Quillary support');
    expect(screen.getByRole('textbox', { name: 'Message' })).toHaveValue('');
  });
});
