import { afterEach, describe, expect, it } from 'vitest';
import {
  CATALOG,
  COUNTED_PATTERNS,
  inLanguage,
  observeTranslations,
  RUSSIAN_TEXTS,
  SHELL_TEXTS,
  shellTexts,
  translateSubtree,
  translateText,
} from './translate';

describe('translateText', () => {
  it.each([
    // exact table rows
    ['Projects', 'Проекты'],
    ['Billing', 'Тариф и кредиты'],
    ['connected', 'подключено'],
    ['Writing…', 'Создаём…'],
    ['Directing…', 'Создаём…'],
    ['Generate prompt · 5 credits', 'Создать промпт · 5 кредитов'],
    ['Profile & plan', 'Профиль и тариф'],
    ['Reading your Quillary projects from Supabase.', 'Загружаем ваши проекты Quillary из Supabase.'],
    ['Cancel', 'Отмена'],
    ['Import screenplay · 0 credits', 'Импортировать сценарий · 0 кредитов'],
    ['AI credits', 'AI-кредитов'],
    ['CREATOR PICK', 'РЕКОМЕНДУЕМ'],
    [
      'Controls labels and interface copy as localization is expanded.',
      'Меняет язык кнопок, разделов и всего интерфейса приложения.',
    ],
    ['Generate scenes · 3 credits', 'Создать сцены · 3 кредита'],
    ['Extract characters · 4 credits', 'Создать персонажей · 4 кредита'],
    // counted patterns: the number carried over, the words agreeing with it
    ['12 scenes saved', '12 сцен сохранено'],
    ['21 scenes saved', '21 сцена сохранена'],
    ['1 scene', '1 сцена'],
    ['1 scenes', '1 сцена'],
    ['25 shots', '25 кадров'],
    ['3 shots', '3 кадра'],
    ['2 characters', '2 персонажа'],
    ['3 locations', '3 локации'],
    ['1 lines', '1 строка'],
    ['8 credits', '8 кредитов'],
    ['≈ 43 credits', '≈ 43 кредита'],
    ['of 300 AI credits remaining', 'из 300 AI-кредитов осталось'],
    ['Last 4 movements', 'Последние операции: 4'],
    ['3 paying', 'платящих: 3'],
    ['Refresh characters · 4 credits', 'Обновить персонажей · 4 кредита'],
    ['Refresh locations · 1 credit', 'Обновить локации · 1 кредит'],
    ['Something new · 4 credits', 'Something new · 4 credits'],
    [
      'Delete “Night Train”? This deletes its project data too.',
      'Удалить «Night Train»? Данные проекта тоже будут удалены.',
    ],
    ['Delete 2 styles? This cannot be undone.', 'Удалить 2 стиля? Это нельзя отменить.'],
    ['Shot 3 EN prompt copied to clipboard.', 'Промпт кадра 3 (EN) скопирован в буфер обмена.'],
    ['Mara prompt copied to clipboard.', 'Промпт «Mara» скопирован в буфер обмена.'],
    ['SCENE 03', 'СЦЕНА 03'],
    ['SHOT 7', 'КАДР 7'],
    ['CHARACTER 1', 'ПЕРСОНАЖ 1'],
    ['LOCATION 10', 'ЛОКАЦИЯ 10'],
    ['Version 4', 'Версия 4'],
    ['Delete (3)', 'Удалить (3)'],
    ['Style 2 · Neon noir $1 (night)', 'Стиль 2 · Neon noir $1 (night)'],
    ['of 300 remaining', 'из 300 осталось'],
    ['17 used this period', '17 использовано за период'],
    ['Upgrade to Pro', 'Перейти на Pro'],
    ['Switch to Creator', 'Сменить на Creator'],
    ['Total: 1 hr 30 sec', 'Итого: 1 ч 30 сек'],
    ['Total: 5 min', 'Итого: 5 мин'],
    [
      'Generate shots for 1 scene? Estimated cost: 3 credits (3 per scene). You can stop at any time; only finished ones are charged.',
      'Создать кадры для 1 сцены? Примерный расход: 3 кредита (3 за каждый). Остановить можно в любой момент — списываются только готовые.',
    ],
    [
      'Generate prompts for 21 shots? Estimated cost: 105 credits (5 per shot). You can stop at any time; only finished ones are charged.',
      'Создать промпты для 21 кадра? Примерный расход: 105 кредитов (5 за каждый). Остановить можно в любой момент — списываются только готовые.',
    ],
    [
      'Generate shots for 12 scenes? Estimated cost: 36 credits (3 per scene). You can stop at any time; only finished ones are charged.',
      'Создать кадры для 12 сцен? Примерный расход: 36 кредитов (3 за каждый). Остановить можно в любой момент — списываются только готовые.',
    ],
    [
      'Scenes synced: 4 of 6 kept unchanged with their shots and prompts.',
      'Сцены обновлены: 4 из 6 остались прежними вместе с кадрами и промптами.',
    ],
    // misses stay as they are
    ['Total: 5 days', 'Total: 5 days'],
    [
      'Teleporting failed. Nothing was charged: the reserved credits were returned.',
      'Teleporting failed. Nothing was charged: the reserved credits were returned.',
    ],
    ['Night shots: 1 of 2 done, 3 credits charged.', 'Night shots: 1 of 2 done, 3 credits charged.'],
    ['projects', 'projects'],
    ['My Projects', 'My Projects'],
    [' Projects', ' Projects'],
    ['SCENE ', 'SCENE '],
    ['SCENE 3a', 'SCENE 3a'],
    ['SCENE ３', 'SCENE ３'],
    ['12 scenes saved!', '12 scenes saved!'],
    ['Delete 3', 'Delete 3'],
    ['Upgrade to Pro\nnow', 'Upgrade to Pro\nnow'],
    ['', ''],
  ])('%j → %j', (english, russian) => {
    expect(translateText(english)).toBe(russian);
  });

  it('holds each English text once, first "Projects"', () => {
    // A Map silently keeps the last of two equal keys; the row count shows a lost row.
    const keys = CATALOG.map(([english]) => english);
    expect(keys.filter((key, index) => keys.indexOf(key) !== index)).toEqual([]);
    expect([RUSSIAN_TEXTS.size, keys[0]]).toEqual([CATALOG.length, 'Projects']);
  });

  it('gives the shell each of its texts, translated only for Russian', () => {
    expect(shellTexts(false)).toEqual(Object.fromEntries(SHELL_TEXTS.map((text) => [text, text])));
    const russian = shellTexts(true);
    expect([russian._File, russian._Cancel, russian['Select _All']]).toEqual(['_Файл', '_Отмена', 'Выделить _всё']);
    // Every shell text has its Russian row, with an access key kept.
    for (const text of SHELL_TEXTS) expect(russian[text], text).toMatch(/_[^\s]/u);
    for (const text of SHELL_TEXTS) expect(russian[text], text).not.toBe(text);
  });

  it('an earlier pattern wins over a later one', () => {
    expect(translateText('5 scenes saved')).toBe('5 сцен сохранено');
  });

  it('settles: no Russian result is looked up again into something else', () => {
    const results = [
      ...RUSSIAN_TEXTS.values(),
      ...['12 scenes saved', 'SCENE 03', 'Upgrade to Pro'].map(translateText),
    ];
    for (const russian of results) {
      expect(russian.trim()).not.toBe('');
      expect(translateText(russian)).toBe(russian);
      expect(COUNTED_PATTERNS.some((p) => p.english.test(russian))).toBe(false);
    }
  });
});

