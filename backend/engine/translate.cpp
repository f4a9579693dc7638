/*
 * Translates between English and Russian for a screenplay engine, using tables built once on first
 * call and kept as function-local constants: the engine's own paired terms, an English-to-Russian
 * glossary, Russian stems with allowed endings, and whole Russian words. termEn, termRu and
 * phraseRu look up one label or phrase whole. ruToEn and enToRu cut text with tokens() into word
 * and separator runs, gather clauses up to punctuation, and replace a clause only when every word
 * in it is understood; otherwise the writer's words stay. translatePrompt walks a multi-line
 * prompt line by line, mapping known labels, reusing a shot's stored Russian prompt when its
 * English matches, and passing other text through sentencesRu.
 */
#include <algorithm>
#include <array>
#include <unordered_map>

#include "internal.h"
#include "language.h"
#include "styles.h"
#include "text.h"
#include "vocab.h"

namespace quillary::engine::detail {
namespace {

// One engine term in both languages; terms() and both reverse lookup maps below are built from a
// list of these.
struct Pair {
  std::string_view en, ru;
};

// Terms the engine itself writes in either language; they map exactly.
const std::vector<Pair>& terms() {
  // Built on the first call from the four label tables followed by the fixed phrases; order
  // matters only where two entries lower to the same key, since every map built from this list
  // with emplace keeps the first one it sees.
  static const std::vector<Pair> t = [] {
    std::vector<Pair> all;
    auto add = [&](const auto& labels) {
      for (const Label& l : labels) all.push_back({l.en, l.ru});
    };
    add(kShotSizeLabels);
    add(kAngleLabels);
    add(kMovementLabels);
    add(kMoodLabels);
    all.insert(
        all.end(),
        {
            {"night exterior", "ночная натура"},
            {"moonlight and practical street lights", "лунный свет и уличные фонари"},
            {"night interior", "ночной интерьер"},
            {"warm practical lamps", "тёплые практические лампы"},
            {"deep shadows", "глубокие тени"},
            {"low warm sun", "низкое тёплое солнце"},
            {"long shadows", "длинные тени"},
            {"cool pre-dawn light", "холодный предрассветный свет"},
            {"soft morning sunlight", "мягкий утренний солнечный свет"},
            {"morning window light", "утренний свет из окна"},
            {"natural daylight", "естественный дневной свет"},
            {"soft window light and practicals", "мягкий свет из окна и практические источники"},
            {"candlelight", "свет свечей"},
            {"neon glow", "неоновое свечение"},
            {"firelight", "отсветы огня"},
            {"screen glow", "свет экрана"},
            {"red indicator light", "красный индикатор"},
            {"soft glow", "мягкое свечение"},
            {"deep space, horizon on the lower third", "глубокое пространство, горизонт по правилу третей"},
            {"figures small in frame, rule of thirds, deep space",
             "фигуры небольшие в кадре, правило третей, глубокое пространство"},
            {"both characters framed together, balanced 50/50", "оба персонажа в кадре, баланс пятьдесят на пятьдесят"},
            {"face fills the frame, eyes on the upper third", "лицо заполняет кадр, глаза на верхней трети"},
            {"object centred, shallow depth of field", "предмет в центре, малая глубина резкости"},
            {"group framed full-length with room around them", "группа в кадре во весь рост, пространство вокруг"},
            {"waist-up framing with looking room", "персонаж по пояс, взгляд с запасом пространства"},
            {"interior", "интерьер"},
            {"exterior", "натура"},
            {"interior and exterior", "интерьер и натура"},
            {"location ambience", "атмосфера места"},
            {"Title card: ", "Титр: "},
        });
    return all;
  }();
  return t;
}

// Film vocabulary for translating English prompt text into Russian.
const std::unordered_map<std::string, std::string>& enRu() {
  // Hand-written keys are all lower case because every lookup lowers the query first. Words mapped
  // to an empty string ("the", "a", "is") are known to the glossary but vanish from the Russian.
  static const std::unordered_map<std::string, std::string> m = [] {
    std::unordered_map<std::string, std::string> g = {
        {"blurry", "размытость"},
        {"low resolution", "низкое разрешение"},
        {"watermark", "водяной знак"},
        {"logo", "логотип"},
        {"on-screen text", "текст на экране"},
        {"subtitles", "субтитры"},
        {"distorted facial features", "искажённые черты лица"},
        {"asymmetric eyes", "асимметричные глаза"},
        {"extra teeth", "лишние зубы"},
        {"cluttered frame", "перегруженный кадр"},
        {"tiny unreadable figures", "крошечные неразличимые фигуры"},
        {"people in frame", "люди в кадре"},
        {"extra people beyond", "лишние люди, кроме"},
        {"extra limbs", "лишние конечности"},
        {"duplicate characters", "дубли персонажей"},
        {"the same person twice", "один и тот же человек дважды"},
        {"speaks to", "говорит с"},
        {"speaks", "говорит"},
        {"speak at once", "говорят одновременно"},
        {"listens", "слушает"},
        {"title card", "титр"},
        {"establishing view of", "общий вид:"},
        {"a cat", "кот"},
        {"a dog", "собака"},
        {"a cow", "корова"},
        {"years old", "лет"},
        {"cat", "кот"},
        {"dog", "собака"},
        {"cow", "корова"},
        {"horse", "лошадь"},
        {"bird", "птица"},
        {"daylight", "дневной свет"},
        {"bright blue sky", "ярко-синее небо"},
        {"night sky", "ночное небо"},
        {"artificial darkness", "искусственная темнота"},
        {"camera shake", "тряска камеры"},
        {"locked-off tripod look", "эффект штатива"},
        {"film grain", "плёночное зерно"},
        {"grain", "зерно"},
        {"contrast", "контраст"},
        {"high contrast", "высокий контраст"},
        {"low contrast", "низкий контраст"},
        {"soft contrast", "мягкий контраст"},
        {"palette", "палитра"},
        {"colour palette", "цветовая палитра"},
        {"color palette", "цветовая палитра"},
        {"lighting", "освещение"},
        {"light", "свет"},
        {"shadows", "тени"},
        {"highlights", "света"},
        {"lens", "объектив"},
        {"anamorphic", "анаморфотный"},
        {"shallow depth of field", "малая глубина резкости"},
        {"depth of field", "глубина резкости"},
        {"warm", "тёплый"},
        {"cool", "холодный"},
        {"cold", "холодный"},
        {"neutral", "нейтральный"},
        {"saturated", "насыщенный"},
        {"muted", "приглушённый"},
        {"desaturated", "обесцвеченный"},
        {"dark", "тёмный"},
        {"bright", "яркий"},
        {"low-key", "низкий ключ"},
        {"high-key", "высокий ключ"},
        {"cinematic", "кинематографичный"},
        {"realistic", "реалистичный"},
        {"photorealistic", "фотореалистичный"},
        {"composition", "композиция"},
        {"camera", "камера"},
        {"shot", "план"},
        {"frame", "кадр"},
        {"scene", "сцена"},
        {"character", "персонаж"},
        {"characters", "персонажи"},
        {"featuring", "в кадре"},
        {"performs", "исполняет"},
        {"perform", "исполняют"},
        {"emotional tone", "эмоциональный тон"},
        {"lip-sync to the line", "синхрон реплики"},
        {"over about", "примерно за"},
        {"seconds", "секунд"},
        {"the scene plays out", "действие сцены"},
        {"says", "говорит"},
        {"reacts to", "реагирует на"},
        {"words", "слова"},
        {"and", "и"},
        {"with", "с"},
        {"in", "в"},
        {"on", "на"},
        {"at", "у"},
        {"of", ""},
        {"the", ""},
        {"a", ""},
        {"an", ""},
        {"to", "к"},
        {"from", "из"},
        {"into", "в"},
        {"by", "у"},
        {"his", "его"},
        {"her", "её"},
        {"their", "их"},
        {"he", "он"},
        {"she", "она"},
        {"they", "они"},
        {"it", "это"},
        {"is", ""},
        {"are", ""},
        {"man", "мужчина"},
        {"woman", "женщина"},
        {"men", "мужчины"},
        {"women", "женщины"},
        {"boy", "мальчик"},
        {"girl", "девочка"},
        {"door", "дверь"},
        {"window", "окно"},
        {"table", "стол"},
        {"chair", "стул"},
        {"room", "комната"},
        {"house", "дом"},
        {"home", "дом"},
        {"street", "улица"},
        {"car", "машина"},
        {"office", "офис"},
        {"kitchen", "кухня"},
        {"bedroom", "спальня"},
        {"living room", "гостиная"},
        {"hallway", "коридор"},
        {"yard", "двор"},
        {"garden", "сад"},
        {"park", "парк"},
        {"forest", "лес"},
        {"road", "дорога"},
        {"city", "город"},
        {"night", "ночь"},
        {"day", "день"},
        {"morning", "утро"},
        {"evening", "вечер"},
        {"dusk", "сумерки"},
        {"dawn", "рассвет"},
        {"sun", "солнце"},
        {"rain", "дождь"},
        {"snow", "снег"},
        {"fog", "туман"},
        {"beer", "пиво"},
        {"phone", "телефон"},
        {"printer", "принтер"},
        {"library", "библиотека"},
        {"walks", "идёт"},
        {"runs", "бежит"},
        {"looks", "смотрит"},
        {"sits", "сидит"},
        {"stands", "стоит"},
        {"turns", "поворачивается"},
        {"smiles", "улыбается"},
        {"laughs", "смеётся"},
        {"cries", "плачет"},
        {"drinks", "пьёт"},
        {"enters", "входит"},
        {"opens", "открывает"},
        {"close", "крупно"},
        {"era", "эпоха"},
        {"modern", "современный"},
        {"vintage", "винтажный"},
        {"35mm", "35 мм"},
        {"50mm", "50 мм"},
        {"portrait", "портрет"},
        {"background", "фон"},
        {"foreground", "передний план"},
        {"silhouette", "силуэт"},
        {"figures", "фигуры"},
        {"deep space", "глубокое пространство"},
        {"rule of thirds", "правило третей"},
        {"interior", "интерьер"},
        {"exterior", "натура"},
        {"sound", "звук"},
        {"tone", "тон"},
        {"mood", "настроение"},
        {"teal", "бирюзовый"},
        {"orange", "оранжевый"},
        {"red", "красный"},
        {"green", "зелёный"},
        {"blue", "синий"},
        {"yellow", "жёлтый"},
        {"black", "чёрный"},
        {"white", "белый"},
        {"grey", "серый"},
        {"gray", "серый"},
        {"brown", "коричневый"},
        {"purple", "фиолетовый"},
        {"pink", "розовый"},
        {"golden", "золотой"},
        {"amber", "янтарный"},
        {"navy", "тёмно-синий"},
        {"skin tones", "тон кожи"},
        {"colour temperature", "цветовая температура"},
        {"color grade", "цветокоррекция"},
        {"colour grade", "цветокоррекция"},
        {"key", "ключ"},
        {"soft", "мягкий"},
        {"hard", "жёсткий"},
        {"natural", "естественный"},
        {"practicals", "практические источники"},
        {"moonlight", "лунный свет"},
    };
    // Engine terms are added lower-cased after the glossary; emplace leaves an existing key
    // untouched, so where both define a phrase (for example "interior") the glossary's Russian is
    // the one kept.
    for (const auto& p : terms()) g.emplace(text::lower(p.en), std::string(p.ru));
    return g;
  }();
  return m;
}

// A Russian stem and its English word; stems are stored in lower case and matched against a
// lower-cased token.
struct Stem {
  std::string_view ru, en;
};
// Russian stems for the common words of screenplay headings and action.
const std::vector<Stem>& ruStems() {
  // ruWordEn takes the longest stem that fits, so overlapping stems coexist: "столовой" matches
  // "столов" with ending "ой", giving "dining room", while "стол" would leave "овой", which is not
  // an ending. Entries containing a blank never match there, because a token holds one word.
  static const std::vector<Stem> s = {
      {"кухн", "kitchen"},
      {"комнат", "room"},
      {"спальн", "bedroom"},
      {"гостин", "living room"},
      {"ванн", "bathroom"},
      {"коридор", "hallway"},
      {"квартир", "apartment"},
      {"дом", "house"},
      {"двор", "yard"},
      {"улиц", "street"},
      {"дорог", "road"},
      {"лес", "forest"},
      {"пол", "floor"},
      {"парк", "park"},
      {"сад", "garden"},
      {"офис", "office"},
      {"школ", "school"},
      {"больниц", "hospital"},
      {"магазин", "shop"},
      {"машин", "car"},
      {"вокзал", "station"},
      {"станц", "station"},
      {"поезд", "train"},
      {"крыш", "rooftop"},
      {"подвал", "basement"},
      {"берег", "shore"},
      {"рек", "river"},
      {"мор", "sea"},
      {"озер", "lake"},
      {"гор", "mountain"},
      {"город", "city"},
      {"деревн", "village"},
      {"столов", "dining room"},
      {"калитк", "gate"},
      {"забор", "fence"},
      {"стол", "table"},
      {"окн", "window"},
      {"двер", "door"},
      {"самовар", "samovar"},
      {"журнал", "magazine"},
      {"ведр", "bucket"},
      {"молок", "milk"},
      {"табурет", "stool"},
      {"коров", "cow"},
      {"велосипед", "bicycle"},
      {"собак", "dog"},
      {"кот", "cat"},
      {"кошк", "cat"},
      {"туман", "fog"},
      {"вод", "water"},
      {"причал", "pier"},
      {"чай", "tea"},
      {"чайник", "kettle"},
      {"ламп", "lamp"},
      {"сахар", "sugar"},
      {"врач", "doctor"},
      {"пальто", "coat"},
      {"сапог", "boots"},
      {"серы", "grey"},
      {"сер", "grey"},
      {"веранд", "veranda"},
      {"дач", "dacha"},
      {"снег", "snow"},
      {"дожд", "rain"},
      {"панельн", "prefabricated"},
      {"маленьк", "small"},
      {"больш", "big"},
      {"стар", "old"},
      {"нов", "new"},
      {"молод", "young"},
      {"высок", "tall"},
      {"ночн", "night"},
      {"корова", "cow"},
      {"лошад", "horse"},
      {"птиц", "bird"},
      {"почтальон", "postman"},
      {"газет", "newspapers"},
      {"сумк", "bag"},
      {"звон", "bell"},
      {"ключ", "keys"},
      {"фоторуж", "photo rifle"},
      {"дров", "firewood"},
      {"тесн", "cramped"},
      {"деревенск", "rustic"},
      {"солнечн", "sunny"},
      {"кипит", "boils"},
      {"листает", "leafs through"},
      {"входит", "enters"},
      {"ставит", "puts down"},
      {"вздыхает", "sighs"},
      {"садится", "sits down"},
      {"стоит", "stands"},
      {"чинит", "repairs"},
      {"лежат", "lie"},
      {"лает", "barks"},
      {"появляется", "appears"},
      {"звонит", "rings"},
      {"говорит", "says"},
      {"смотрит", "looks"},
      {"идёт", "walks"},
      {"идет", "walks"},
      {"бежит", "runs"},
      {"улыба", "smiles"},
      {"смеёт", "laughs"},
      {"плач", "cries"},
      {"мужчин", "man"},
      {"женщин", "woman"},
      {"девушк", "young woman"},
      {"парен", "young man"},
      {"мальчик", "boy"},
      {"девочк", "girl"},
      {"дяд", "uncle"},
      {"тёт", "aunt"},
      {"утр", "morning"},
      {"ден", "day"},
      {"ноч", "night"},
      {"вечер", "evening"},
      {"рассвет", "dawn"},
      {"закат", "sunset"},
      {"интерьер", "interior"},
      {"натур", "exterior"},
      {"общий план", "wide shot"},
      {"реагирует", "reacts"},
      {"слов", "words"},
      {"титр", "title card"},
      {"разговарива", "talk"},
      {"далек", "far away"},
      {"полн", "full"},
      {"из-за угла", "from around the corner"},
      {"угл", "corner"},
      {"мрачн", "gloomy"},
      {"триллер", "thriller"},
      {"реалист", "realistic"},
      {"реалистичн", "realistic"},
      {"холодн", "cold"},
      {"тёпл", "warm"},
      {"тепл", "warm"},
      {"цвет", "colours"},
      {"контраст", "contrast"},
      {"зерн", "grain"},
      {"плёночн", "film"},
      {"пленочн", "film"},
      {"жёстк", "hard"},
      {"жестк", "hard"},
      {"мягк", "soft"},
      {"ярк", "bright"},
      {"тёмн", "dark"},
      {"темн", "dark"},
      {"светл", "light"},
      {"комед", "comedy"},
      {"драм", "drama"},
      {"сказ", "fairy tale"},
      {"обед", "lunch"},
      {"напряж", "tense"},
      {"спокой", "calm"},
      {"радост", "joyful"},
      {"груст", "melancholic"},
  };
  return s;
}

// Whole Russian words matched exactly after lower-casing, checked before any stem; an empty
// English value marks a word that is known but has no English counterpart.
const std::unordered_map<std::string, std::string>& ruWords() {
  static const std::unordered_map<std::string, std::string> m = {
      {"в", "in"},
      {"во", "in"},
      {"на", "on"},
      {"у", "by"},
      {"с", "with"},
      {"со", "with"},
      {"и", "and"},
      {"а", "and"},
      {"но", "but"},
      {"перед", "in front of"},
      {"за", "behind"},
      {"под", "under"},
      {"над", "above"},
      {"из", "from"},
      {"к", "to"},
      {"по", "along"},
      {"о", "about"},
      {"об", "about"},
      {"для", "for"},
      {"без", "without"},
      {"от", "from"},
      {"он", "he"},
      {"она", "she"},
      {"они", "they"},
      {"его", "his"},
      {"её", "her"},
      {"ее", "her"},
      {"их", "their"},
      {"рядом", "nearby"},
      {"где-то", "somewhere"},
      {"не", "not"},
      {"это", "this"},
      {"же", ""},
      {"все", "everyone"},
      {"говорит", "says"},
      {"кадр", "frame"},
      {"план", "shot"},
      {"дня", "day"},
      {"над", "above"},
      {"сидит", "sits"},
      {"лежит", "lies"},
      {"идёт", "walks"},
      {"падает", "falls"},
      {"окном", "window"},
      {"разливает", "pours"},
      {"пьёт", "drinks"},
      {"пьет", "drinks"},
      {"спит", "sleeps"},
      {"читает", "reads"},
      {"днём", "day"},
      {"днем", "day"},
      {"слушает", "listens"},
      {"говорят", "speak"},
      {"одновременно", "at once"},
      {"лет", "years old"},
      {"где", "where"},
      {"там", "there"},
      {"здесь", "here"},
      {"тишина", "silence"},
      {"тишину", "silence"},
  };
  return m;
}

// Gives `out` a capital first letter when the first code point of `src` is a letter equal to its
// own upper case, so "Кухня" with stem result "kitchen" yields "Kitchen"; otherwise `out` is
// returned unchanged and is never lower-cased.
std::string matchCase(const std::string& src, std::string out) {
  std::u32string u = text::decode(src);
  if (!u.empty() && text::isLetterCp(u[0]) && text::upperCp(u[0]) == u[0]) return text::upperFirst(out);
  return out;
}

// Splits into alternating word and non-word runs.
std::vector<std::pair<std::string, bool>> tokens(std::string_view s) {
  // Each pair is a run of text and whether it is a word run; concatenating the runs in order gives
  // back `s` byte for byte.
  std::vector<std::pair<std::string, bool>> out;
  size_t start = 0;
  bool curWord = false;
  for (size_t i = 0; i < s.size();) {
    // one code point, sliced by its UTF-8 length rather than re-encoded
    unsigned char b = static_cast<unsigned char>(s[i]);
    // Sequence length from the lead byte: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3, 11110xxx is
    // 4; a continuation or other invalid lead byte counts as one byte, so the scan always
    // advances.
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the input is shortened to the bytes that remain, so the
    // slice never reaches past `s`.
    if (i + n > s.size()) n = s.size() - i;
    // A single byte is used as the code point directly; a longer slice goes through the shared
    // decoder and its first code point is taken.
    char32_t c = n == 1 ? b : text::decode(s.substr(i, n))[0];
    // Letters and ASCII digits are word characters; a hyphen or apostrophe counts only while a
    // word run is open, so "где-то" and "Brick's" stay one token while a "-" after a blank starts
    // or continues a separator run.
    bool w = text::isLetterCp(c) || (c >= '0' && c <= '9') || ((c == '-' || c == '\'') && curWord && i > start);
    // A run closes when the character kind changes; the closed run keeps the kind it was built
    // with.
    if (i > start && w != curWord) {
      out.emplace_back(std::string(s.substr(start, i - start)), curWord);
      start = i;
    }
    curWord = w;
    i += n;
  }
  // The last run is added after the loop because no change of kind closes it; empty input gives no
  // runs at all.
  if (s.size() > start) out.emplace_back(std::string(s.substr(start)), curWord);
  return out;
}

}  // namespace

namespace {

// Lower-cased lookups of the engine's own terms, built once.
const std::unordered_map<std::string, std::string>& ruToEnTerms() {
  // Lower-cased Russian term to its English, used by termEn; where two terms lower to the same key
  // the first in terms() wins.
  static const std::unordered_map<std::string, std::string> m = [] {
    std::unordered_map<std::string, std::string> r;
    for (const auto& p : terms()) r.emplace(text::lower(p.ru), std::string(p.en));
    return r;
  }();
  return m;
}
// Lower-cased English term to its Russian, used by termRu.
const std::unordered_map<std::string, std::string>& enToRuTerms() {
  static const std::unordered_map<std::string, std::string> m = [] {
    std::unordered_map<std::string, std::string> r;
    for (const auto& p : terms()) r.emplace(text::lower(p.en), std::string(p.ru));
    return r;
  }();
  return m;
}

}  // namespace

// Returns the English for an engine term written in Russian, the flattened input when it is not
// mostly Cyrillic, or an empty string when it cannot be read. A comma list translates only if
// every item is a known term: "ночная натура, глубокие тени" gives "night exterior, deep shadows",
// and one unknown item makes the whole result empty.
std::string termEn(std::string_view term) {
  std::string t = text::flatten(term);
  if (!text::isCyrillic(t)) return t;
  const auto& m = ruToEnTerms();
  std::string low = text::lower(t);
  if (auto it = m.find(low); it != m.end()) return it->second;
  // comma lists of known terms
  if (low.find(", ") != std::string::npos) {
    std::vector<std::string> parts;
    size_t b = 0;
    // `b` steps past each ", " separator; the part after the last separator ends the loop through
    // the npos break.
    while (b <= low.size()) {
      size_t e = low.find(", ", b);
      auto it = m.find(low.substr(b, e == std::string::npos ? std::string::npos : e - b));
      if (it == m.end()) return {};
      parts.push_back(it->second);
      if (e == std::string::npos) break;
      b = e + 2;
    }
    // Items are joined with ", " again, so the list shape of the input is kept.
    return text::join(parts, ", ");
  }
  return {};
}

// Whole-phrase glossary lookup after flattening and lower-casing; anything not found is handed, in
// its original unflattened form, to stylePhraseRu.
std::string phraseRu(std::string_view en) {
  const auto& g = enRu();
  auto it = g.find(text::lower(text::flatten(en)));
  return it == g.end() ? stylePhraseRu(en) : it->second;
}

// Unlike termEn, a term missing from the table comes back as the flattened input rather than as an
// empty string.
std::string termRu(std::string_view termEn) {
  std::string t = text::flatten(termEn);
  const auto& m = enToRuTerms();
  if (auto it = m.find(text::lower(t)); it != m.end()) return it->second;
  return t;
}

namespace {

// One Russian word in English, or empty when the engine does not know it.
std::string ruWordEn(const std::string& tok) {
  // Returns English for one Russian word token, trying the exact-word table before stems. A single
  // blank is returned for a word known to have no English, so callers can tell it from an unknown
  // word, which gives an empty string.
  std::string low = text::lower(tok);
  auto it = ruWords().find(low);
  // Exact-word results come back in the table's lower case whatever the token's case, unlike stem
  // results, which go through matchCase.
  if (it != ruWords().end()) return it->second.empty() ? std::string(" ") : it->second;
  // noun and adjective endings after a stem; verbs only as listed
  static const std::initializer_list<std::string_view> nounEnds = {
      "",    "а",   "я",   "у",   "ю",   "е",  "ы",  "и",  "о",  "ь",  "й",  "ой", "ей", "ом", "ем", "ам",
      "ям",  "ах",  "ях",  "ами", "ями", "ов", "ев", "ью", "ию", "ия", "ие", "ий", "ый", "ая", "ое", "ые",
      "ого", "его", "ому", "ему", "ым",  "им", "ых", "их", "ую", "юю", "яя", "ее", "ом", "ёй"};
  // Only these stems accept verb endings; every other stem accepts just the noun and adjective
  // endings, and the empty ending lets a bare stem match.
  static const std::initializer_list<std::string_view> verbStems = {"улыба", "смеёт", "плач", "разговарива"};
  static const std::initializer_list<std::string_view> verbEnds = {"ет", "ется", "ют",  "ются", "ся",  "ет",
                                                                   "ут", "ал",   "ала", "али",  "ешь", "ть"};
  const Stem* best = nullptr;
  for (const auto& st : ruStems()) {
    // The stem must be a prefix of the lower-cased token and the remainder must be exactly one
    // listed ending: "улыбается" leaves "ется" after "улыба", a verb ending, so it gives "smiles".
    if (st.ru.find(' ') != std::string_view::npos || !text::startsWith(low, st.ru)) continue;
    std::string_view rest = std::string_view(low).substr(st.ru.size());
    bool verb = std::find(verbStems.begin(), verbStems.end(), st.ru) != verbStems.end();
    bool ok = std::find(nounEnds.begin(), nounEnds.end(), rest) != nounEnds.end() ||
              (verb && std::find(verbEnds.begin(), verbEnds.end(), rest) != verbEnds.end());
    // The longest fitting stem wins: "городе" leaves "оде" after "гор", not an ending, but "е"
    // after "город", giving "city". Among stems of equal byte length the earlier one in ruStems()
    // is kept because the comparison is strict.
    if (ok && (!best || st.ru.size() > best->ru.size())) best = &st;
  }
  if (!best) return {};
  std::string en(best->en);
  // The English takes a capital only when the original token starts with one.
  return matchCase(tok, en);
}

// True when a separator run ends a clause: ASCII punctuation, brackets or a newline, or an em dash
// or either guillemet, which are multi-byte and so searched as substrings.
bool clauseStop(std::string_view sep) {
  for (char c : sep)
    if (c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?' || c == '(' || c == ')' || c == '\n')
      return true;
  return sep.find("\u2014") != std::string_view::npos || sep.find("\u00AB") != std::string_view::npos ||
         sep.find("\u00BB") != std::string_view::npos;
}
// Narrower than clauseStop: only these end a sentence, which decides whether the next word counts
// as sentence-initial in ruToEn.
bool sentenceStop(std::string_view sep) {
  for (char c : sep)
    if (c == '.' || c == '!' || c == '?' || c == '\n') return true;
  return false;
}

}  // namespace

// Translates Russian text to English, keeping words of `names` as written. With `dropUnknown` an
// unreadable clause is removed together with the separator that ended it, instead of being kept in
// Russian. "Он сидит на кухне." becomes "he sits on kitchen.": "он", "сидит" and "на" come from
// the exact-word table in lower case, and "кухне" from stem "кухн" with ending "е".
std::string ruToEn(std::string_view s, const std::vector<std::string>& names, bool dropUnknown) {
  // Clause by clause: a clause the engine can read whole is translated; any other
  // keeps the writer's words, never a transliteration or a half guess.
  std::vector<std::string> nameWords;
  // Names are split into lower-cased words, so each part of a full name is matched on its own
  // against lower-cased tokens.
  for (const auto& n : names)
    for (const auto& w : text::words(text::lower(n))) nameWords.push_back(w);
  std::string out, orig, tr;
  // `orig` and `tr` grow side by side over one clause; `ok` turns false at the first Cyrillic word
  // that cannot be read, and `clauseHasWord` records whether the clause held any Cyrillic word.
  bool ok = true, sentenceStart = true, clauseHasWord = false;
  auto flush = [&] {
    // A clause with no Cyrillic word is emitted as written even when `dropUnknown` is set, so
    // Latin text, numbers and bare separators survive.
    out += ok && clauseHasWord ? tr : (dropUnknown && clauseHasWord ? std::string() : orig);
    orig.clear();
    tr.clear();
    ok = true;
    clauseHasWord = false;
  };
  auto toks = tokens(s);
  for (size_t ti = 0; ti < toks.size(); ++ti) {
    const auto& [tok, isWord] = toks[ti];
    // "З.К.", "Т.": a capital letter before a full stop is an abbreviation, kept as written
    if (isWord && text::length(tok) == 1 && !text::hasLower(tok) && ti + 1 < toks.size() &&
        !toks[ti + 1].first.empty() && toks[ti + 1].first[0] == '.') {
      // A single upper-case letter or digit followed by a run starting with '.' is copied to both
      // strings with that run; consuming the run means its full stop neither closes the clause nor
      // starts a new sentence.
      std::string both = tok + toks[ti + 1].first;
      orig += both;
      tr += both;
      ++ti;
      continue;
    }
    // Separators go into both strings before any flush, so closing punctuation stays with the
    // clause it ends and is dropped with it.
    if (!isWord) {
      orig += tok;
      tr += tok;
      if (clauseStop(tok)) {
        flush();
        if (sentenceStop(tok)) sentenceStart = true;
      }
      continue;
    }
    orig += tok;
    // Only the first word of the text or after a sentence stop is sentence-initial; a capitalised
    // word there cannot be taken for a name.
    bool first = sentenceStart;
    sentenceStart = false;
    // Latin and digit tokens are copied and do not mark the clause as Russian, so they never block
    // its translation.
    if (!text::isCyrillic(tok)) {
      tr += tok;
      continue;
    }
    clauseHasWord = true;
    std::string low = text::lower(tok);
    // A word belonging to a given name is kept in Russian and counts as readable.
    if (std::find(nameWords.begin(), nameWords.end(), low) != nameWords.end()) {
      tr += tok;
      continue;
    }
    std::string w = ruWordEn(tok);
    if (!w.empty()) {
      // The blank sentinel adds nothing, leaving a double space that the final flatten removes.
      if (w != " ") tr += w;
      (void)first;
      continue;
    }
    std::u32string u = text::decode(tok);
    // A capitalised word needs an upper-case first letter and a lower-case second code point, so
    // one-letter and all-capital tokens such as headings are not taken for names.
    bool capital = text::isLetterCp(u[0]) && text::upperCp(u[0]) == u[0] && u.size() > 1 && text::lowerCp(u[1]) == u[1];
    if (capital && !first) {
      tr += tok;
      continue;
    }  // a name mid-sentence stays as written
    // Any other Cyrillic word makes the whole clause fall back to its original text at the next
    // flush.
    ok = false;
  }
  // Text after the last clause stop is flushed here.
  flush();
  // flatten collapses the blanks left by dropped words and dropped clauses.
  return text::flatten(out);
}

namespace {
// Replaces English words and phrases with glossary Russian, leaving unknown words as written;
// every glossary hit comes out in the glossary's lower case.
std::string enToRuWords(std::string_view s) {
  auto toks = tokens(s);
  const auto& g = enRu();
  std::string out;
  for (size_t i = 0; i < toks.size();) {
    if (!toks[i].second) {
      out += toks[i].first;
      ++i;
      continue;
    }
    // longest glossary phrase of up to five words starting here (separators blanks or hyphens)
    static const std::unordered_map<std::string, int> firstWords = [] {
      std::unordered_map<std::string, int> f;
      // Each glossary key's first word, cut at the first blank, hyphen or apostrophe; a token not
      // in this set cannot begin any key, so the phrase search is skipped for it.
      for (const auto& [k, v] : enRu()) {
        size_t sp = k.find_first_of(" -'");
        f.emplace(k.substr(0, sp), 1);
      }
      return f;
    }();
    bool done = false;
    std::string first = text::lower(toks[i].first);
    if (firstWords.count(first)) {
      std::string phrase = first;
      const std::string* best = nullptr;
      size_t bestEnd = 0;
      size_t j = i + 1;
      // `phrase` grows one word at a time up to five and each length is looked up, so the longest
      // key wins: "shallow depth of field" is found only at four words and replaces all four,
      // while "in the room" matches only "in".
      for (int words = 1; words <= 5;) {
        auto it = g.find(phrase);
        // `bestEnd` is the token index just after the last word of the best phrase so far.
        if (it != g.end()) {
          best = &it->second;
          bestEnd = j;
        }
        // Growth stops at the end of the input or at a separator that is not exactly one blank,
        // hyphen or apostrophe, so punctuation and double blanks end a phrase.
        if (j + 1 >= toks.size()) break;
        const std::string& sep = toks[j].first;
        if (toks[j].second || !(sep == " " || sep == "-" || sep == "'")) break;
        phrase += sep + text::lower(toks[j + 1].first);
        j += 2;
        ++words;
      }
      if (best) {
        out += *best;
        // Jumps past every token of the matched phrase, including the separators inside it.
        i = bestEnd;
        done = true;
      }
    }
    // No phrase starts here, so the token is copied unchanged.
    if (!done) {
      out += toks[i].first;
      ++i;
    }
  }
  // dropped articles leave double blanks
  std::string f;
  // Blanks are skipped at the start, after another blank or after a newline, and a blank before
  // ',' or '.' is removed: "in the room." becomes "в  комната." and then "в комната.".
  for (size_t k = 0; k < out.size(); ++k) {
    if (out[k] == ' ' && (f.empty() || f.back() == ' ' || f.back() == '\n')) continue;
    if ((out[k] == ',' || out[k] == '.') && !f.empty() && f.back() == ' ') f.pop_back();
    f.push_back(out[k]);
  }
  while (!f.empty() && f.back() == ' ') f.pop_back();
  return f;
}

}  // namespace

// Translates English to Russian, where a clause ends at each separator run that clauseStop
// accepts.
std::string enToRu(std::string_view s) {
  // Clause by clause, like the other direction: a clause with an English word the
  // glossary does not know stays English. Capitalised words are names and stay.
  const auto& g = enRu();
  std::string out, clause;
  // Returns the Russian for a clause, an empty string when a Latin word remains that starts in
  // lower case and is not a glossary key, or a single blank when the translation is empty, so an
  // empty result always means unknown.
  auto known = [&](const std::string& c) {
    std::string tr = enToRuWords(c);
    for (const auto& [tok, isWord] : tokens(tr)) {
      // Separators, Cyrillic words and words without letters need no check.
      if (!isWord || text::isCyrillic(tok) || !text::hasLetter(tok)) continue;
      std::u32string u = text::decode(tok);
      if (text::upperCp(u[0]) == u[0]) continue;  // a name or an abbreviation
      if (g.count(text::lower(tok))) continue;
      return std::string();
    }
    return tr.empty() ? std::string(" ") : tr;
  };
  auto flush = [&] {
    if (clause.empty()) return;
    // Trailing blanks and tabs are split off first because enToRuWords trims trailing blanks:
    // "warm light, " is translated as "warm light," to "тёплый свет," and the blank is added back
    // from `tail`.
    size_t body = clause.find_last_not_of(" \t");
    std::string tail = body == std::string::npos ? clause : clause.substr(body + 1);
    std::string head = body == std::string::npos ? std::string() : clause.substr(0, body + 1);
    // A head whose translation is unknown, or empty because every word was dropped (a lone "the"),
    // stays in English.
    std::string tr = head.empty() ? std::string() : known(head);
    out += (tr.empty() || tr == " " ? head : tr) + tail;
    clause.clear();
  };
  for (const auto& [tok, isWord] : tokens(s)) {
    clause += tok;
    // Only a separator run can end a clause, and the clause includes that separator.
    if (!isWord && clauseStop(tok)) flush();
  }
  // Text after the last stop is flushed here.
  flush();
  return out;
}

namespace {

// "Label: value." sentences (a style, a prompt part) in Russian: the labels the engine
// writes in Russian, each value in Russian terms or quoted as the original.
std::string sentencesRu(std::string_view en, const std::vector<std::string>& names) {
  // English labels recognised before the first ": " of a sentence, with the Russian each is
  // replaced by; the match is exact and case-sensitive.
  static const std::pair<std::string_view, std::string_view> labels[] = {{"Medium", "Техника"},
                                                                         {"Palette", "Палитра"},
                                                                         {"Contrast", "Контраст"},
                                                                         {"Grain", "Зерно"},
                                                                         {"Lens", "Объектив"},
                                                                         {"Lighting", "Свет"},
                                                                         {"Era", "Эпоха"},
                                                                         {"Look", "Образец"},
                                                                         {"Direction", "Указание"},
                                                                         {"Colour", "Цвет"},
                                                                         {"Composition", "Композиция"},
                                                                         {"Emotional tone", "Эмоция"},
                                                                         {"Camera", "Камера"},
                                                                         {"Lip-sync to the line", "Синхрон реплики"}};
  std::vector<std::string> out;
  // Each sentence loses its trailing full stops so that sentenceEnd can add one final mark back
  // after translation.
  for (std::string sen : text::sentences(en)) {
    while (!sen.empty() && sen.back() == '.') sen.pop_back();
    std::string head;
    // Only the text before the first ": " is compared with the labels; a sentence without a known
    // label keeps all its text as the value and gets no Russian label.
    size_t colon = sen.find(": ");
    if (colon != std::string::npos)
      for (const auto& [l, r] : labels)
        if (sen.compare(0, colon, l) == 0) {
          head = std::string(r) + ": ";
          sen = sen.substr(colon + 2);
        }
    // The value, without its label, goes through inLanguage with the names to keep; the Russian
    // label is prefixed afterwards.
    out.push_back(head + text::sentenceEnd(inLanguage(sen, true, names)));
  }
  // Sentences are joined with single blanks, so a multi-sentence value stays on one line.
  return text::join(out, " ");
}

}  // namespace

// Translates a labelled multi-line prompt into Russian line by line, keeping the line order;
// `shot`, when present, supplies stored Russian prompts and the visible characters' names.
std::string translatePrompt(std::string_view promptEn, const std::optional<Shot>& shot) {
  struct Fixed {
    std::string_view en, ru;
  };
  // Lines matched whole and replaced with fixed Russian.
  static const std::array<Fixed, 4> fixed = {{
      {"Character reaction: Follow the performance and emotional direction described above.",
       "Реакция персонажа: Следуйте актёрской и эмоциональной задаче, описанной выше."},
      {"Shot size: Use the framing specified in the visual setup above.",
       "Крупность плана: Используйте кадрирование, указанное в визуальной установке выше."},
      {"Camera angle: Use the camera angle specified in the visual setup above.",
       "Ракурс камеры: Используйте ракурс, указанный в визуальной установке выше."},
      {"Camera movement: Use the movement specified in the action prompt above.",
       "Движение камеры: Используйте движение, указанное в промпте действия выше."},
  }};
  struct Label {
    std::string_view en, ru;
    int part;
  };  // part: 1 image, 2 video, 3 negative, 0 none, -1 keep
  // `part` picks the source of the value: -1 keeps it as written (timecode, names), 1 to 3 try the
  // shot's stored image, video or negative prompt, and 0 (style) always goes through sentencesRu.
  static const std::array<Label, 6> labels = {{{"Timecode: ", "Таймкод: ", -1},
                                               {"Where: ", "Где: ", 1},
                                               {"Who: ", "Кто: ", -1},
                                               {"What they are doing: ", "Что делают: ", 2},
                                               {"Style: ", "Стиль: ", 0},
                                               {"Negative prompt: ", "Негативный промпт: ", 3}}};
  // the people in frame keep their names as written
  std::vector<std::string> names = shot ? shot->characters_visible : std::vector<std::string>{};
  {
    // Names listed on a "Who: " line that follows a newline are added to the shot's names; 6 is
    // the length of "\nWho: ", and a missing line end takes the rest of the prompt.
    std::string_view all(promptEn);
    size_t who = all.find("\nWho: ");
    if (who != std::string_view::npos) {
      size_t e = all.find('\n', who + 1);
      for (auto& n : commaItems(all.substr(who + 6, e == std::string_view::npos ? e : e - who - 6)))
        names.push_back(std::move(n));
    }
  }
  std::string out;
  std::string all(promptEn);
  size_t b = 0;
  bool first = true;
  // Lines are split on '\n'; after a trailing newline the loop runs once more for the empty
  // remainder, then exits through the npos break.
  while (b <= all.size()) {
    size_t e = all.find('\n', b);
    std::string line = all.substr(b, e == std::string::npos ? std::string::npos : e - b);
    // A carriage return is dropped and output lines are joined with '\n' alone, so CRLF input
    // comes out with LF line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string tr;
    bool handled = false;
    for (const auto& f : fixed)
      if (line == f.en) {
        tr = std::string(f.ru);
        handled = true;
      }
    // The first label the line starts with is used; `handled` skips the remaining labels and also
    // any line already matched by a fixed line.
    for (const auto& l : labels) {
      if (handled || !text::startsWith(line, l.en)) continue;
      std::string rest = line.substr(l.en.size());
      std::string value;
      if (l.part == -1)
        value = rest;
      else {
        const std::string* en = nullptr;
        const std::string* ru = nullptr;
        if (shot && l.part == 1) {
          en = &shot->image_prompt;
          ru = &shot->image_prompt_ru;
        }
        if (shot && l.part == 2) {
          en = &shot->video_prompt;
          ru = &shot->video_prompt_ru;
        }
        if (shot && l.part == 3) {
          en = &shot->negative_prompt;
          ru = &shot->negative_prompt_ru;
        }
        // The shot's stored Russian is reused only when its English, flattened, equals the line's
        // value, flattened; otherwise a negative prompt goes through inLanguage whole, and image,
        // video and style values go through sentencesRu.
        if (en && ru && !ru->empty() && text::flatten(*en) == text::flatten(rest))
          value = text::flatten(*ru);
        else if (l.part == 3)
          value = inLanguage(rest, true, names);
        else
          value = sentencesRu(rest, names);
      }
      tr = std::string(l.ru) + value;
      handled = true;
    }
    // A line with neither a label nor fixed text is still translated, sentence by sentence.
    if (!handled) tr = sentencesRu(line, names);
    if (!first) out += '\n';
    out += tr;
    first = false;
    if (e == std::string::npos) break;
    b = e + 1;
  }
  return out;
}

}  // namespace quillary::engine::detail
