import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { LanguageProvider } from '../foundation/language';
import { fakeBackend, type TableCall } from './fakeBackend';
import { NewProjectDialog } from './NewProjectDialog';

afterEach(() => {
  cleanup();
  localStorage.clear();
});

function setUp(invoke: (name: string) => { data?: unknown; error?: unknown }, language: 'en' | 'ru' = 'en') {
  localStorage.setItem('quillary-ui-language', language);
  localStorage.setItem('quillary-project-language', 'en');
  const backend = fakeBackend({
    table: (call: TableCall) => ({ data: { id: 'p1', title: 'T', ...(call.values as object) } }),
    invoke,
  });
  const onClose = vi.fn();
  const onCreated = vi.fn();
  const view = (open: boolean) => (
    <LanguageProvider reload={() => {}}>
      <NewProjectDialog open={open} onClose={onClose} onCreated={onCreated} client={backend.client} />
    </LanguageProvider>
  );
  const rendered = render(view(true));
  return { ...rendered, backend, onClose, onCreated, reopen: (open: boolean) => rendered.rerender(view(open)) };
}

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const submitButton = (container: HTMLElement) =>
  container.querySelector<HTMLButtonElement>('.modal-actions .primary-button')!;

describe('new project dialog', () => {
  it('runtime fields: focus on minutes, two digits, held at their limits, summary and disabled submit at zero', async () => {
    const user = userEvent.setup();
    const { container } = setUp(() => ({ data: { ok: true } }));
    expect(container.querySelector('.runtime-fields')).toBeNull();

    await user.click(screen.getByRole('button', { name: 'Set' }));
    expect(field('Minute')).toHaveFocus();
    expect([field('Hour'), field('Minute'), field('Second')].map((input) => input.value)).toEqual(['00', '00', '00']);
    expect(field('Hour')).toHaveAttribute('inputmode', 'numeric');
    const summary = container.querySelector('.runtime-summary')!;
    expect(summary).toHaveClass('warning');
    expect(summary).toHaveTextContent('Set a duration greater than 0 seconds');
    expect(submitButton(container)).toBeDisabled();

    fireEvent.change(field('Hour'), { target: { value: '150' } });
    expect(field('Hour').value).toBe('99');
    fireEvent.change(field('Hour'), { target: { value: '' } });
    expect(field('Hour').value).toBe('00');
    fireEvent.change(field('Minute'), { target: { value: '05' } });
    fireEvent.change(field('Minute'), { target: { value: '051' } });
    expect(field('Minute').value).toBe('51');
    fireEvent.change(field('Hour'), { target: { value: '1' } });
    fireEvent.change(field('Minute'), { target: { value: '0' } });
    fireEvent.change(field('Second'), { target: { value: '30' } });
    expect(summary).toHaveTextContent('Total: 1 hr 30 sec');
    expect(summary).not.toHaveClass('warning');
    expect(submitButton(container)).toBeEnabled();
  });

  it('shows its texts in Russian, the runtime summary too', async () => {
    const user = userEvent.setup();
    const { container } = setUp(() => ({ data: { ok: true } }), 'ru');
    expect(container.querySelector('.runtime-section')).toHaveAttribute('aria-label', 'Хронометраж');
    await user.click(screen.getByRole('button', { name: 'Указать' }));
    fireEvent.change(field('Минута'), { target: { value: '5' } });
    // The lookup rewrites a changed text before the next drawing, after this event.
    await waitFor(() => expect(container.querySelector('.runtime-summary')).toHaveTextContent('Итого: 5 мин'));
  });

  it('does nothing for blank title or text', async () => {
    const user = userEvent.setup();
    const { container, backend } = setUp(() => ({ data: { ok: true } }));
    await user.type(field('Project title'), '   ');
    await user.type(field('Your idea'), 'An idea');
    fireEvent.submit(container.querySelector('form')!);
    expect(backend.tableCalls).toEqual([]);
    expect(container.querySelector('.form-message')).toBeNull();
  });

  it('a failure keeps every field and the error across closing; success resets them', async () => {
    const user = userEvent.setup();
    let answer: { data?: unknown } = { data: { ok: false, error: 'INSUFFICIENT_CREDITS' } };
    const { container, backend, onCreated, reopen } = setUp(() => answer);

    await user.click(screen.getByRole('button', { name: /Import screenplay/ }));
    await user.type(field('Project title'), '  Harbour  ');
    await user.type(field('Screenplay text'), 'INT. DOCK - NIGHT');
    await user.click(submitButton(container));
    expect(await screen.findByText('Not enough AI credits.')).toHaveClass('form-message', 'error');
    expect(backend.tableCalls[0].values).toMatchObject({ title: 'Harbour', source_type: 'script' });

    reopen(false);
    expect(container.querySelector('.modal-backdrop')).toBeNull();
    reopen(true);
    expect(field('Project title').value).toBe('  Harbour  ');
    expect(field('Screenplay text').value).toBe('INT. DOCK - NIGHT');
    expect(screen.getByText('Not enough AI credits.')).toBeInTheDocument();
    expect(submitButton(container)).toHaveTextContent('Import screenplay · 0 credits');

    answer = { data: { ok: true } };
    await user.click(submitButton(container));
    await vi.waitFor(() =>
      expect(onCreated).toHaveBeenCalledWith(expect.objectContaining({ id: 'p1', status: 'preproduction' })),
    );
    expect(field('Project title').value).toBe('');
    expect(field('Your idea').value).toBe('');
    expect(container.querySelector('.form-message')).toBeNull();
  });

  it("the busy label follows a long call's progress, and drops it when the call ends", async () => {
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    const user = userEvent.setup();
    const { container, backend } = setUp((name) =>
      name.startsWith('quillary-progress/')
        ? { data: { ok: true, data: { stage: 'receiving', received_chars: 1234 } } }
        : { data: { ok: true } },
    );
    backend.invoke.mockImplementationOnce(async (_name: string, options: { body: unknown }) => {
      expect((options as { headers?: Record<string, string> }).headers?.['X-Quillary-Request-Id']).toMatch(/^req-/);
      await held;
      return { data: { ok: true }, error: null };
    });
    await user.type(field('Project title'), 'T');
    await user.type(field('Your idea'), 'x');
    await user.click(submitButton(container));
    await waitFor(() => expect(submitButton(container)).toHaveTextContent('Writing screenplay… · 1234 chars'), {
      timeout: 3000,
    });
    await act(async () => release());
    await waitFor(() => expect(submitButton(container)).toHaveTextContent(/^Create with AI$/));
  });

  it('shows the busy label while creating; the backdrop closes, the card does not', async () => {
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    const user = userEvent.setup();
    const { container, backend, onClose } = setUp(() => ({ data: { ok: true } }));
    backend.invoke.mockImplementationOnce(async () => {
      await held;
      return { data: { ok: true }, error: null };
    });
    await user.type(field('Project title'), 'T');
    await user.type(field('Your idea'), 'x');
    await user.click(submitButton(container));
    expect(submitButton(container)).toHaveTextContent('Writing screenplay…');
    expect(submitButton(container)).toBeDisabled();

    fireEvent.mouseDown(container.querySelector('.modal-card')!);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(container.querySelector('.modal-backdrop')!);
    expect(onClose).toHaveBeenCalledTimes(1);
    await act(async () => release());
  });
});