describe('inLanguage', () => {
  it.each([
    ['en', 'Scene 3 copied to clipboard.', 'Scene 3 copied to clipboard.'],
    ['ru', 'Scene 3 copied to clipboard.', 'Сцена 3 скопирована в буфер обмена.'],
    ['ru', 'Shot list', 'Список кадров'],
    ['ru', 'Night Ferry', 'Night Ferry'],
  ] as const)('in %s, %j reads %j', (language, english, shown) => {
    expect(inLanguage(language, english)).toBe(shown);
  });
});

describe('document translation', () => {
  let stop: (() => void) | undefined;
  afterEach(() => {
    stop?.();
    stop = undefined;
    document.body.innerHTML = '';
  });

  // MutationObserver callbacks are microtasks; one macrotask later they have run.
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

  it('rewrites whole texts and the three attributes, keeping white space', () => {
    document.body.innerHTML = `
      <span id="status"><i></i> Local server</span>
      <p id="mixed">Open Projects now</p>
      <h2 id="count">12 scenes saved</h2>
      <button id="btn" title="Log out" aria-label="Cancel" data-x="Projects">  Copy
      </button>
      <input id="field" placeholder="Your idea" value="Projects">
      <textarea id="area">Projects</textarea>`;
    translateSubtree(document.body);

    expect(document.getElementById('status')!.textContent).toBe(' Локальный сервер');
    expect(document.getElementById('mixed')!.textContent).toBe('Open Projects now');
    expect(document.getElementById('count')!.textContent).toBe('12 сцен сохранено');
    const button = document.getElementById('btn')!;
    expect(button.textContent).toBe('  Копировать\n      ');
    expect(button.getAttribute('title')).toBe('Выйти');
    expect(button.getAttribute('aria-label')).toBe('Отмена');
    expect(button.getAttribute('data-x')).toBe('Projects');
    const field = document.getElementById('field') as HTMLInputElement;
    expect(field.placeholder).toBe('Ваша идея');
    expect(field.value).toBe('Projects');
    expect((document.getElementById('area') as HTMLTextAreaElement).value).toBe('Projects');
  });

  it('leaves texts and attributes inside a translate="no" element as written', () => {
    document.body.innerHTML = `
      <div translate="no"><span>Scenes</span><button title="Log out">Copy</button></div>
      <span id="outside">Scenes</span>`;
    translateSubtree(document.body);
    expect(document.querySelector('[translate] span')!.textContent).toBe('Scenes');
    expect(document.querySelector('[translate] button')!.textContent).toBe('Copy');
    expect(document.querySelector('[translate] button')!.getAttribute('title')).toBe('Log out');
    expect(document.getElementById('outside')!.textContent).toBe('Сцены');
  });

  it('attributes are looked up whole, not trimmed', () => {
    document.body.innerHTML = '<button title=" Log out">x</button>';
    translateSubtree(document.body);
    expect(document.querySelector('button')!.getAttribute('title')).toBe(' Log out');
  });

  it('observes changed texts, added nodes and attributes until stopped', async () => {
    document.body.innerHTML = '<div id="root"><span id="label">Loading…</span></div>';
    stop = observeTranslations(document.body);
    expect(document.getElementById('label')!.textContent).toBe('Загрузка…');

    const root = document.getElementById('root')!;
    const label = document.getElementById('label')!;
    (label.firstChild as Text).data = 'SCENE 03';
    root.append(document.createTextNode(' Projects '));
    const added = document.createElement('section');
    added.innerHTML = '<button title="Log out"><b>Settings</b></button><input placeholder="Subject">';
    root.append(added);
    const typed = document.createElement('input');
    root.append(typed);
    typed.value = 'Projects';
    await settle();

    expect(label.textContent).toBe('СЦЕНА 03');
    expect(root.childNodes[1].textContent).toBe(' Проекты ');
    expect(added.querySelector('button')!.getAttribute('title')).toBe('Выйти');
    expect(added.querySelector('b')!.textContent).toBe('Настройки');
    expect(added.querySelector('input')!.placeholder).toBe('Тема');
    expect(typed.value).toBe('Projects');

    // An attribute changed in place on an element already shown.
    added.querySelector('button')!.setAttribute('title', 'Copied');
    await settle();
    expect(added.querySelector('button')!.getAttribute('title')).toBe('Скопировано');

    stop();
    stop = undefined;
    (label.firstChild as Text).data = 'Projects';
    await settle();
    expect(label.textContent).toBe('Projects');
  });
});
