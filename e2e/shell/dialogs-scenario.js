// Runs inside the test shell's document (test builds only): asks the library's
// rename and delete questions through the document's prompt and confirm, one
// after the other, and reports what each returned. The driver answers each
// native dialog as a user would.
(async () => {
  const report = (value) => window.webkit.messageHandlers.quillaryTest.postMessage(JSON.stringify(value));
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const answers = [];
  answers.push(window.prompt('Project title', 'Night Train'));
  answers.push(window.prompt('Project title', 'Night Train'));
  answers.push(window.confirm('Delete “Night Train”? This deletes its project data too.'));
  answers.push(window.confirm('Удалить «Ночной поезд»? Данные проекта тоже будут удалены.'));
  report({ answers });
})();