describe('new project dialog: screenplay files', () => {
  const FDX =
    '<?xml version="1.0"?><FinalDraft><Content>' +
    '<Paragraph Type="Scene Heading"><Text>INT. DOCK - NIGHT</Text></Paragraph>' +
    '<Paragraph Type="Character"><Text>MARTA</Text></Paragraph>' +
    '<Paragraph Type="Dialogue"><Text>Twelve crates.</Text></Paragraph>' +
    '</Content><TitlePage><Content><Paragraph><Text>The Harbour</Text></Paragraph></Content></TitlePage></FinalDraft>';
  const fileInput = (container: HTMLElement) => container.querySelector<HTMLInputElement>('input[type="file"]')!;

  async function inImportMode(language: 'en' | 'ru' = 'en') {
    const user = userEvent.setup();
    const rendered = setUp(() => ({ data: { ok: true } }), language);
    await user.click(screen.getByRole('button', { name: /Import screenplay|Импорт/ }));
    return { user, ...rendered };
  }

  it('only the import mode offers a file; a chosen file fills an empty title and the text, which stays editable', async () => {
    const user = userEvent.setup();
    const { container } = setUp(() => ({ data: { ok: true } }));
    expect(fileInput(container)).toBeNull();
    await user.click(screen.getByRole('button', { name: /Import screenplay/ }));
    expect(fileInput(container)).toHaveAttribute('accept', '.fountain,.spmd,.fdx,.pdf,.txt');

    await user.upload(fileInput(container), new File([FDX], 'harbour.fdx'));
    expect(await screen.findByRole('status')).toHaveTextContent('Text from “harbour.fdx”: check it before importing.');
    expect(field('Project title').value).toBe('The Harbour');
    expect(field('Screenplay text').value).toBe('Title: The Harbour\n\nINT. DOCK - NIGHT\n\nMARTA\nTwelve crates.');
    await user.type(field('Screenplay text'), ' Eh?');
    expect(field('Screenplay text').value).toMatch(/crates\. Eh\?$/);
  });

  it('a typed title is kept; a dropped file replaces a typed text only when the user agrees', async () => {
    const { user, container } = await inImportMode();
    await user.type(field('Project title'), 'Mine');
    await user.type(field('Screenplay text'), 'draft');
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    const drop = () =>
      fireEvent.drop(container.querySelector('.screenplay-drop')!, {
        dataTransfer: { types: ['Files'], files: [new File([FDX], 'harbour.fdx')] },
      });

    drop();
    await vi.waitFor(() => expect(confirm).toHaveBeenCalledTimes(1));
    expect(field('Screenplay text').value).toBe('draft');
    expect(screen.queryByRole('status')).toBeNull();

    drop();
    await screen.findByRole('status');
    expect(field('Screenplay text').value).toContain('MARTA');
    expect(field('Project title').value).toBe('Mine');
    confirm.mockRestore();
  });

  it.each([
    [
      'en',
      'broken.fdx',
      '<FinalDraft><Content>',
      'broken.fdx: The Final Draft file is damaged: its XML cannot be read.',
    ],
    [
      'en',
      'notes.txt',
      'Buy milk.',
      'notes.txt: No scene headings or character cues found: this does not look like a screenplay.',
    ],
    ['ru', 'script.docx', 'x', 'script.docx: Выберите файл .fountain, .fdx, .pdf или .txt.'],
  ] as const)(
    '%s: a bad file (%s) says why in one line and changes nothing',
    async (language, name, content, message) => {
      const { user, container } = await inImportMode(language);
      const title = container.querySelector<HTMLInputElement>('.modal-field input')!;
      const text = container.querySelector<HTMLTextAreaElement>('.modal-field textarea')!;
      await user.type(title, 'Kept');
      await user.type(text, 'INT. KEPT');
      // Dropped: the chooser's filter by extension does not apply to drops.
      fireEvent.drop(container.querySelector('.screenplay-drop')!, {
        dataTransfer: { types: ['Files'], files: [new File([content], name)] },
      });
      expect(await screen.findByRole('alert')).toHaveTextContent(message);
      expect([title.value, text.value]).toEqual(['Kept', 'INT. KEPT']);
      expect(container.querySelectorAll('.form-message.error')).toHaveLength(1);
    },
  );
});

