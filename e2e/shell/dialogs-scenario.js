// Runs inside the test shell's document (test builds only): asks the library's
// rename and delete questions through the document's prompt and confirm, one
// after the other, and reports what each returned. Before the last question it
// turns the interface Russian as the client does (the shell's texts beside the
// root's language). The driver answers each native dialog as a user would.
(async () => {
  const report = (value) => window.webkit.messageHandlers.quillaryTest.postMessage(JSON.stringify(value));
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const answers = [];
  answers.push(window.prompt('Project title', 'Night Train'));
  answers.push(window.prompt('Project title', 'Night Train'));
  answers.push(window.confirm('Delete “Night Train”? This deletes its project data too.'));

  const texts = document.createElement('meta');
  texts.name = 'quillary-shell-texts';
  texts.content = JSON.stringify({
    _File: '_Файл',
    _Edit: '_Правка',
    _Help: '_Справка',
    _OK: '_ОК',
    _Cancel: '_Отмена',
  });
  document.head.append(texts);
  document.documentElement.lang = 'ru';
  await new Promise((resolve) => setTimeout(resolve, 300));
  answers.push(window.confirm('Удалить «Ночной поезд»? Данные проекта тоже будут удалены.'));
  report({ answers });
})();
