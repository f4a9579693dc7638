// English-to-Russian lookup applied to the rendered document while the
// interface is Russian: an exact whole-text table first, then a short list of
// counted patterns. Texts found by neither stay English.

/** English text → Russian text, matched exactly and case-sensitively. */
export const RUSSIAN_TEXTS: ReadonlyMap<string, string> = new Map<string, string>([
  ['Projects', 'Проекты'],
  ['Billing', 'Тариф и кредиты'],
  ['Settings', 'Настройки'],
  ['Support', 'Поддержка'],
  ['Profile', 'Профиль'],
  ['Profile & plan', 'Профиль и тариф'],
  ['Open profile', 'Открыть профиль'],
  ['Log out', 'Выйти'],
  ['Supabase connected', 'Supabase подключён'],
  ['PROJECT LIBRARY', 'БИБЛИОТЕКА ПРОЕКТОВ'],
  ['One project = one screenplay with version history.', 'Один проект = один сценарий с историей версий.'],
  ['+ New Project', '+ Новый проект'],
  ['Loading projects…', 'Загрузка проектов…'],
  ['Reading your Quillary projects from Supabase.', 'Загружаем ваши проекты Quillary из Supabase.'],
  ['STARTED FROM IDEA', 'НАЧАТ С ИДЕИ'],
  ['IMPORTED SCREENPLAY', 'ИМПОРТИРОВАННЫЙ СЦЕНАРИЙ'],
  ['No logline yet.', 'Логлайна пока нет.'],
  ['Open project', 'Открыть проект'],
  ['Rename', 'Переименовать'],
  ['Delete', 'Удалить'],
  ['New Project', 'Новый проект'],
  ['Start from idea or import screenplay', 'Начните с идеи или импортируйте сценарий'],
  ['NEW PROJECT', 'НОВЫЙ ПРОЕКТ'],
  ['Create project', 'Создать проект'],
  ['Choose how this screenplay enters Quillary.', 'Выберите, как сценарий попадёт в Quillary.'],
  ['Start from idea', 'Начать с идеи'],
  ['AI writes the first screenplay version.', 'AI напишет первую версию сценария.'],
  ['Uses AI credits', 'Расходует AI-кредиты'],
  ['Import screenplay', 'Импортировать сценарий'],
  ['Bring a ready screenplay into Quillary.', 'Загрузите готовый сценарий в Quillary.'],
  ['0 credits', '0 кредитов'],
  ['Project title', 'Название проекта'],
  ['Your idea', 'Ваша идея'],
  ['Screenplay text', 'Текст сценария'],
  ['Describe the film idea…', 'Опишите идею фильма…'],
  ['Paste the complete screenplay…', 'Вставьте сценарий целиком…'],
  ['Cancel', 'Отмена'],
  ['Writing screenplay…', 'Пишем сценарий…'],
  ['Importing…', 'Импортируем…'],
  ['Create with AI', 'Создать с AI'],
  ['Import screenplay · 0 credits', 'Импортировать сценарий · 0 кредитов'],
  ['PREFERENCES', 'ПАРАМЕТРЫ'],
  [
    'Choose how Quillary speaks and which language new AI projects use by default.',
    'Выберите язык интерфейса Quillary и язык, на котором AI по умолчанию пишет новые проекты.',
  ],
  ['INTERFACE LANGUAGE', 'ЯЗЫК ИНТЕРФЕЙСА'],
  ['App language', 'Язык приложения'],
  [
    'Controls labels and interface copy as localization is expanded.',
    'Меняет язык кнопок, разделов и всего интерфейса приложения.',
  ],
  ['PROJECT LANGUAGE', 'ЯЗЫК ПРОЕКТОВ'],
  ['Default AI language', 'Язык AI по умолчанию'],
  [
    'Used for new screenplay generation and imported screenplay workflows.',
    'Используется при создании новых сценариев и в работе с импортированными сценариями.',
  ],
  ['LOCAL-FIRST MEDIA', 'МЕДИА ОСТАЮТСЯ ЛОКАЛЬНО'],
  ['Your source media stays on your computer', 'Исходные материалы остаются на вашем компьютере'],
  [
    'Quillary stores project structure and AI text data in Supabase. Original production media can stay local to the desktop app.',
    'Quillary хранит структуру проектов и текстовые данные AI в Supabase. Исходные медиафайлы могут оставаться локально в приложении.',
  ],
  ['BILLING & CREDITS', 'ТАРИФ И КРЕДИТЫ'],
  ['Subscription', 'Подписка'],
  ['Choose the production volume that fits your workflow.', 'Выберите объём производства под ваш рабочий процесс.'],
  ['Current plan', 'Текущий тариф'],
  ['AI CREDITS', 'AI-КРЕДИТЫ'],
  ['Status', 'Статус'],
  ['Renews / ends', 'Продление / окончание'],
  ['CREATOR PICK', 'РЕКОМЕНДУЕМ'],
  ['Current', 'Текущий'],
  ['/ month', '/ месяц'],
  ['AI credits', 'AI-кредитов'],
  ['Current free plan', 'Текущий бесплатный тариф'],
  ['Free plan', 'Бесплатный тариф'],
  ['Opening checkout…', 'Открываем оплату…'],
  ['Explore the Quillary workflow.', 'Познакомьтесь с процессом Quillary.'],
  ['For active solo filmmakers and creators.', 'Для активных независимых режиссёров и авторов.'],
  ['For high-volume production workflows.', 'Для больших объёмов производства.'],
  ['10 AI credits', '10 AI-кредитов'],
  ['Core project workflow', 'Основной процесс работы с проектом'],
  ['Text pre-production tools', 'Текстовые инструменты препродакшна'],
  ['300 AI credits / month', '300 AI-кредитов / месяц'],
  ['Full screenplay → shots workflow', 'Полный процесс: сценарий → кадры'],
  ['Local media sorting', 'Сортировка локальных медиа'],
  ['800 AI credits / month', '800 AI-кредитов / месяц'],
  ['Higher production volume', 'Больший объём производства'],
  ['Full Quillary workflow', 'Полный процесс Quillary'],
  ['ACCOUNT', 'АККАУНТ'],
  ['Your Quillary account, plan and support access.', 'Ваш аккаунт Quillary, тариф и доступ к поддержке.'],
  ['QUILLARY MEMBER', 'УЧАСТНИК QUILLARY'],
  ['CURRENT PLAN', 'ТЕКУЩИЙ ТАРИФ'],
  ['Loading…', 'Загрузка…'],
  ['Manage plan', 'Управлять тарифом'],
  ['HELP', 'ПОМОЩЬ'],
  ['Need support?', 'Нужна помощь?'],
  [
    'Open the support screen and prepare a message for the Quillary developers.',
    'Откройте экран поддержки и подготовьте сообщение для разработчиков Quillary.',
  ],
  ['Contact support', 'Написать в поддержку'],
  ['Write to developers', 'Написать разработчикам'],
  [
    'Describe the problem, copy the support message, or open your email app.',
    'Опишите проблему, скопируйте сообщение для поддержки или откройте почтовое приложение.',
  ],
  ['Subject', 'Тема'],
  ['Message', 'Сообщение'],
  [
    'What happened? Which project and screen were you using?',
    'Что произошло? В каком проекте и на каком экране вы работали?',
  ],
  ['Copied', 'Скопировано'],
  ['Copy support message', 'Скопировать сообщение'],
  ['Email support', 'Написать на почту'],
  ['SUPPORT EMAIL', 'ПОЧТА ПОДДЕРЖКИ'],
  [
    'Include the project name, screen, expected result and what you actually saw so the issue is easier to reproduce.',
    'Укажите название проекта, экран, ожидаемый результат и то, что вы увидели на самом деле, — так проблему будет проще воспроизвести.',
  ],
  ['Account', 'Аккаунт'],
  ['Signed in', 'Вход выполнен'],
  ['← All projects', '← Все проекты'],
  ['All projects', 'Все проекты'],
  ['PROJECT', 'ПРОЕКТ'],
  ['Started from idea', 'Начат с идеи'],
  ['Imported screenplay', 'Импортированный сценарий'],
  ['Script', 'Сценарий'],
  ['Style', 'Стиль'],
  ['Scenes', 'Сцены'],
  ['Storyboard', 'Раскадровка'],
  ['Characters', 'Персонажи'],
  ['Locations', 'Локации'],
  ['QUILLARY FLOW', 'ПРОЦЕСС QUILLARY'],
  ['Script → Style → Scenes → Storyboard', 'Сценарий → Стиль → Сцены → Раскадровка'],
  ['PROJECT WORKSPACE', 'РАБОЧЕЕ ПРОСТРАНСТВО ПРОЕКТА'],
  [
    'Generate versions, choose one, then approve it for the whole project.',
    'Создайте варианты, выберите один и утвердите его для всего проекта.',
  ],
  ['Quillary pre-production workspace', 'Рабочее пространство препродакшна Quillary'],
  ['Syncing…', 'Синхронизация…'],
  ['No screenplay', 'Нет сценария'],
  ['Current screenplay · Supabase', 'Текущий сценарий · Supabase'],
  ['No current script found', 'Текущий сценарий не найден'],
  ['Language: RU', 'Язык: RU'],
  ['Language: EN', 'Язык: EN'],
  ['Status: Draft', 'Статус: черновик'],
  ['Status: Approved', 'Статус: утверждён'],
  ['Copy screenplay', 'Скопировать сценарий'],
  ['No scenes yet', 'Сцен пока нет'],
  [
    'Each scene stays compact: number, title and short description. Open only what you need.',
    'Каждая сцена компактна: номер, название и краткое описание. Открывайте только то, что нужно.',
  ],
  ['Analyzing…', 'Анализируем…'],
  ['Generate scenes · 3 credits', 'Создать сцены · 3 кредита'],
  ['Regenerate · 3 credits', 'Пересоздать · 3 кредита'],
  ['No description.', 'Нет описания.'],
  ['Copy scene', 'Скопировать сцену'],
  ['No scene text.', 'Нет текста сцены.'],
  ['Generate scenes first', 'Сначала создайте сцены'],
  [
    'Storyboard contains scenes, shots and one complete generation prompt per shot.',
    'Раскадровка содержит сцены, кадры и один полный промпт генерации на каждый кадр.',
  ],
  ['NO APPROVED STYLE', 'НЕТ УТВЕРЖДЁННОГО СТИЛЯ'],
  ['Prompts currently copy without a project style', 'Сейчас промпты копируются без стиля проекта'],
  [
    'Generate style versions, select one and press Approve style. Only then is it attached to every final prompt.',
    'Создайте варианты стиля, выберите один и нажмите «Утвердить стиль». Только после этого он добавляется в каждый итоговый промпт.',
  ],
  ['Open Style', 'Открыть стиль'],
  ['Directing…', 'Создаём…'],
  ['Generate shots · 3 credits', 'Создать кадры · 3 кредита'],
  ['Regenerate shots · 3 credits', 'Пересоздать кадры · 3 кредита'],
  ['Prompt ready', 'Промпт готов'],
  ['No prompt', 'Нет промпта'],
  [
    'No shots yet. Generate storyboard shots for this scene.',
    'Кадров пока нет. Создайте кадры раскадровки для этой сцены.',
  ],
  ['No characters yet', 'Персонажей пока нет'],
  [
    'Open a character only when you need the reusable prompt.',
    'Открывайте персонажа, только когда нужен его промпт для повторного использования.',
  ],
  ['Extract characters · 4 credits', 'Создать персонажей · 4 кредита'],
  ['Refresh characters', 'Обновить персонажей'],
  ['Copy prompt', 'Скопировать промпт'],
  ['No master prompt.', 'Нет мастер-промпта.'],
  ['No character bible', 'Нет библии персонажей'],
  ['Extract it from the current screenplay.', 'Извлеките её из текущего сценария.'],
  ['No locations yet', 'Локаций пока нет'],
  ['Expand only the location whose prompt you need.', 'Раскрывайте только ту локацию, чей промпт вам нужен.'],
  ['Extract locations · 3 credits', 'Создать локации · 3 кредита'],
  ['Refresh locations', 'Обновить локации'],
  ['No location bible', 'Нет библии локаций'],
  ['Extract locations from the screenplay.', 'Извлеките локации из сценария.'],
  ['PROJECT STYLE', 'СТИЛЬ ПРОЕКТА'],
  ['Generate versions, then approve one', 'Создайте варианты и утвердите один'],
  [
    'New styles are saved as candidates. They do not change storyboard prompts until you select one and press Approve style.',
    'Новые стили сохраняются как кандидаты. Они не меняют промпты раскадровки, пока вы не выберете один и не нажмёте «Утвердить стиль».',
  ],
  ['Describe style', 'Описать стиль'],
  ['Upload reference', 'Загрузить референс'],
  ['Your style idea', 'Ваша идея стиля'],
  [
    'Each generation creates another saved option. Approve only the one you want to use in final prompts.',
    'Каждая генерация создаёт ещё один сохранённый вариант. Утвердите только тот, который нужен в итоговых промптах.',
  ],
  ['Generate style · 2 credits', 'Создать стиль · 2 кредита'],
  ['Directing style…', 'Создаём стиль…'],
  ['Upload visual reference', 'Загрузите визуальный референс'],
  ['JPG, PNG or WEBP · up to 10 MB', 'JPG, PNG или WEBP · до 10 МБ'],
  ['Choose another image', 'Выбрать другое изображение'],
  ['Optional direction', 'Дополнительные указания'],
  [
    'Optional: tell Quillary what to focus on in this style.',
    'Необязательно: подскажите Quillary, на чём сосредоточиться в этом стиле.',
  ],
  ['Detect style · 2 credits', 'Определить стиль · 2 кредита'],
  ['Detecting style…', 'Определяем стиль…'],
  ['STYLE OPTIONS', 'ВАРИАНТЫ СТИЛЯ'],
  [
    'One approved style is attached to every final prompt',
    'Один утверждённый стиль добавляется в каждый итоговый промпт',
  ],
  ['No style is approved yet', 'Стиль ещё не утверждён'],
  [
    'Choose one circle to approve. Check boxes are only for deleting one or many styles.',
    'Выберите кружок, чтобы утвердить стиль. Флажки нужны только для удаления одного или нескольких стилей.',
  ],
  ['Clear selection', 'Снять выделение'],
  ['Select all', 'Выбрать все'],
  ['Cancel style', 'Отменить стиль'],
  ['Approve style', 'Утвердить стиль'],
  ['Cancelling…', 'Отменяем…'],
  ['Approving…', 'Утверждаем…'],
  ['REFERENCE', 'РЕФЕРЕНС'],
  ['TEXT', 'ТЕКСТ'],
  ['APPROVED', 'УТВЕРЖДЁН'],
  ['Copy', 'Копировать'],
  ['No project styles yet', 'Стилей проекта пока нет'],
  [
    'Generate several options, choose the one you like, then approve it for all final storyboard prompts.',
    'Создайте несколько вариантов, выберите понравившийся и утвердите его для всех итоговых промптов раскадровки.',
  ],
  ['FULL GENERATION PROMPT', 'ПОЛНЫЙ ПРОМПТ ГЕНЕРАЦИИ'],
  [
    'Style, timing, frame, video and negative instructions are combined into one prompt.',
    'Стиль, тайминг, кадр, видео и негативные указания объединены в один промпт.',
  ],
  ['Writing…', 'Создаём…'],
  ['Generate prompt · 5 credits', 'Создать промпт · 5 кредитов'],
  ['Regenerate · 5 credits', 'Пересоздать · 5 кредитов'],
  ['No generation prompt yet.', 'Промпта генерации пока нет.'],
  ['Generate one complete prompt for this shot.', 'Создайте один полный промпт для этого кадра.'],
  [
    'Edit the complete Russian prompt, then sync it back to English.',
    'Отредактируйте полный русский промпт, затем синхронизируйте его с английским.',
  ],
  ['Save RU → EN · 1 credit', 'Сохранить RU → EN · 1 кредит'],
  [
    'Translate the entire prompt once instead of translating separate blocks.',
    'Переведите весь промпт за один раз вместо перевода отдельных блоков.',
  ],
  ['Translate full prompt to RU · 1 credit', 'Перевести весь промпт на RU · 1 кредит'],
  ['Translating…', 'Переводим…'],
]);