describe('new project dialog: output language', () => {
  it.each([
    ['an English screenplay', 'INT. DOCK - NIGHT\nMARTA waits for the ferry in the rain.', 'en'],
    ['a Russian screenplay', 'ИНТ. ПРИЧАЛ - НОЧЬ\nМАРТА ждёт паром под дождём.', 'ru'],
  ])('%s is offered and sent in its own language; a choice of the user wins', async (_case, text, detected) => {
    const user = userEvent.setup();
    const { container, backend } = setUp(() => ({ data: { ok: true, data: {} } }));
    await user.click(screen.getByRole('button', { name: /Import screenplay/ }));
    await user.type(field('Project title'), 'Harbour');
    await user.type(field('Screenplay text'), text);
    const active = () => container.querySelector('.project-language-row button.active')!.textContent;
    expect(active()).toBe(detected === 'en' ? 'English' : 'Russian');
    await user.click(submitButton(container));
    await waitFor(() => expect(backend.invoke).toHaveBeenCalled());
    expect(backend.invoke.mock.calls[0][1]).toMatchObject({ body: { language: detected } });
  });

  it('the user can still change the detected language', async () => {
    const user = userEvent.setup();
    const { container, backend } = setUp(() => ({ data: { ok: true, data: {} } }));
    await user.type(field('Project title'), 'Harbour');
    await user.type(field('Your idea'), 'A ferry captain hides a stowaway in the hold.');
    await user.click(screen.getByRole('button', { name: 'Russian' }));
    await user.click(submitButton(container));
    await waitFor(() => expect(backend.invoke).toHaveBeenCalled());
    expect(backend.invoke.mock.calls[0][1]).toMatchObject({ body: { language: 'ru' } });
  });
});
