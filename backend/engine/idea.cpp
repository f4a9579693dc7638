// A first screenplay written from an idea: its people, places and conflict
// arranged in three acts whose length follows the target runtime.
#include <algorithm>
#include <cmath>
#include <functional>

#include "idea_people.h"
#include "internal.h"
#include "language.h"
#include "text.h"

namespace quillary::engine::detail {
namespace {

// A place the idea can mention. `stem` is matched as the start of a lower-cased word of the idea,
// and `ru`/`en` are the words written into the scene heading for each language.
struct Place {
  std::string_view stem, ru, en;
};
// Several stems lead to one heading, so Russian and English ideas find the same place. The scan in
// writeScreenplay drops repeats by the English heading: "house" and "дом" in one idea give a
// single HOUSE, while "town" and "city" stay two places because their headings differ.
const std::vector<Place>& places() {
  static const std::vector<Place> p = {
      {"квартир", "КВАРТИРА", "APARTMENT"},
      {"apartment", "КВАРТИРА", "APARTMENT"},
      {"дом", "ДОМ", "HOUSE"},
      {"house", "ДОМ", "HOUSE"},
      {"город", "ГОРОД", "TOWN STREETS"},
      {"town", "ГОРОД", "TOWN STREETS"},
      {"city", "ГОРОД", "CITY STREETS"},
      {"деревн", "ДЕРЕВНЯ", "VILLAGE"},
      {"village", "ДЕРЕВНЯ", "VILLAGE"},
      {"лес", "ЛЕС", "FOREST"},
      {"forest", "ЛЕС", "FOREST"},
      {"woods", "ЛЕС", "WOODS"},
      {"школ", "ШКОЛА", "SCHOOL"},
      {"school", "ШКОЛА", "SCHOOL"},
      {"больниц", "БОЛЬНИЦА", "HOSPITAL"},
      {"hospital", "БОЛЬНИЦА", "HOSPITAL"},
      {"офис", "ОФИС", "OFFICE"},
      {"office", "ОФИС", "OFFICE"},
      {"кафе", "КАФЕ", "CAFE"},
      {"cafe", "КАФЕ", "CAFE"},
      {"café", "КАФЕ", "CAFE"},
      {"мор", "БЕРЕГ МОРЯ", "SEASHORE"},
      {"sea", "БЕРЕГ МОРЯ", "SEASHORE"},
      {"beach", "ПЛЯЖ", "BEACH"},
      {"пляж", "ПЛЯЖ", "BEACH"},
      {"станц", "СТАНЦИЯ", "STATION"},
      {"station", "СТАНЦИЯ", "STATION"},
      {"корабл", "КОРАБЛЬ", "SHIP"},
      {"ship", "КОРАБЛЬ", "SHIP"},
      {"замок", "ЗАМОК", "CASTLE"},
      {"castle", "ЗАМОК", "CASTLE"},
      {"библиотек", "БИБЛИОТЕКА", "LIBRARY"},
      {"library", "БИБЛИОТЕКА", "LIBRARY"},
      {"завод", "ЗАВОД", "FACTORY"},
      {"factory", "ЗАВОД", "FACTORY"},
      {"улиц", "УЛИЦА", "STREET"},
      {"street", "УЛИЦА", "STREET"},
      {"парк", "ПАРК", "PARK"},
      {"park", "ПАРК", "PARK"},
      {"бар", "БАР", "BAR"},
      {"bar", "БАР", "BAR"},
      {"маяк", "МАЯК", "LIGHTHOUSE"},
      {"lighthouse", "МАЯК", "LIGHTHOUSE"},
      {"космич", "КОСМИЧЕСКАЯ СТАНЦИЯ", "SPACE STATION"},
      {"space", "КОСМИЧЕСКАЯ СТАНЦИЯ", "SPACE STATION"},
      {"ферм", "ФЕРМА", "FARM"},
      {"farm", "ФЕРМА", "FARM"},
      {"остров", "ОСТРОВ", "ISLAND"},
      {"island", "ОСТРОВ", "ISLAND"},
      {"гор", "ГОРЫ", "MOUNTAINS"},
      {"mountain", "ГОРЫ", "MOUNTAINS"},
      {"кухн", "КУХНЯ", "KITCHEN"},
      {"kitchen", "КУХНЯ", "KITCHEN"},
      {"лаборатор", "ЛАБОРАТОРИЯ", "LABORATORY"},
      {"lab", "ЛАБОРАТОРИЯ", "LABORATORY"},
      {"театр", "ТЕАТР", "THEATRE"},
      {"theatre", "ТЕАТР", "THEATRE"},
      {"theater", "ТЕАТР", "THEATER"},
      {"поезд", "ПОЕЗД", "TRAIN"},
      {"train", "ПОЕЗД", "TRAIN"},
  };
  return p;
}

// A heading counts as exterior only when it begins with one of these words. "STREET" and "FARM"
// get EXT., while "SPACE STATION" or "KITCHEN" get INT. Nothing else about the place is checked.
bool exteriorPlace(std::string_view en) {
  for (auto e :
       {"STREETS", "FOREST", "WOODS", "SEASHORE", "BEACH", "PARK", "MOUNTAINS", "ISLAND", "STREET", "VILLAGE", "FARM"})
    if (text::startsWith(en, e) || en == e) return true;
  return false;
}

// Picks the idea's conflict by looking, sentence by sentence, for a word of want, duty or
// opposition. Each marker carries a leading space, so a marker that opens a sentence is not seen.
// Example: "Anna keeps the lighthouse. She must save it before winter." yields the second
// sentence, through " must ".
std::string conflictOf(std::string_view idea, bool ru) {
  std::vector<std::string> sents = text::sentences(idea);
  for (const auto& s : sents) {
    std::string l = text::lower(s);
    for (auto k : {" but ", " must ", " wants ", " against ", " until ", " before ", " has to ", " но ", " должен",
                   " должна", " хочет", " против", " пока ", " чтобы "})
      if (l.find(k) != std::string::npos) return s;
  }
  // With no marker, the last sentence is taken. Only an idea with no sentences at all gets the
  // fixed line.
  if (!sents.empty()) return sents.back();
  return ru ? "Всё меняется." : "Everything changes.";
}

// Capitalised words that open a sentence without naming anyone. asClause compares the first word
// with them exactly, case included, to decide whether its capital letter may go.
const std::vector<std::string_view> kStop = {
    "The",    "A",     "An",   "In",      "At",     "On",    "When",    "After",     "But",    "And",    "Or",
    "If",     "As",    "One",  "Two",     "His",    "Her",   "Their",   "This",      "That",   "Then",   "There",
    "He",     "She",   "They", "It",      "We",     "I",     "You",     "Every",     "Each",   "While",  "Before",
    "During", "Years", "Now",  "Once",    "Soon",   "Later", "Finally", "Meanwhile", "TARGET", "USER",   "IDEA",
    "В",      "На",    "Но",   "И",       "А",      "Он",    "Она",     "Они",       "Его",    "Её",     "Когда",
    "После",  "Это",   "Там",  "Однажды", "Теперь", "Потом", "Молодой", "Молодая",   "Старый", "Старая", "Мы",
    "Я",      "Ты",    "Вы",   "Каждый",  "Пока",   "До",    "Во",      "Из",        "По"};

// The user's sentence as a clause inside ours: no final stop, and a lower-case first
// letter for a function word or an adjective ("Пожилой машинист…"); a name stays.
std::string asClause(std::string s, const std::vector<std::string>& people) {
  while (!s.empty() && (s.back() == '.' || s.back() == '!' || s.back() == '?' || s.back() == ' ')) s.pop_back();
  // The ellipsis is one character of several bytes, so it is cut by its own byte length. Stops and
  // spaces are trimmed first, so "Wait…" and "Wait." both end as "Wait".
  if (text::endsWith(s, "…")) s.resize(s.size() - std::string_view("…").size());
  std::vector<std::string> ws = text::words(s);
  // A sentence that opens on one of the story's people keeps its capital, so the name still reads
  // as a name inside the logline.
  if (ws.empty() || std::find(people.begin(), people.end(), ws.front()) != people.end()) return s;
  bool adjective = false;
  // A first word with a Russian adjective ending that is longer than four, as text::length counts,
  // is treated as description rather than a name.
  for (std::string_view e : {"ый", "ий", "ой", "ая", "яя"})
    adjective = adjective || (text::endsWith(text::lower(ws.front()), e) && text::length(ws.front()) > 4);
  if (adjective || std::find(kStop.begin(), kStop.end(), ws.front()) != kStop.end()) s = text::lowerFirst(s);
  return s;
}

// The number of beats. The closing, time and priority tables below each hold exactly this many
// entries, indexed by beat number.
constexpr int kBeatCount = 12;

// One line of dialogue: who speaks (0, 1, 2 for the first three people), how, what.
struct Line {
  // Speaker index: 0 and 1 are A and B, 2 is the third person, and writeScreenplay reads any
  // higher value as the fourth.
  size_t who;
  std::string paren, text;
};
// A scene's content before layout: the action paragraph, the dialogue and the closing image.
// sceneText writes them under the heading in that order.
struct Beat {
  std::string action;
  std::vector<Line> lines;
  std::string closing;  // what the scene ends on, after the lines
};

// The image each beat ends on, after its lines.
std::string closingOf(int k, const std::string& A, bool ru_) {
  // Both tables are indexed by k with no bounds check, so k must lie in 0..11. The same index
  // gives the matching closing in either language.
  static const char* const en[kBeatCount] = {"{A} takes in the place without hurry, as if memorising it.",
                                             "They share the work without needing to ask.",
                                             "{A} keeps glancing back at it, unable to let it go.",
                                             "The silence afterwards is worse than the argument.",
                                             "Every sound makes {A} stop and listen.",
                                             "Neither of them gives an inch.",
                                             "For a long moment nobody moves.",
                                             "The door stays open. {A} does not close it.",
                                             "The light burns down. {A} does not get up to fix it.",
                                             "They stand together, facing what is coming.",
                                             "For a moment everything hangs in the balance. Then it is done.",
                                             "The morning light is ordinary again, and that is enough."};
  static const char* const ru[kBeatCount] = {"{A} неторопливо осматривается, словно запоминая всё вокруг.",
                                             "Работа идёт сама собой: просить ни о чём не нужно.",
                                             "{A} снова и снова оглядывается, не в силах забыть увиденное.",
                                             "Тишина после спора хуже самого спора.",
                                             "{A} замирает от каждого звука.",
                                             "Никто не уступает ни на шаг.",
                                             "Долгое мгновение никто не двигается.",
                                             "Дверь остаётся открытой. {A} не закрывает её.",
                                             "Свет догорает. {A} не встаёт, чтобы его поправить.",
                                             "Они стоят плечом к плечу перед тем, что надвигается.",
                                             "На миг всё висит на волоске. Потом всё кончено.",
                                             "Утренний свет снова обычный, и этого достаточно."};
  std::string t = ru_ ? ru[k] : en[k];
  // Each "{A}" in the template is replaced with the lead's name exactly as given, with no change
  // of case.
  for (size_t p; (p = t.find("{A}")) != std::string::npos;) t.replace(p, 3, A);
  return t;
}

// The story's beats in order. Each is written once: a film that needs more scenes than
// these gets fewer scenes and a note, never the same lines again.
constexpr int kBeats = kBeatCount;
// The beats a shorter film keeps, most needed first.
constexpr int kPriority[kBeats] = {0, 11, 2, 10, 5, 1, 8, 9, 6, 3, 7, 4};
// Time of day for each beat's scene heading, indexed like the beats. It runs from morning, through
// the nights of the low point and the climax, to a final morning.
const char* const kTimeEn[kBeats] = {"MORNING", "DAY",     "DAY",   "EVENING", "NIGHT", "DAY",
                                     "DAY",     "EVENING", "NIGHT", "NIGHT",   "NIGHT", "MORNING"};
const char* const kTimeRu[kBeats] = {"УТРО", "ДЕНЬ",  "ДЕНЬ", "ВЕЧЕР", "НОЧЬ", "ДЕНЬ",
                                     "ДЕНЬ", "ВЕЧЕР", "НОЧЬ", "НОЧЬ",  "НОЧЬ", "УТРО"};

// Everything a beat needs from the idea, gathered once by writeScreenplay so that beat() reads
// nothing else. Empty strings are checked by beat() before they are used.
struct Story {
  std::string a, b, c, d;    // the people, display form; `c` and `d` may be empty
  std::string roleA, roleB;  // what the idea calls them: "a train driver", "daughter"; may be empty
  bool relationB = false;    // B is A's relative (the role reads "A's daughter")
  std::string object;        // what the story turns on, as the idea names it; may be empty
  Genre genre = Genre::Drama;
  std::string opening;             // the idea's first sentence, or empty
  std::string conflict;            // the idea's conflict, or our own line
  // Filled in the idea's order, minus the conflict. Only the first two are ever read, by spare(0)
  // and spare(1) in beat().
  std::vector<std::string> spare;  // the idea's other sentences, each used once
};

// Lines a genre speaks in at the turns of the story (trouble, stakes, climax, ending);
// drama keeps the plain lines of `beat`.
std::vector<Line> genreLines(int k, Genre g, bool ru) {
  using L = std::vector<Line>;
  if (g == Genre::Thriller) {
    if (k == 2)
      return ru ? L{{0, "", "Кто-то был здесь до нас."}, {1, "", "Откуда ты знаешь?"}, {0, "", "Следы свежие."}}
                : L{{0, "", "Someone was here before us."},
                    {1, "", "How can you tell?"},
                    {0, "", "The tracks are fresh."}};
    if (k == 5)
      return ru ? L{{1, "", "Они знают, где нас искать."}, {0, "", "Тогда у нас есть час. Не больше."}}
                : L{{1, "", "They know where to find us."}, {0, "", "Then we have an hour. No more."}};
    if (k == 10)
      return ru ? L{{0, "", "Не двигайся."}, {1, "", "Поздно."}} : L{{0, "", "Don't move."}, {1, "", "Too late."}};
    if (k == 11)
      return ru ? L{{1, "", "Всё кончилось?"}, {0, "", "Для них — да."}}
                : L{{1, "", "Is it done?"}, {0, "", "For them it is."}};
  }
  if (g == Genre::Comedy) {
    if (k == 2)
      return ru ? L{{0, "", "Скажи, что это не то, о чём я думаю."}, {1, "", "Это ровно то, о чём ты думаешь."}}
                : L{{0, "", "Tell me that isn't what I think it is."}, {1, "", "It's exactly what you think it is."}};
    if (k == 5)
      return ru ? L{{1, "", "У тебя есть план?"}, {0, "", "У меня есть половина плана."}, {1, "", "Худшая половина."}}
                : L{{1, "", "Do you have a plan?"}, {0, "", "I have half a plan."}, {1, "", "The bad half."}};
    if (k == 10)
      return ru ? L{{0, "", "На счёт три. Раз…"}, {1, "", "Ты уже бежишь!"}}
                : L{{0, "", "On three. One…"}, {1, "", "You're already running!"}};
    if (k == 11)
      return ru ? L{{1, "", "Никому ни слова."}, {0, "", "Кто бы нам поверил?"}}
                : L{{1, "", "Not a word to anyone."}, {0, "", "Who would believe us?"}};
  }
  if (g == Genre::Romance) {
    if (k == 2)
      return ru ? L{{0, "", "Ты опять пришёл в это время."}, {1, "", "Может, я пришёл не за этим."}}
                : L{{0, "", "You came at the same time again."}, {1, "", "Maybe that isn't why I came."}};
    if (k == 5)
      return ru ? L{{1, "", "Почему ты ничего не сказала?"}, {0, "", "Потому что боялась, что ты уйдёшь."}}
                : L{{1, "", "Why didn't you say anything?"}, {0, "", "Because I was afraid you'd leave."}};
    if (k == 10)
      return ru ? L{{0, "", "Останься. Я прошу один раз."}, {1, "", "Один раз — достаточно."}}
                : L{{0, "", "Stay. I'm asking once."}, {1, "", "Once is enough."}};
    if (k == 11)
      return ru ? L{{1, "", "Завтра в то же время?"}, {0, "", "И послезавтра."}}
                : L{{1, "", "Same time tomorrow?"}, {0, "", "And the day after."}};
  }
  return {};
}

// The idea's object in the story's turns, in sentences that need no case of a name.
std::string objectLine(int k, const std::string& object, const std::string& A, bool ru) {
  if (object.empty()) return {};
  std::string O = text::upperFirst(object);
  switch (k) {
    case 0: return ru ? " " + O + " всегда под рукой." : " The " + object + " is never far from " + A + ".";
    case 2: return ru ? " Первый знак беды — " + object + "." : " It starts with the " + object + ".";
    case 6: return ru ? " Ключ ко всему — " + object + "." : " The " + object + " holds the answer.";
    case 10: return ru ? " Всё решает " + object + "." : " " + A + " stakes everything on the " + object + ".";
    default: return {};
  }
}

// The article depends only on the role's first byte. "engineer" gives "an engineer" and "train
// driver" gives "a train driver".
std::string withArticle(const std::string& role) {
  bool vowel = !role.empty() && std::string_view("aeiou").find(role[0]) != std::string_view::npos;
  return (vowel ? "an " : "a ") + role;
}

// Builds beat k for the story in the screenplay's language: fixed action and lines per beat,
// filled with the story's names, then passed through flavour. Any k above 10 falls into the ending
// case. Speakers 2 and 3 appear only when `c` or `d` is non-empty, so each line written here has
// someone to speak it.
Beat beat(int k, const Story& s, bool ru) {
  const std::string& A = s.a;
  const std::string& B = s.b;
  const std::string& C = s.c;
  // spare(i) gives the idea's i-th leftover sentence with a leading space, or nothing when there
  // are fewer. This is how a short idea adds no stray space to beats 1 and 6.
  auto spare = [&](size_t i) { return i < s.spare.size() ? " " + s.spare[i] : std::string(); };
  Beat b;
  // The closing is computed before the switch because it depends only on k and the lead, not on
  // the case taken.
  b.closing = closingOf(k, A, ru);
  // the genre's own lines at the turns, and the idea's object where the story turns on it
  auto flavour = [&](Beat& done) {
    // Genre lines replace the beat's lines whole rather than adding to them. The action only gains
    // the object sentence.
    if (auto lines = genreLines(k, s.genre, ru); !lines.empty()) done.lines = lines;
    done.action += objectLine(k, s.object, A, ru);
    return done;
  };
  if (ru) {
    switch (k) {
      case 0:
        // The lead's name is upper-cased on first appearance, with the role in parentheses. roleOf
        // has already emptied Russian roles that are not in the nominative, so none is misdeclined
        // here.
        b.action = text::upper(A) + (s.roleA.empty() ? "" : " (" + s.roleA + ")") + " появляется впервые." +
                   (s.opening.empty() ? " Утро только начинается." : " " + s.opening);
        b.lines = {{0, "", "Ну что ж. Начнём."}};
        break;
      case 1:
        b.action = "Приходит " + text::upper(B) + (s.roleB.empty() ? "" : " (" + s.roleB + ")") + ". " + A + " и " + B +
                   " понимают друг друга с полуслова." + spare(0);
        b.lines = {{1, "", "Ты сегодня рано. Не спится?"}, {0, "", "Вроде того."}, {1, "", "Тогда помогай."}};
        break;
      case 2:
        b.action = A + " замечает первые признаки беды." + (s.conflict.empty() ? "" : " " + s.conflict) + " " + B +
                   " пока ничего не подозревает.";
        b.lines = {{0, "", "Ты это видишь? Здесь что-то не так."},
                   {1, "", "Тебе кажется. Всё как всегда."},
                   {0, "", "Нет. Не в этот раз."}};
        break;
      case 3:
        b.action = A + " пытается всё объяснить. " + B + " не хочет слушать.";
        b.lines = {{0, "", "Выслушай меня. Хотя бы раз."},
                   {1, "", "Я слушаю. И ответ всё равно — нет."},
                   {0, "", "Тогда я сделаю это без тебя."}};
        break;
      case 4:
        if (!C.empty()) {
          b.action = A + " отправляется в путь. " + text::upper(C) + " преграждает дорогу.";
          b.lines = {{2, "", "Тебе здесь не место."}, {0, "", "Тебе тоже."}, {2, "", "Значит, проблемы у нас обоих."}};
        } else {
          b.action = A + " отправляется в путь, не зная, что ждёт впереди.";
          b.lines = {{0, "тихо", "Назад дороги нет."}};
        }
        break;
      case 5:
        b.action = "Ставки растут. " + B + " и " + A + " снова вместе, и спор вспыхивает сразу.";
        b.lines = {{1, "", "Ты понимаешь, чем рискуешь?"},
                   {0, "", "Мы не можем отступить. Не сейчас."},
                   {1, "", "А если мы ошибаемся?"},
                   {0, "", "Значит, мы хотя бы попробуем."}};
        break;
      case 6:
        // The second leftover sentence stands in for the discovery only when there are at least
        // two, since the first one was already used in beat 1.
        b.action = "Открытие меняет всё." +
                   (s.spare.size() > 1 ? spare(1) : " То, чего боится " + A + ", оказывается правдой.");
        b.lines = {{1, "", "Всё сходится. С самого начала."}, {0, "", "Лучше бы это было не так."}};
        // The fourth person, when there is one, appears only in this beat and speaks first, ahead
        // of B and A.
        if (!s.d.empty()) {
          b.action += " Новость приносит " + text::upper(s.d) + ".";
          b.lines.insert(b.lines.begin(), {3, "", "Вам нужно это увидеть."});
        }
        break;
      case 7:
        b.action = "Всё идёт не так. " + B + " уходит, и " + A + " остаётся в одиночестве.";
        b.lines = {{1, "", "Я так больше не могу."}, {0, "", "Пожалуйста. Останься."}};
        break;
      case 8:
        b.action = "Ночь. " + A + " сидит в тишине и думает о том, что ещё можно потерять.";
        b.lines = {{0, "тихо", "Что же я делаю?"}};
        break;
      case 9:
        b.action = B + " возвращается. Никто не извиняется — это и не нужно.";
        b.lines = {{1, "", "Я здесь, потому что правда на твоей стороне."},
                   {0, "", "Я знаю, что делать."},
                   {1, "", "Тогда идём до конца."}};
        break;
      case 10:
        b.action = A + " делает выбор, который стоит дороже всего. " + B + " рядом." +
                   (C.empty() ? "" : " " + C + " ничего не может изменить.");
        b.lines = {{0, "", "Сейчас. Пока не поздно."}, {1, "", "Давай!"}};
        break;
      default:
        b.action = A + " и " + B + " стоят рядом. Всё решено.";
        b.lines = {{0, "", "Это конец?"}, {1, "", "На сегодня — да."}};
    }
    // Russian beats return here, so the English switch below runs only when ru is false.
    return flavour(b);
  }
  switch (k) {
    case 0:
      b.action = text::upper(A) + (s.roleA.empty() ? "" : ", " + s.roleA + ",") + " is introduced." +
                 (s.opening.empty() ? " The morning has only just begun." : " " + s.opening);
      b.lines = {{0, "", "Right. Let's begin."}};
      break;
    case 1:
      // With relationB the role reads off the lead, as in "NORA, Tom's daughter, arrives."
      // Otherwise roleOf has already given it an article: "NORA, a nurse, arrives."
      b.action = text::upper(B) + (s.roleB.empty() ? "" : ", " + (s.relationB ? A + "'s " : "") + s.roleB + ",") +
                 " arrives. " + A + " and " + B + " fall into an easy, familiar rhythm." + spare(0);
      b.lines = {{1, "", "You're early. Couldn't sleep?"},
                 {0, "", "Something like that."},
                 {1, "", "Then make yourself useful."}};
      break;
    case 2:
      b.action = A + " notices the first sign of trouble." + (s.conflict.empty() ? "" : " " + s.conflict) + " " + B +
                 " suspects nothing yet.";
      b.lines = {{0, "", "Did you see that? Something is wrong here."},
                 {1, "", "You're imagining things. It's the same as always."},
                 {0, "", "No. Not this time."}};
      break;
    case 3:
      b.action = A + " tries to tell " + B + " everything. " + B + " will not hear it.";
      b.lines = {{0, "", "I need you to listen to me, just once."},
                 {1, "", "I have listened. The answer is still no."},
                 {0, "", "Then I'll do it without you."}};
      break;
    case 4:
      if (!C.empty()) {
        b.action = A + " sets out alone. " + text::upper(C) + " blocks the way.";
        b.lines = {
            {2, "", "You shouldn't be here."}, {0, "", "Neither should you."}, {2, "", "Then we both have a problem."}};
      } else {
        b.action = A + " sets out alone, with no plan but the next step.";
        b.lines = {{0, "quietly", "No turning back now."}};
      }
      break;
    case 5:
      b.action = "The stakes rise. " + B + " catches up with " + A + ", and the argument starts at once.";
      b.lines = {{1, "", "Do you even know what you're risking?"},
                 {0, "", "We can't back down. Not now."},
                 {1, "", "What if we're wrong?"},
                 {0, "", "Then at least we tried."}};
      break;
    case 6:
      b.action = "A discovery changes everything." +
                 (s.spare.size() > 1 ? spare(1) : " What " + A + " feared turns out to be true.");
      b.lines = {{1, "", "You were right. All along."}, {0, "", "I wish I wasn't."}};
      if (!s.d.empty()) {
        b.action += " " + text::upper(s.d) + " brings the news.";
        b.lines.insert(b.lines.begin(), {3, "", "You need to see this."});
      }
      break;
    case 7:
      b.action = "It all goes wrong. " + B + " walks away, and " + A + " is left alone.";
      b.lines = {{1, "", "I can't do this anymore."}, {0, "", "Please. Stay."}};
      break;
    case 8:
      b.action = "Night. " + A + " sits in silence, weighing what is left to lose.";
      b.lines = {{0, "quietly", "What am I doing?"}};
      break;
    case 9:
      b.action = B + " comes back. Neither apologises; neither needs to.";
      b.lines = {{1, "", "I'm here because the truth is on your side."},
                 {0, "", "I know what to do."},
                 {1, "", "Then we see it through."}};
      break;
    case 10:
      b.action = A + " makes the choice that costs the most. " + B + " stands ready." +
                 (C.empty() ? "" : " " + C + " can only watch.");
      b.lines = {{0, "", "Now. Before it's too late."}, {1, "", "Go!"}};
      break;
    default:
      b.action = A + " and " + B + " stand side by side. It is settled.";
      b.lines = {{0, "", "Is it over?"}, {1, "", "For today."}};
  }
  return flavour(b);
}

// "5 min", "1 h 30 min", "40 s" (Russian: "5 мин", "1 ч 30 мин", "40 сек").
std::string runtimeText(double seconds, bool ru) {
  // Negative input counts as zero. Seconds are rounded first, then minutes are rounded again. So
  // 89.6 s becomes 90 s and then "2 min"; 5400 s gives "1 h 30 min"; 3600 s gives "1 h" with no
  // minutes part.
  long s = std::lround(std::max(0.0, seconds));
  if (s < 60) return std::to_string(s) + (ru ? " сек" : " s");
  long minutes = std::lround(s / 60.0);
  if (minutes < 60) return std::to_string(minutes) + (ru ? " мин" : " min");
  long h = minutes / 60, m = minutes % 60;
  return std::to_string(h) + (ru ? " ч" : " h") +
         (m ? " " + std::to_string(m) + (ru ? " мин" : " min") : std::string());
}

}  // namespace

// Reads people, places, conflict and object from the idea, renders every beat once to measure it,
// keeps beats in priority order until the runtime is met, and returns the text with title, logline
// and synopsis. A missing or non-positive `seconds` means a six-minute target and no runtime note.
Screenplay writeScreenplay(std::string_view ideaIn, std::string_view title, bool ru, std::optional<double> seconds) {
  std::string idea = text::flatten(ideaIn);
  // An idea written in the other language is never spliced into our sentences:
  // it is quoted as the author's own words, and the story uses our own phrases.
  const bool sameLanguage = detectLanguage(idea) == (ru ? "ru" : "en");
  // The idea's people with their roles, its object and genre; names only from names.
  const IdeaReading reading = readIdea(idea, ru, sameLanguage);
  // readIdea pads its people to at least two and cuts them to four, so names[0] and names[1] below
  // exist.
  std::vector<std::string> names;
  for (const auto& p : reading.people) names.push_back(p.name);

  // Places in the order the idea first mentions them, one per English heading. Latin stems under
  // four bytes, such as "sea" or "lab", match only words at most four bytes longer: "bar" finds
  // "bars" but not "barrister". Cyrillic stems take two bytes a letter and pass the size test
  // anyway.
  std::vector<const Place*> found;
  std::string low = text::lower(idea);
  for (const auto& w : text::words(low))
    for (const auto& p : places())
      if (text::startsWith(w, p.stem) && (p.stem.size() >= 4 || w.size() <= p.stem.size() + 4)) {
        bool dup = false;
        for (const auto* q : found)
          if (q->en == p.en) dup = true;
        if (!dup) found.push_back(&p);
      }
  static const Place fallbackA{"", "КВАРТИРА", "APARTMENT"}, fallbackB{"", "УЛИЦА", "STREET"},
      fallbackC{"", "КРЫША", "ROOFTOP"};
  // Pads the list to three places so that scenes can change location. An idea mentioning only a
  // lighthouse gets LIGHTHOUSE, APARTMENT, STREET.
  for (const Place* f : {&fallbackA, &fallbackB, &fallbackC})
    if (found.size() < 3) found.push_back(f);

  // For an idea in the other language, the conflict is our own fixed line, in the screenplay's
  // language.
  std::string conflict = sameLanguage
                             ? conflictOf(idea, ru)
                             : (ru ? "Ошибка одного может стоить всего." : "One mistake could cost them everything.");
  // One eighth is 7.5 seconds, an eighth of a minute. Six minutes gives 48 eighths and 90 seconds
  // gives 12. At least one eighth is always asked for.
  double minutes = seconds && *seconds > 0 ? *seconds / 60.0 : 6.0;
  int targetEighths = std::max(1, static_cast<int>(std::lround(minutes * 8)));

  const std::string& A = names[0];
  const std::string& B = names[1];
  std::string t = text::flatten(title);
  if (t.empty()) t = ru ? "Без названия" : "Untitled";

  // The quoted idea and the conflict are both clipped to 160 before use in the note, beat 2 and
  // the logline.
  std::string ideaShort = text::clip(idea, 160);
  std::string quoted = ru ? "«" + ideaShort + "»" : "\u201C" + ideaShort + "\u201D";
  std::string conflictShort = text::clip(conflict, 160);

  Story story;
  story.a = A;
  story.b = B;
  // With fewer than three or four people, `c` and `d` stay empty. beat() then skips the lines and
  // actions that would need them.
  story.c = names.size() > 2 ? names[2] : std::string();
  story.d = names.size() > 3 ? names[3] : std::string();
  story.object = reading.object;
  story.genre = reading.genre;
  // a Russian role in another case than the nominative is left unsaid rather than misdeclined
  auto roleOf = [&](const IdeaPerson& p) {
    if (ru) {
      for (std::string_view e : {"у", "ю", "ом", "ем", "ой", "ей", "ью", "ы", "и", "е", "ым", "ам", "ям", "ах", "ях"})
        if (text::endsWith(p.role, e)) return std::string();
      if ((text::endsWith(p.role, "а") || text::endsWith(p.role, "я")) && p.gender == 'm') return std::string();
    }
    return !ru && !p.relation && !p.role.empty() ? withArticle(p.role) : p.role;
  };
  story.roleA = roleOf(reading.people[0]);
  story.roleB = roleOf(reading.people[1]);
  story.relationB = reading.people[1].relation;
  // The first sentence opens beat 0, and every other sentence except the conflict becomes a spare
  // line, in order, each clipped to 200. The conflict is compared unclipped with the sentences,
  // while the clipped form is what beat 2 and the logline show.
  if (sameLanguage) {
    std::vector<std::string> sents = text::sentences(idea);
    if (!sents.empty()) story.opening = text::clip(sents.front(), 200);
    for (size_t k = 1; k < sents.size(); ++k)
      if (sents[k] != conflict) story.spare.push_back(text::clip(sents[k], 200));
    // the conflict is told where the trouble starts, unless the opening already told it
    if (sents.empty() || sents.front() != conflict) story.conflict = conflictShort;
  } else {
    story.conflict = conflictShort;
  }

  // Every beat as a scene of its own; the film keeps the most needed ones until the
  // target runtime is filled, and all of them when it is longer than they run.
  auto sceneText = [&](int k, size_t placeAt, bool first) {
    const Place* p = found[placeAt % found.size()];
    bool ext = exteriorPlace(p->en);
    std::string block = ru ? std::string(ext ? "НАТ. " : "ИНТ. ") + std::string(p->ru) + " - " + kTimeRu[k]
                           : std::string(ext ? "EXT. " : "INT. ") + std::string(p->en) + " - " + kTimeEn[k];
    block += "\n\n";
    // the author's idea in their own words, on its own line as a note
    if (first && !sameLanguage)
      block += std::string(ru ? "[[Замысел автора: " : "[[The author's idea: ") + quoted + "]]\n\n";
    Beat b = beat(k, story, ru);
    block += b.action + "\n\n";
    for (const Line& l : b.lines) {
      // A speaker index other than 0, 1 or 2 falls through to `d`.
      const std::string& who = l.who == 0 ? A : l.who == 1 ? B : l.who == 2 ? story.c : story.d;
      block += text::upper(who) + (l.paren.empty() ? "" : " (" + l.paren + ")") + "\n" + l.text + "\n\n";
    }
    block += b.closing + "\n\n";
    return block;
  };
  // Each beat is rendered alone at the first place and parsed back to count its length in eighths.
  // A render in which the parser finds no scene counts as one eighth, so every beat adds something
  // to the total.
  std::vector<int> eighths(kBeats);
  for (int k = 0; k < kBeats; ++k) {
    ParsedScript probe = parseScreenplay(sceneText(k, 0, false));
    eighths[k] = probe.scenes.empty() ? 1 : sceneEighths(probe.scenes.back());
  }
  std::vector<int> chosen;
  int written = 0;
  // Greedy pick: beats are added until at least three are chosen and their eighths reach the
  // target. Example: with a target of 12 eighths and beats of 5 each, beats 0, 11 and 2 are taken
  // (15 eighths) and the loop stops. A target above the total of all twelve beats keeps all
  // twelve.
  for (int k : kPriority) {
    if (chosen.size() >= 3 && written >= targetEighths) break;
    chosen.push_back(k);
    written += eighths[k];
  }
  // Sorting restores story order, so the kept beats play as the story runs whatever order they
  // were picked in.
  std::sort(chosen.begin(), chosen.end());

  std::string out = "Title: " + t + "\n" +
                    (ru ? "Credit: сценарий\nAuthor: Quillary\n\n" : "Credit: written by\nAuthor: Quillary\n\n");
  // A target the beats cannot fill honestly is said, in a note the breakdown ignores.
  const double writtenSeconds = written * 7.5;
  // The note appears only when a positive target was given and the draft falls under three
  // quarters of it. Example: 600 s asked and 40 eighths written (300 s) is under 450 s, so the
  // note and the logline's runtime sentence are added.
  const bool short_ = seconds && *seconds > 0 && writtenSeconds < *seconds * 0.75;
  // T stays empty unless the note is written, since only then is it read.
  std::string W = runtimeText(writtenSeconds, ru), T = short_ ? runtimeText(*seconds, ru) : std::string();
  if (short_)
    out += ru ? "[[Хронометраж: этот черновик идёт примерно " + W + " из заданных " + T +
                    ". Встроенный движок пишет каждую сцену сюжета один раз и не повторяет реплики ради длины; "
                    "для сценария полной длины нужна языковая модель.]]\n\n"
              : "[[Runtime note: this draft runs about " + W + " of the " + T +
                    " target. The built-in engine writes each story beat once instead of repeating lines to fill "
                    "time; a screenplay of the full length needs a language model.]]\n\n";
  out += ru ? "ИЗ ЗАТЕМНЕНИЯ:\n\n" : "FADE IN:\n\n";
  // Only the first scene gets first=true, for the author's note. CUT TO goes between scenes only,
  // never after the last one.
  for (size_t i = 0; i < chosen.size(); ++i) {
    out += sceneText(chosen[i], i, i == 0);
    if (i + 1 < chosen.size()) out += ru ? "СКЛЕЙКА:\n\n" : "CUT TO:\n\n";
  }
  out += ru ? "ЗАТЕМНЕНИЕ.\n" : "FADE OUT.\n";

  Screenplay s;
  s.title = t;
  s.language = ru ? "ru" : "en";
  s.content = out;
  if (sameLanguage) {
    // asClause lower-cases a leading function word so the conflict reads inside our sentence. "She
    // must save the lighthouse." becomes "When Anna faces this: she must save the lighthouse, Anna
    // and Tom must decide…".
    std::string clause = asClause(conflictShort, names);
    s.logline = ru ? "Когда " + A + " сталкивается с тем, что " + clause + ", " + A + " и " + B +
                         " должны решить, чем готовы пожертвовать."
                   : "When " + A + " faces this: " + clause + ", " + A + " and " + B +
                         " must decide what they are willing to lose.";
  } else {
    // the quote keeps the author's own final stop; ours follows only when theirs is missing
    char last = ideaShort.empty() ? '.' : ideaShort.back();
    bool stopped = last == '.' || last == '!' || last == '?' || text::endsWith(ideaShort, "…");
    s.logline = (ru ? A + " и " + B + " должны решить, чем готовы пожертвовать. Замысел автора: "
                    : A + " and " + B + " must decide what they are willing to lose. The author's idea: ") +
                quoted + (stopped ? "" : ".");
  }
  if (short_)
    s.logline += ru ? " Черновик примерно на " + W + "; для хронометража " + T + " нужна языковая модель."
                    : " Draft of about " + W + "; the " + T + " target needs a language model.";
  s.logline = text::flatten(s.logline);
  // The synopsis is the idea itself, clipped to 400 when it is in the screenplay's language, or
  // clipped to 380 inside the author's-idea quote otherwise.
  s.synopsis = sameLanguage ? text::clip(idea, 400)
                            : (ru ? "Замысел автора: «" : "The author's idea: \u201C") + text::clip(idea, 380) +
                                  (ru ? "»" : "\u201D");
  return s;
}

}  // namespace quillary::engine::detail