interface CountedPattern {
  readonly english: RegExp;
  readonly russian: (groups: readonly string[]) => string;
}

// Tried in this order on a table miss; the first whole-text match wins. The
// Russian forms deliberately do not agree with the number. `(.+)` stops at
// line breaks because `.` does not match them.
export const COUNTED_PATTERNS: readonly CountedPattern[] = [
  { english: /^(\d+) scenes saved$/, russian: ([n]) => `${n} сцен сохранено` },
  { english: /^(\d+) scenes$/, russian: ([n]) => `${n} сцен` },
  { english: /^(\d+) shots$/, russian: ([n]) => `${n} кадров` },
  { english: /^(\d+) characters$/, russian: ([n]) => `${n} персонажей` },
  { english: /^(\d+) locations$/, russian: ([n]) => `${n} локаций` },
  { english: /^SCENE (\d+)$/, russian: ([n]) => `СЦЕНА ${n}` },
  { english: /^SHOT (\d+)$/, russian: ([n]) => `КАДР ${n}` },
  { english: /^CHARACTER (\d+)$/, russian: ([n]) => `ПЕРСОНАЖ ${n}` },
  { english: /^LOCATION (\d+)$/, russian: ([n]) => `ЛОКАЦИЯ ${n}` },
  { english: /^Version (\d+)$/, russian: ([n]) => `Версия ${n}` },
  { english: /^Delete \((\d+)\)$/, russian: ([n]) => `Удалить (${n})` },
  { english: /^Style (\d+) · (.+)$/, russian: ([n, name]) => `Стиль ${n} · ${name}` },
  { english: /^of (\d+) remaining$/, russian: ([n]) => `из ${n} осталось` },
  { english: /^(\d+) used this period$/, russian: ([n]) => `${n} использовано за период` },
  { english: /^Upgrade to (.+)$/, russian: ([plan]) => `Перейти на ${plan}` },
  { english: /^Switch to (.+)$/, russian: ([plan]) => `Сменить на ${plan}` },
];

