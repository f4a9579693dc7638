// English-to-Russian lookup applied to the rendered document while the
// interface is Russian: an exact whole-text table first, then a short list of
// counted patterns. Texts found by neither stay English. This is the one
// catalog of the interface's texts: views write the English text, and the
// shell's native dialogs and menus read their Russian here too.
import { counted, type CountKey } from './plural';
import type { LanguageCode } from './preferences';

/** The rows of the table, each English text once. */
export const CATALOG: ReadonlyArray<readonly [english: string, russian: string]> = [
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
  // The storage behind the screenplay is no business of the user's.
  ['No current script found', 'Текущий сценарий не найден'],
  ['Language: RU', 'Язык: RU'],
  ['Language: EN', 'Язык: EN'],
  ['Status: Draft', 'Статус: черновик'],
  ['Status: Approved', 'Статус: утверждён'],
  ['Copy screenplay', 'Скопировать сценарий'],
  ['Screenplay saved.', 'Сценарий сохранён.'],
  ['Changes saved.', 'Изменения сохранены.'],
  ['No screenplay yet', 'Сценария ещё нет'],
  [
    'The first screenplay of this project was not written, so it is still a draft. Write it again from the idea, or import a ready screenplay.',
    'Первый сценарий этого проекта не был создан, поэтому проект остался черновиком. Напишите его заново по идее или импортируйте готовый сценарий.',
  ],
  ['Write screenplay from the idea', 'Написать сценарий по идее'],
  ['Or paste a ready screenplay', 'Или вставьте готовый сценарий'],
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
  // Production
  ['Production', 'Производство'],
  ['Production breakdown', 'Разбор для съёмок'],
  ['Breakdown sheets', 'Листы разбивки'],
  ['Breakdown sheet', 'Лист разбивки'],
  ['No breakdown sheets yet', 'Листов разбивки пока нет'],
  [
    'Cast, extras, props, wardrobe, vehicles, effects and sound of every scene, with its length in eighths of a page.',
    'Актёры, массовка, реквизит, костюмы, транспорт, эффекты и звук каждой сцены и её длина в восьмых страницы.',
  ],
  ['Break down · 2 credits', 'Разобрать · 2 кредита'],
  ['Rebuild · 2 credits', 'Пересобрать · 2 кредита'],
  ['Breaking down…', 'Разбираем…'],
  ['Breakdown sheets synced.', 'Листы разбивки обновлены.'],
  ['Break the screenplay into scenes first.', 'Сначала разбейте сценарий на сцены.'],
  ['Print sheets', 'Печать листов'],
  ['Cast', 'Актёры'],
  ['Background', 'Массовка'],
  ['Props', 'Реквизит'],
  ['Wardrobe', 'Костюмы'],
  ['Make-up and hair', 'Грим и причёски'],
  ['Vehicles', 'Транспорт'],
  ['Animals', 'Животные'],
  ['Special effects', 'Спецэффекты'],
  ['Stunts', 'Трюки'],
  ['Sound', 'Звук'],
  ['Set dressing', 'Обстановка'],
  ['New element', 'Новый элемент'],
  ['Category', 'Категория'],
  ['Add', 'Добавить'],
  ['Move to category', 'Перенести в категорию'],
  ['Remove element', 'Убрать элемент'],
  ['Pages', 'Страниц'],
  ['Location', 'Место'],
  ['INT/EXT', 'ИНТ/НАТ'],
  ['Day/Night', 'День/ночь'],
  ['INT', 'ИНТ'],
  ['EXT', 'НАТ'],
  ['DAY', 'ДЕНЬ'],
  ['NIGHT', 'НОЧЬ'],
  ['DAWN', 'РАССВЕТ'],
  ['DUSK', 'СУМЕРКИ'],
  ['Stripboard', 'Монтажный план'],
  ['Pages per day', 'Страниц в день'],
  ['Group by location', 'Сгруппировать по объектам'],
  ['Shooting days', 'Съёмочных дней'],
  ['Shooting day', 'Съёмочный день'],
  ['Shooting schedule', 'План съёмок'],
  [
    'Drag a strip by its handle, or press Alt with the arrow keys to move it.',
    'Перетащите полосу за ручку или двигайте её клавишами со стрелками, удерживая Alt.',
  ],
  ['Day break before', 'Новый день с этой сцены'],
  ['End of day', 'Конец дня'],
  ['Day out of days', 'Занятость актёров по дням'],
  ['Work', 'Работа'],
  ['Hold', 'Ожидание'],
  ['Print schedule', 'Печать плана'],
  ['Eighths', 'Восьмые'],
  ['XLSX spreadsheet', 'Таблица XLSX'],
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
  ['Batch work', 'Пакетная работа'],
  [
    'Only where shots or prompts are missing: nothing finished is replaced.',
    'Только там, где кадров или промптов ещё нет: готовое не пересоздаётся.',
  ],
  ['Generate shots for all scenes', 'Кадры для всех сцен'],
  ['Every scene has shots', 'У всех сцен есть кадры'],
  ['Generate prompts for all shots of the project', 'Промпты для всех кадров проекта'],
  ['Every shot has a prompt', 'У всех кадров есть промпты'],
  ['Generate prompts for all shots of the scene', 'Промпты для всех кадров сцены'],
  ['Every shot of the scene has a prompt', 'У всех кадров сцены есть промпты'],
  ['Generating…', 'Создаём…'],
  ['Stop', 'Стоп'],
  ['Stopping…', 'Останавливаем…'],
  ['Scene shots', 'Кадры сцен'],
  ['Shot prompts', 'Промпты кадров'],
  ['Prompt ready', 'Промпт готов'],
  ['No prompt', 'Нет промпта'],
  [
    'No shots yet. Generate storyboard shots for this scene.',
    'Кадров пока нет. Создайте кадры раскадровки для этой сцены.',
  ],
  // Frames
  ['Frames for every shot, ready to print', 'Кадры всех планов, готовые к печати'],
  ['Printable storyboard', 'Раскадровка для печати'],
  ['Generate frame · 4 credits', 'Создать кадр · 4 кредита'],
  ['Drawing…', 'Рисуем…'],
  ['Write the prompt first: the picture is drawn from it.', 'Сначала создайте промпт: картинка рисуется по нему.'],
  ['Picture versions', 'Версии картинки'],
  ['Approve picture', 'Утвердить картинку'],
  ['Approved picture', 'Картинка утверждена'],
  ['Frame picture made.', 'Картинка кадра готова.'],
  ['Picture approved.', 'Картинка утверждена.'],
  [
    'No image service is configured, so the sketch stays. Nothing was charged.',
    'Сервис изображений не настроен, поэтому остаётся эскиз. Кредиты не списаны.',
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
  // The toolbar's connection status.
  ['Local server', 'Локальный сервер'],
  ['checking…', 'проверяем…'],
  ['connected', 'подключено'],
  ['not answering', 'не отвечает'],
  ['Current screenplay', 'Текущий сценарий'],
  ['Reading your Quillary projects.', 'Загружаем ваши проекты Quillary.'],
  // Sign-in.
  ['Idea / Script', 'Идея / сценарий'],
  ['Shots', 'Кадры'],
  ['Prompts', 'Промпты'],
  ['Account created. Confirm your email, then sign in here.', 'Аккаунт создан. Подтвердите почту и войдите здесь.'],
  ['Hide password', 'Скрыть пароль'],
  ['Show password', 'Показать пароль'],
  ['AI PRE-PRODUCTION DESKTOP', 'AI-ПРЕПРОДАКШН НА ВАШЕМ КОМПЬЮТЕРЕ'],
  ['Structure the film before you generate the film.', 'Выстройте фильм, прежде чем его генерировать.'],
  [
    'Screenplay, scenes, storyboard, characters, locations and production prompts — one project workspace.',
    'Сценарий, сцены, раскадровка, персонажи, локации и промпты для производства — в одном рабочем пространстве.',
  ],
  ['QUILLARY ACCOUNT', 'АККАУНТ QUILLARY'],
  ['Welcome back', 'С возвращением'],
  ['Create your account', 'Создайте аккаунт'],
  ['Open your production workspace.', 'Откройте своё рабочее пространство.'],
  ['Start with 10 free AI credits.', 'Начните с 10 бесплатных AI-кредитов.'],
  ['Email', 'Почта'],
  ['Password', 'Пароль'],
  ['Please wait…', 'Подождите…'],
  ['Sign in', 'Войти'],
  ['Create account', 'Создать аккаунт'],
  ['New to Quillary? Create account', 'Впервые в Quillary? Создайте аккаунт'],
  ['Already have an account? Sign in', 'Уже есть аккаунт? Войдите'],
  [
    'By creating an account, you agree to the Terms of Use and acknowledge the Privacy Policy.',
    'Создавая аккаунт, вы принимаете Условия использования и подтверждаете, что ознакомились с Политикой конфиденциальности.',
  ],
  ['Invalid login credentials', 'Неверная почта или пароль'],
  ['Email not confirmed', 'Почта не подтверждена'],
  ['User already registered', 'Такой пользователь уже зарегистрирован'],
  ['Password should be at least 6 characters.', 'Пароль должен быть не короче 6 символов.'],
  ['Admin', 'Админ'],
  // Updates.
  ['QUILLARY UPDATE', 'ОБНОВЛЕНИЕ QUILLARY'],
  ['The update file failed its security check.', 'Файл обновления не прошёл проверку безопасности.'],
  [
    'Could not download the update. Check your connection and try again.',
    'Не удалось скачать обновление. Проверьте подключение и попробуйте ещё раз.',
  ],
  [
    'The update downloaded, but the installer could not be launched.',
    'Обновление скачано, но установщик не запустился.',
  ],
  [
    'Could not install the update. Please try again later.',
    'Не удалось установить обновление. Попробуйте ещё раз позже.',
  ],
  [
    'The DMG is open. Drag the new Quillary into Applications over the old version.',
    'Образ DMG открыт. Перетащите новую Quillary в «Программы» поверх старой версии.',
  ],
  [
    'The update package is open. Install it, then restart Quillary.',
    'Пакет обновления открыт. Установите его и перезапустите Quillary.',
  ],
  [
    'Quillary will download the installer, verify it, and launch the update.',
    'Quillary скачает установщик, проверит файл и запустит обновление.',
  ],
  [
    'Quillary will download, verify and open the update package.',
    'Quillary скачает, проверит и откроет пакет обновления.',
  ],
  ['Quillary will download and open the new DMG.', 'Quillary скачает и откроет новый образ DMG.'],
  ['Dismiss update', 'Скрыть обновление'],
  [
    'Install the new version to get the latest features and fixes.',
    'Установите новую версию, чтобы получить последние функции и исправления.',
  ],
  ['Downloading update…', 'Скачиваем обновление…'],
  ['Update now', 'Обновить сейчас'],
  [
    'Could not load this view. Restart Quillary to try again.',
    'Не удалось загрузить раздел. Перезапустите Quillary и попробуйте снова.',
  ],
  // Library and new project.
  ['Could not load projects', 'Не удалось загрузить проекты'],
  ['Rename failed', 'Не удалось переименовать'],
  ['Delete failed', 'Не удалось удалить'],
  ['Project creation failed', 'Не удалось создать проект'],
  ['Replace the text in the field with the screenplay from the file?', 'Заменить текст в поле сценарием из файла?'],
  ['Set a runtime greater than 0 seconds.', 'Укажите хронометраж больше 0 секунд.'],
  ['Set a duration greater than 0 seconds', 'Укажите длительность больше 0 секунд'],
  ['Target runtime', 'Хронометраж'],
  [
    'Quillary will scale the generated screenplay length and pacing.',
    'Quillary подстроит длину и темп создаваемого сценария.',
  ],
  [
    'Your screenplay is not rewritten. Runtime guides scenes and shots later.',
    'Сценарий не переписывается. Хронометраж используется дальше для сцен и кадров.',
  ],
  ['Auto', 'Авто'],
  ['Set', 'Указать'],
  ['Hour', 'Час'],
  ['Minute', 'Минута'],
  ['Second', 'Секунда'],
  [
    'Check the total: for 5 minutes enter 00 : 05 : 00, not 05 : 00 : 00.',
    'Проверьте итог: например, для 5 минут вводите 00 : 05 : 00, а не 05 : 00 : 00.',
  ],
  ['Choose a .fountain, .fdx, .pdf or .txt file.', 'Выберите файл .fountain, .fdx, .pdf или .txt.'],
  ['The file is empty.', 'Файл пуст.'],
  ['The file could not be read.', 'Файл не удалось прочитать.'],
  [
    'No scene headings or character cues found: this does not look like a screenplay.',
    'В файле нет ни заголовков сцен, ни реплик — это не похоже на сценарий.',
  ],
  ['The Final Draft file is damaged: its XML cannot be read.', 'Файл Final Draft повреждён: его XML не читается.'],
  [
    'The PDF is password-protected. Remove the password and choose it again.',
    'PDF защищён паролем. Снимите защиту и выберите файл снова.',
  ],
  ['The PDF is damaged and cannot be opened.', 'PDF повреждён и не открывается.'],
  ['The PDF holds no text (perhaps it is a scan).', 'В PDF нет текста (возможно, это скан).'],
  ['The PDF reader could not be loaded.', 'Не удалось загрузить модуль чтения PDF.'],
  ['Reading file…', 'Чтение файла…'],
  ['Choose file…', 'Выбрать файл…'],
  ['Project language', 'Язык проекта'],
  ['Detected from the text', 'Определён по тексту'],
  ['Language of scenes, shots and prompts', 'Язык сцен, кадров и промптов'],
  ['Russian', 'Русский'],
  ['English', 'Английский'],
  ['Open Billing →', 'Открыть оплату и кредиты →'],
  // A project's status, as the library shows it.
  ['preproduction', 'препродакшн'],
  ['draft', 'черновик'],
  // Workspace.
  ['Draft', 'Черновик'],
  ['Approved', 'Утверждён'],
  ['Edit screenplay', 'Редактировать сценарий'],
  ['Edit scene', 'Редактировать сцену'],
  ['Edit prompt', 'Редактировать промпт'],
  ['Save prompt', 'Сохранить промпт'],
  ['Saving…', 'Сохраняем…'],
  ['Deleting…', 'Удаляем…'],
  ['No scenes', 'Нет сцен'],
  ['Scenes synced.', 'Сцены синхронизированы.'],
  ['Storyboard synced.', 'Раскадровка синхронизирована.'],
  ['Shot prompt synced.', 'Промпт кадра синхронизирован.'],
  ['Full Russian prompt created.', 'Полный русский промпт создан.'],
  ['Characters synced.', 'Персонажи синхронизированы.'],
  ['Locations synced.', 'Локации синхронизированы.'],
  ['Character prompt saved.', 'Промпт персонажа сохранён.'],
  ['Location prompt saved.', 'Промпт локации сохранён.'],
  ['Style deleted.', 'Стиль удалён.'],
  [
    'For example: a dark realistic thriller, cold colours, hard contrast, film grain…',
    'Например: мрачный реалистичный триллер, холодные цвета, жёсткий контраст, плёночное зерно…',
  ],
  ['New style candidate generated.', 'Новый вариант стиля создан.'],
  ['New style candidate detected.', 'Новый вариант стиля определён.'],
  ['Style approved for the whole project.', 'Стиль утверждён для всего проекта.'],
  ['Approved style removed from the project prompts.', 'Утверждённый стиль убран из промптов проекта.'],
  ['Delete this style? This cannot be undone.', 'Удалить этот стиль? Это нельзя отменить.'],
  ['Choose this style for approval', 'Выбрать этот стиль для утверждения'],
  ['Select for deletion', 'Отметить для удаления'],
  ['Project style', 'Стиль проекта'],
  [
    'Generate several options, choose one, then approve it. The approved style is inserted automatically into shot, character and location prompts.',
    'Создайте несколько вариантов, выберите один и утвердите его. Утверждённый стиль автоматически добавляется в промпты кадров, персонажей и локаций.',
  ],
  [
    'Generate style versions, select one and press Approve style. It is then inserted automatically into shot, character and location prompts.',
    'Создайте варианты стиля, выберите один и нажмите «Утвердить стиль». После этого он автоматически добавляется в промпты кадров, персонажей и локаций.',
  ],
  [
    'Location, characters, action, camera, approved style and negative instructions follow the Quillary shot template.',
    'Локация, персонажи, действие, камера, утверждённый стиль и негативные указания собраны по шаблону кадра Quillary.',
  ],
  [
    'Style is always filled automatically from the approved Style tab.',
    'Стиль всегда подставляется автоматически из утверждённого стиля на вкладке «Стиль».',
  ],
  ['Could not copy to clipboard.', 'Не удалось скопировать в буфер обмена.'],
  ['Not enough AI credits.', 'Недостаточно AI-кредитов.'],
  ['Current screenplay not found.', 'Текущий сценарий не найден.'],
  ['The server did not answer. Try again.', 'Сервер не ответил. Попробуйте ещё раз.'],
  // The paid steps, as failure lines name them.
  ['Writing the screenplay', 'Сценарий по идее'],
  ['Screenplay import', 'Импорт сценария'],
  ['Shots of the scene', 'Кадры сцены'],
  ['Shot prompt', 'Промпт кадра'],
  ['Style generation', 'Создание стиля'],
  [
    'AI generation failed. Reserved credits were refunded.',
    'Генерация AI не удалась. Зарезервированные кредиты возвращены.',
  ],
  [
    'Could not generate the project style. Reserved credits were refunded.',
    'Не удалось создать стиль проекта. Зарезервированные кредиты возвращены.',
  ],
  ['Could not delete the selected styles.', 'Не удалось удалить выбранные стили.'],
  ['Could not approve this style.', 'Не удалось утвердить этот стиль.'],
  ['This style no longer exists.', 'Этого стиля больше нет.'],
  ['Choose a reference image first.', 'Сначала выберите изображение-референс.'],
  ['Use a JPG, PNG or WEBP image.', 'Используйте изображение JPG, PNG или WEBP.'],
  ['Reference image must be 10 MB or smaller.', 'Референс должен быть не больше 10 МБ.'],
  [
    'Could not translate the full prompt. Reserved credit was refunded.',
    'Не удалось перевести полный промпт. Зарезервированный кредит возвращён.',
  ],
  [
    'The approved project style changed. Refresh and try again.',
    'Утверждённый стиль проекта изменился. Обновите и попробуйте снова.',
  ],
  ['Could not save the character prompt.', 'Не удалось сохранить промпт персонажа.'],
  ['Could not save the location prompt.', 'Не удалось сохранить промпт локации.'],
  ['Export', 'Экспорт'],
  ['shot list', 'список кадров'],
  ['storyboard', 'раскадровка'],
  ['bibles', 'библии'],
  ['Export the shot list', 'Экспорт списка кадров'],
  ['CSV table', 'Таблица CSV'],
  ['Printable document', 'Документ для печати'],
  ['Characters and locations with their prompts', 'Персонажи и локации с промптами'],
  ['Character and location bibles', 'Библии персонажей и локаций'],
  ['No characters yet.', 'Персонажей пока нет.'],
  ['No locations yet.', 'Локаций пока нет.'],
  ['Shot list', 'Список кадров'],
  ['No shots yet.', 'Кадров пока нет.'],
  ['Scene', 'Сцена'],
  ['Scene title', 'Название сцены'],
  ['Shot', 'Кадр'],
  ['Size', 'Крупность'],
  ['Angle', 'Ракурс'],
  ['Movement', 'Движение камеры'],
  ['Duration, s', 'Длительность, с'],
  ['Time range', 'Таймкод'],
  ['Description', 'Описание'],
  ['Prompt', 'Промпт'],
  // Project editor.
  ['PROJECT EDITOR', 'РЕДАКТОР ПРОЕКТА'],
  ['Close', 'Закрыть'],
  ['Screenplay', 'Сценарий'],
  ['No screenplay found', 'Сценарий не найден'],
  [
    'Saving creates a new version. Older versions remain in the database.',
    'При сохранении создаётся новая версия. Старые версии сохраняются.',
  ],
  [
    'Scenes are always rebuilt. Shots and prompts are regenerated only where they already existed before.',
    'Сцены пересобираются всегда. Кадры и промпты пересоздаются только там, где они уже были созданы раньше.',
  ],
  ['Save & sync', 'Сохранить и синхронизировать'],
  [
    'Editing scene text also updates the matching text in the current screenplay when found.',
    'Правка текста сцены также обновляет соответствующий фрагмент текущего сценария, если он найден.',
  ],
  ['Title', 'Название'],
  ['Synopsis', 'Краткое описание'],
  ['Scene text', 'Текст сцены'],
  [
    'After saving, the existing storyboard will automatically adapt to the edited scene.',
    'После сохранения уже существующая раскадровка автоматически подстроится под новую сцену.',
  ],
  [
    'No shots exist yet — Quillary will save the scene without unnecessary AI usage.',
    'Кадров ещё нет — Quillary сохранит сцену без лишних AI-расходов.',
  ],
  ['Save scene', 'Сохранить сцену'],
  ['Generate scenes from the screenplay first.', 'Сначала создайте сцены из сценария.'],
  ['Choose a scene on the left.', 'Выберите сцену слева.'],
  ['There are no changes to save.', 'Нет изменений для сохранения.'],
  ['Scene text cannot be empty.', 'Текст сцены не может быть пустым.'],
  [
    'Save scene changes? No shots exist yet, so no AI credits will be used.',
    'Сохранить изменения сцены? Кадров ещё нет, поэтому AI-кредиты не расходуются.',
  ],
  ['Saving a new screenplay version…', 'Сохраняем новую версию сценария…'],
  ['Updating scenes from the new screenplay…', 'Обновляем сцены из нового сценария…'],
  ['Saving scene…', 'Сохраняем сцену…'],
  ['Rebuilding shots for the edited scene…', 'Перестраиваем кадры под изменённую сцену…'],
  ['Done. Refreshing project…', 'Готово. Обновляем проект…'],
  [
    'The screenplay was saved, but automatic sync stopped. You can retry after checking credits.',
    'Сценарий сохранён, но автоматическая синхронизация остановилась. Проверьте кредиты и повторите.',
  ],
  [
    'Changes may be partially saved or sync stopped. Check credits and retry.',
    'Изменения могли сохраниться не полностью или синхронизация остановилась. Проверьте кредиты и повторите.',
  ],
  ['Unknown error', 'Неизвестная ошибка'],
  // Billing.
  ['Could not load billing', 'Не удалось загрузить данные о тарифе'],
  ['Checkout failed', 'Не удалось открыть оплату'],
  ['CREDIT COSTS', 'СТОИМОСТЬ ДЕЙСТВИЙ'],
  ['What credits are spent on', 'На что расходуются кредиты'],
  ['Current cost of the main AI actions in Quillary.', 'Текущая стоимость основных AI-действий в Quillary.'],
  [
    'Cached operations can cost 0 credits. If an AI request fails after credits were reserved, Quillary automatically returns them.',
    'Кэшированные операции могут стоить 0 кредитов. Если AI-запрос завершился ошибкой после резервирования кредитов, Quillary автоматически возвращает их.',
  ],
  ['CREDIT MOVEMENT', 'ДВИЖЕНИЕ КРЕДИТОВ'],
  ['Usage summary', 'Сводка'],
  ['Spent in history', 'Списано в истории'],
  ['Returned', 'Возвращено'],
  [
    'Every successful AI action is recorded as an expense. Automatic refunds are recorded separately when a failed request returns credits.',
    'Каждое успешное AI-действие записывается как расход. Автоматические возвраты отображаются отдельно, когда при ошибке кредиты возвращаются на баланс.',
  ],
  ['CREDIT HISTORY', 'ИСТОРИЯ КРЕДИТОВ'],
  ['Expenses and refunds', 'Расходы и возвраты'],
  ['Where your credits went and when credits were returned.', 'Куда ушли кредиты и когда они были возвращены.'],
  ['Loading credit history…', 'Загрузка истории кредитов…'],
  ['No credit movements yet.', 'Движений кредитов пока нет.'],
  ['Automatic refund after failed AI request', 'Автоматический возврат после неудачного AI-запроса'],
  ['Quillary AI action', 'AI-действие Quillary'],
  ['Character & location consistency', 'Согласованность персонажей и локаций'],
  ['Screenplay from idea', 'Сценарий из идеи'],
  ['Scene breakdown', 'Разбор на сцены'],
  ['Storyboard for one scene', 'Раскадровка одной сцены'],
  ['Character extraction', 'Извлечение персонажей'],
  ['Location extraction', 'Извлечение локаций'],
  ['Shot generation prompt', 'Промпт генерации кадра'],
  ['Prompt translation', 'Перевод промпта'],
  ['Frame picture', 'Кадр от сервиса изображений'],
  [
    'The image service made no picture; the sketch stays and the credits were returned.',
    'Сервис изображений не создал картинку; набросок остался, кредиты возвращены.',
  ],
  [
    'Two pictures are already being drawn; try again when one is done.',
    'Уже рисуются две картинки; попробуйте снова, когда одна будет готова.',
  ],
  [
    'This shot or entry no longer exists. Refresh and try again.',
    'Этого кадра или записи больше нет. Обновите страницу и попробуйте снова.',
  ],
  ['Screenplay generation', 'Генерация сценария'],
  ['Storyboard shots', 'Кадры раскадровки'],
  ['Project style generation', 'Генерация стиля проекта'],
  ['Media sorting', 'Сортировка медиа'],
  ['Prompt edit and translation', 'Правка и перевод промпта'],
  ['Automatic refund', 'Автоматический возврат'],
  ['Plan', 'Тариф'],
  ['Free', 'Бесплатный'],
  ['active', 'активна'],
  ['trialing', 'пробный период'],
  ['canceled', 'отменена'],
  ['past_due', 'просрочена'],
  ['free', 'бесплатный'],
  ['Quillary user', 'Пользователь Quillary'],
  ['Could not load account', 'Не удалось загрузить аккаунт'],
  ['FREE', 'БЕСПЛАТНЫЙ'],
  ['SUPPORT', 'ПОДДЕРЖКА'],
  // Settings.
  ['LEGAL', 'ДОКУМЕНТЫ'],
  ['Dark', 'Тёмная'],
  ['Light', 'Светлая'],
  ['THEME', 'ТЕМА'],
  ['App theme', 'Тема приложения'],
  ['Quillary documents', 'Документы Quillary'],
  ['Privacy Policy', 'Политика конфиденциальности'],
  ['Terms of Use', 'Условия использования'],
  // Administration.
  ['QUILLARY ADMIN', 'АДМИНИСТРИРОВАНИЕ QUILLARY'],
  ['Users & purchases', 'Пользователи и покупки'],
  ['Refreshing…', 'Обновляем…'],
  ['Refresh', 'Обновить'],
  ['User totals', 'Итоги по пользователям'],
  ['Total users', 'Всего пользователей'],
  ['REGISTERED USERS', 'ЗАРЕГИСТРИРОВАННЫЕ ПОЛЬЗОВАТЕЛИ'],
  ['Accounts', 'Аккаунты'],
  ['Loading users…', 'Загрузка пользователей…'],
  ['Purchase', 'Покупка'],
  ['Registered', 'Создан'],
  ['No email', 'Нет почты'],
  ['Purchased', 'Куплен'],
  ['No users found.', 'Пользователи не найдены.'],
  ['Could not load admin data', 'Не удалось загрузить данные администрирования'],
  // The shell's native dialogs and menus.
  ['OK', 'ОК'],
  ['_File', '_Файл'],
  ['_Close Window', '_Закрыть окно'],
  ['_Quit', '_Выйти'],
  ['_Edit', '_Правка'],
  ['_Undo', '_Отменить'],
  ['_Redo', '_Повторить'],
  ['Cu_t', '_Вырезать'],
  ['_Copy', '_Копировать'],
  ['_Paste', 'Вст_авить'],
  ['Select _All', 'Выделить _всё'],
  ['_View', '_Вид'],
  ['_Full Screen', '_Во весь экран'],
  ['_Window', '_Окно'],
  ['_Minimize', '_Свернуть'],
  ['_Help', '_Справка'],
  ['_About', '_О программе'],
  ['_Save', '_Сохранить'],
  ['_Cancel', '_Отмена'],
  ['_OK', '_ОК'],
  ['_New project', '_Новый проект'],
  ['_Import screenplay…', '_Импортировать сценарий…'],
  ['_Export', '_Экспорт'],
  ['_Settings', '_Настройки'],
];

/** English text → Russian text, matched exactly and case-sensitively. */
export const RUSSIAN_TEXTS: ReadonlyMap<string, string> = new Map<string, string>(CATALOG);

interface CountedPattern {
  readonly english: RegExp;
  /** The Russian text, or undefined when the match is no known text after all. */
  readonly russian: (groups: readonly string[]) => string | undefined;
}

const count =
  (key: CountKey) =>
  ([n]: readonly string[]): string =>
    counted('ru', Number(n), key);

const RUNTIME_UNITS: Readonly<Record<string, string>> = { hr: 'ч', min: 'мин', sec: 'сек' };

/** A text built around a known text (a step, a kind of work): undefined when that text is unknown. */
function known(english: string, build: (russian: string) => string): string | undefined {
  const russian = RUSSIAN_TEXTS.get(english);
  return russian === undefined ? undefined : build(russian);
}

/** A count after "до" or "для": the genitive singular for one ("21 кадра"), the genitive plural else. */
function genitive(n: string, one: string, other: string): string {
  return `${n} ${new Intl.PluralRules('ru').select(Number(n)) === 'one' ? one : other}`;
}

/** One entry of a batch's failure list: "Scene 3 · shot 2: <message>", or "and 4 more". */
function failedItem(item: string): string {
  const more = /^and (\d+) more(\.?)$/.exec(item);
  if (more) return `и ещё ${more[1]}${more[2]}`;
  const failure = /^Scene (\d+)(?: · shot (\d+))?: (.+)$/.exec(item);
  if (!failure) return item;
  const [, scene, shot, message] = failure;
  return `Сцена ${scene}${shot ? ` · кадр ${shot}` : ''}: ${translateText(message)}`;
}

// Tried in this order on a table miss; the first whole-text match wins.
// Counted phrases take the Russian plural form that goes with their number;
// the English side accepts the singular too. `(.+)` stops at line breaks
// because `.` does not match them.
export const COUNTED_PATTERNS: readonly CountedPattern[] = [
  { english: /^(\d+) scenes? saved$/, russian: count('scenesSaved') },
  { english: /^(\d+) scenes?$/, russian: count('scenes') },
  { english: /^(\d+) shots?$/, russian: count('shots') },
  { english: /^(\d+) characters?$/, russian: count('characters') },
  { english: /^(\d+) locations?$/, russian: count('locations') },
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
  { english: /^(\d+) prompts?$/, russian: count('prompts') },
  { english: /^(\d+) lines?$/, russian: count('lines') },
  { english: /^(\d+) credits?$/, russian: count('credits') },
  { english: /^(\d+) AI credits?$/, russian: count('aiCredits') },
  { english: /^≈ (\d+) credits?$/, russian: ([n]) => `≈ ${counted('ru', Number(n), 'credits')}` },
  { english: /^of (\d+) AI credits? remaining$/, russian: count('aiCreditsRemaining') },
  { english: /^Last (\d+) movements?$/, russian: count('movements') },
  { english: /^(\d+) projects?$/, russian: count('projects') },
  { english: /^(\d+) users?$/, russian: count('users') },
  { english: /^(\d+) paying$/, russian: ([n]) => `платящих: ${n}` },
  { english: /^(\d+) chars$/, russian: ([n]) => `${n} зн.` },
  { english: /^Scene (\d+)$/, russian: ([n]) => `Сцена ${n}` },
  { english: /^Version (.+) is available$/, russian: ([version]) => `Доступна версия ${version}` },
  {
    english: /^Scene (\d+): rebuilding shots (\d+)\/(\d+)$/,
    russian: ([scene, n, total]) => `Сцена ${scene}: перестраиваем кадры ${n}/${total}`,
  },
  {
    english: /^Scene (\d+): updating prompt (\d+)\/(\d+)$/,
    russian: ([scene, n, total]) => `Сцена ${scene}: обновляем промпт ${n}/${total}`,
  },
  {
    english: /^The file is over (\d+) MB, too large for a screenplay\.$/,
    russian: ([n]) => `Файл больше ${n} МБ — для сценария это слишком много.`,
  },
  {
    english: /^or drop a \.fountain, \.fdx, \.pdf or \.txt file here, up to (\d+) MB$/,
    russian: ([n]) => `или перетащите сюда .fountain, .fdx, .pdf или .txt до ${n} МБ`,
  },
  {
    english: /^Text from “(.+)”: check it before importing\.$/,
    russian: ([name]) => `Текст из «${name}» — проверьте его перед импортом.`,
  },
  {
    english: /^Shot (\d+) (EN|RU) prompt copied to clipboard\.$/,
    russian: ([n, language]) => `Промпт кадра ${n} (${language}) скопирован в буфер обмена.`,
  },
  { english: /^Scene (\d+) copied to clipboard\.$/, russian: ([n]) => `Сцена ${n} скопирована в буфер обмена.` },
  { english: /^Screenplay copied to clipboard\.$/, russian: () => 'Сценарий скопирован в буфер обмена.' },
  { english: /^Project style copied to clipboard\.$/, russian: () => 'Стиль проекта скопирован в буфер обмена.' },
  {
    english: /^(.+) prompt copied to clipboard\.$/,
    russian: ([name]) => `Промпт «${name}» скопирован в буфер обмена.`,
  },
  {
    english: /^Delete “(.+)”\? This deletes its project data too\.$/,
    russian: ([title]) => `Удалить «${title}»? Данные проекта тоже будут удалены.`,
  },
  {
    english: /^Delete (\d+) styles\? This cannot be undone\.$/,
    russian: ([n]) => `Удалить ${counted('ru', Number(n), 'styles')}? Это нельзя отменить.`,
  },
  {
    english:
      /^Save a new screenplay version and automatically update already-generated scenes, shots and prompts\? Estimated cost: (\d+) AI credits\. Actual cost depends on the regenerated shot count\.$/,
    russian: ([n]) =>
      `Сохранить новую версию сценария и автоматически обновить уже созданные сцены, кадры и промпты? Примерный расход: ${counted('ru', Number(n), 'aiCredits')}. Фактический расход зависит от нового количества кадров.`,
  },
  {
    english:
      /^Save scene changes\? Existing shots will be rebuilt( and prompts regenerated)?\. Estimated cost: (\d+) AI credits\.$/,
    russian: ([prompts, n]) =>
      `Сохранить изменения сцены? Уже созданные кадры будут перестроены${prompts ? ', а промпты — пересозданы' : ''}. Примерный расход: ${counted('ru', Number(n), 'aiCredits')}.`,
  },
  {
    english: /^Total: (\d+ (?:hr|min|sec)(?: \d+ (?:hr|min|sec))*)$/,
    russian: ([parts]) => `Итого: ${parts.replace(/hr|min|sec/g, (unit) => RUNTIME_UNITS[unit])}`,
  },
  {
    english: /^Not enough credits: (.+) costs (\d+) credits?, your balance is (\d+)\.$/,
    russian: ([step, cost, balance]) =>
      known(step, (name) => `Недостаточно кредитов: «${name}» стоит ${cost} кр., на балансе ${balance}.`),
  },
  {
    english: /^(.+) failed\. Nothing was charged: the reserved credits were returned\.$/,
    russian: ([step]) => known(step, (name) => `Шаг «${name}» не удался. Кредиты не списаны: резерв возвращён.`),
  },
  {
    english: /^(.+) failed: the server did not answer\. Nothing was charged\.$/,
    russian: ([step]) => known(step, (name) => `Шаг «${name}» не выполнен: сервер не ответил. Кредиты не списаны.`),
  },
  {
    english:
      /^Regenerate scenes for 3 credits\? Scenes whose heading and text stay the same keep their shots and prompts\. The shots and prompts of changed or removed scenes will be replaced: up to (\d+) shots? and (\d+) prompts?\.$/,
    russian: ([shots, prompts]) =>
      `Пересоздать сцены за 3 кредита? Сцены с прежним заголовком и текстом сохранят свои кадры и промпты. Кадры и промпты изменённых и исчезнувших сцен будут заменены: до ${genitive(shots, 'кадра', 'кадров')} и ${genitive(prompts, 'промпта', 'промптов')}.`,
  },
  {
    english: /^Scenes synced: (\d+) of (\d+) kept unchanged with their shots and prompts\.$/,
    russian: ([kept, scenes]) =>
      `Сцены обновлены: ${kept} из ${scenes} остались прежними вместе с кадрами и промптами.`,
  },
  {
    english:
      /^Generate (shots|prompts) for (\d+) (?:scenes?|shots?)\? Estimated cost: (\d+) credits? \((\d+) per (?:scene|shot)\)\. You can stop at any time; only finished ones are charged\.$/,
    russian: ([kind, n, total, each]) =>
      `Создать ${kind === 'shots' ? `кадры для ${genitive(n, 'сцены', 'сцен')}` : `промпты для ${genitive(n, 'кадра', 'кадров')}`}? Примерный расход: ${counted('ru', Number(total), 'credits')} (${each} за каждый). Остановить можно в любой момент — списываются только готовые.`,
  },
  {
    english: /^(.+): (\d+) of (\d+) done, (\d+) credits? charged\.( Stopped as you asked\.)?$/,
    russian: ([what, done, total, charged, stopped]) =>
      known(
        what,
        (name) =>
          `${name}: готово ${done} из ${total}, списано ${counted('ru', Number(charged), 'credits')}.${stopped ? ' Остановлено по вашей команде.' : ''}`,
      ),
  },
  {
    english: /^Failed \((\d+), not charged\): (.+?)( The rest was not started: not enough credits\.)?$/,
    russian: ([n, list, refused]) =>
      `Не удалось (${n}, не списано): ${list.split('; ').map(failedItem).join('; ')}${refused ? ' Остальное не запускалось: не хватило кредитов.' : ''}`,
  },
  // A paid action's label: a known action and its cost.
  {
    english: /^(.+) · (\d+) credits?$/,
    russian: ([action, n]) => {
      const known = RUSSIAN_TEXTS.get(action);
      return known === undefined ? undefined : `${known} · ${counted('ru', Number(n), 'credits')}`;
    },
  },
];

// `\d` in JavaScript is ASCII-only, as a counted number must be.

/** The Russian form of one whole English text, or the text itself. */
export function translateText(text: string): string {
  const direct = RUSSIAN_TEXTS.get(text);
  if (direct !== undefined) return direct;
  for (const pattern of COUNTED_PATTERNS) {
    const match = pattern.english.exec(text);
    const russian = match && pattern.russian(match.slice(1));
    if (russian) return russian;
  }
  return text;
}

/**
 * A text that never reaches the document (a value for the clipboard or a
 * file, the window's title) in the interface language.
 */
export function inLanguage(language: LanguageCode, english: string): string {
  return language === 'ru' ? translateText(english) : english;
}

/**
 * The texts the desktop shell draws itself: its menus (with their access-key
 * marks) and the buttons of its dialogs.
 */
export const SHELL_TEXTS = [
  '_File',
  '_New project',
  '_Import screenplay…',
  '_Export',
  '_Settings',
  '_Close Window',
  '_Quit',
  '_Edit',
  '_Undo',
  '_Redo',
  'Cu_t',
  '_Copy',
  '_Paste',
  'Select _All',
  '_View',
  '_Full Screen',
  '_Window',
  '_Minimize',
  '_Help',
  '_About',
  '_OK',
  '_Cancel',
  '_Save',
] as const;

/** Each shell text in the interface language, by its English text. */
export function shellTexts(russian: boolean): Record<string, string> {
  return Object.fromEntries(SHELL_TEXTS.map((english) => [english, russian ? translateText(english) : english]));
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