// `\d` in JavaScript is ASCII-only, as a counted number must be.

/** The Russian form of one whole English text, or the text itself. */
export function translateText(text: string): string {
  const direct = RUSSIAN_TEXTS.get(text);
  if (direct !== undefined) return direct;
  for (const pattern of COUNTED_PATTERNS) {
    const match = pattern.english.exec(text);
    if (match) return pattern.russian(match.slice(1));
  }
  return text;
}

/** Attributes whose whole value is looked up as well. */
export const TRANSLATED_ATTRIBUTES = ['placeholder', 'title', 'aria-label'] as const;

// Text inside these is not shown as document text: a textarea's text child is
// its default value (rewriting it would change what the user typed), and
// script/style content is code.
const UNTRANSLATED_PARENTS = new Set(['TEXTAREA', 'SCRIPT', 'STYLE']);

/** Inside an element marked `translate="no"` the texts stay as written. */
function isMarkedUntranslated(element: Element | null): boolean {
  return !!element?.closest('[translate="no"]');
}

function isShownText(node: Text): boolean {
  const parent = node.parentElement;
  if (isMarkedUntranslated(parent)) return false;
  return !parent || !UNTRANSLATED_PARENTS.has(parent.nodeName.toUpperCase());
}

/**
 * Rewrites one text node when its trimmed content is a known text. The white
 * space around the text stays as it was.
 */
export function translateTextNode(node: Text): void {
  if (!isShownText(node)) return;
  const content = node.data;
  const trimmed = content.trim();
  if (trimmed === '') return;
  const russian = translateText(trimmed);
  if (russian === trimmed) return;
  const at = content.indexOf(trimmed);
  node.data = content.slice(0, at) + russian + content.slice(at + trimmed.length);
}

/** Looks up the whole (untrimmed) value of each translated attribute. */
export function translateAttributes(element: Element): void {
  if (isMarkedUntranslated(element)) return;
  for (const name of TRANSLATED_ATTRIBUTES) {
    const value = element.getAttribute(name);
    if (!value) continue;
    const russian = translateText(value);
    if (russian !== value) element.setAttribute(name, russian);
  }
}

const ATTRIBUTE_SELECTOR = TRANSLATED_ATTRIBUTES.map((name) => `[${name}]`).join(',');

/** Translates every text below a node in document order, then the attributes. */
export function translateSubtree(root: Node): void {
  const doc = root.ownerDocument ?? (root as Document);
  const walker = doc.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const texts: Text[] = [];
  if (root.nodeType === Node.TEXT_NODE) texts.push(root as Text);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) texts.push(node as Text);
  for (const text of texts) translateTextNode(text);

  if (root instanceof Element) translateAttributes(root);
  if (root instanceof Element || root instanceof Document || root instanceof DocumentFragment) {
    root.querySelectorAll(ATTRIBUTE_SELECTOR).forEach(translateAttributes);
  }
}

/**
 * Translates the subtree once and then every change below it: changed texts,
 * added nodes, and translated attributes changed in place on elements already
 * shown. MutationObserver callbacks run as microtasks, so each batch is
 * rewritten before the document is next drawn. Our own writes come back as
 * changes too and settle at once, since no Russian text is a key or matches a
 * pattern. Returns the function that stops the observation.
 */
export function observeTranslations(root: Node): () => void {
  translateSubtree(root);
  const Observer = (root.ownerDocument?.defaultView ?? window).MutationObserver;
  const observer = new Observer((records) => {
    for (const record of records) {
      if (record.type === 'characterData') {
        if (record.target.nodeType === Node.TEXT_NODE) translateTextNode(record.target as Text);
      } else if (record.type === 'childList') {
        record.addedNodes.forEach((node) => {
          if (node.nodeType === Node.TEXT_NODE) translateTextNode(node as Text);
          else if (node.nodeType === Node.ELEMENT_NODE) translateSubtree(node);
        });
      } else if (record.type === 'attributes' && record.target instanceof Element) {
        translateAttributes(record.target);
      }
    }
  });
  observer.observe(root, {
    subtree: true,
    childList: true,
    characterData: true,
    attributes: true,
    attributeFilter: [...TRANSLATED_ATTRIBUTES],
  });
  return () => observer.disconnect();
}
