// A first screenplay written from an idea: its people, places and conflict
// arranged in three acts whose length follows the target runtime.
#include <algorithm>
#include <cmath>
#include <functional>

#include "internal.h"
#include "text.h"

namespace quillary::engine::detail {
namespace {

struct Place { std::string_view stem, ru, en; };
const std::vector<Place>& places() {
  static const std::vector<Place> p = {
      {"квартир", "КВАРТИРА", "APARTMENT"}, {"apartment", "КВАРТИРА", "APARTMENT"}, {"дом", "ДОМ", "HOUSE"},
      {"house", "ДОМ", "HOUSE"}, {"город", "ГОРОД", "TOWN STREETS"}, {"town", "ГОРОД", "TOWN STREETS"},
      {"city", "ГОРОД", "CITY STREETS"}, {"деревн", "ДЕРЕВНЯ", "VILLAGE"}, {"village", "ДЕРЕВНЯ", "VILLAGE"},
      {"лес", "ЛЕС", "FOREST"}, {"forest", "ЛЕС", "FOREST"}, {"woods", "ЛЕС", "WOODS"}, {"школ", "ШКОЛА", "SCHOOL"},
      {"school", "ШКОЛА", "SCHOOL"}, {"больниц", "БОЛЬНИЦА", "HOSPITAL"}, {"hospital", "БОЛЬНИЦА", "HOSPITAL"},
      {"офис", "ОФИС", "OFFICE"}, {"office", "ОФИС", "OFFICE"}, {"кафе", "КАФЕ", "CAFE"}, {"cafe", "КАФЕ", "CAFE"},
      {"café", "КАФЕ", "CAFE"}, {"мор", "БЕРЕГ МОРЯ", "SEASHORE"}, {"sea", "БЕРЕГ МОРЯ", "SEASHORE"},
      {"beach", "ПЛЯЖ", "BEACH"}, {"пляж", "ПЛЯЖ", "BEACH"}, {"станц", "СТАНЦИЯ", "STATION"}, {"station", "СТАНЦИЯ", "STATION"},
      {"корабл", "КОРАБЛЬ", "SHIP"}, {"ship", "КОРАБЛЬ", "SHIP"}, {"замок", "ЗАМОК", "CASTLE"}, {"castle", "ЗАМОК", "CASTLE"},
      {"библиотек", "БИБЛИОТЕКА", "LIBRARY"}, {"library", "БИБЛИОТЕКА", "LIBRARY"}, {"завод", "ЗАВОД", "FACTORY"},
      {"factory", "ЗАВОД", "FACTORY"}, {"улиц", "УЛИЦА", "STREET"}, {"street", "УЛИЦА", "STREET"}, {"парк", "ПАРК", "PARK"},
      {"park", "ПАРК", "PARK"}, {"бар", "БАР", "BAR"}, {"bar", "БАР", "BAR"}, {"маяк", "МАЯК", "LIGHTHOUSE"},
      {"lighthouse", "МАЯК", "LIGHTHOUSE"}, {"космич", "КОСМИЧЕСКАЯ СТАНЦИЯ", "SPACE STATION"},
      {"space", "КОСМИЧЕСКАЯ СТАНЦИЯ", "SPACE STATION"}, {"ферм", "ФЕРМА", "FARM"}, {"farm", "ФЕРМА", "FARM"},
      {"остров", "ОСТРОВ", "ISLAND"}, {"island", "ОСТРОВ", "ISLAND"}, {"гор", "ГОРЫ", "MOUNTAINS"},
      {"mountain", "ГОРЫ", "MOUNTAINS"}, {"кухн", "КУХНЯ", "KITCHEN"}, {"kitchen", "КУХНЯ", "KITCHEN"},
      {"лаборатор", "ЛАБОРАТОРИЯ", "LABORATORY"}, {"lab", "ЛАБОРАТОРИЯ", "LABORATORY"}, {"театр", "ТЕАТР", "THEATRE"},
      {"theatre", "ТЕАТР", "THEATRE"}, {"theater", "ТЕАТР", "THEATER"}, {"поезд", "ПОЕЗД", "TRAIN"}, {"train", "ПОЕЗД", "TRAIN"},
  };
  return p;
}

bool exteriorPlace(std::string_view en) {
  for (auto e : {"STREETS", "FOREST", "WOODS", "SEASHORE", "BEACH", "PARK", "MOUNTAINS", "ISLAND", "STREET", "VILLAGE", "FARM"})
    if (text::startsWith(en, e) || en == e) return true;
  return false;
}

const std::vector<std::string_view> kStop = {
    "The", "A", "An", "In", "At", "On", "When", "After", "But", "And", "Or", "If", "As", "One", "Two", "His", "Her",
    "Their", "This", "That", "Then", "There", "He", "She", "They", "It", "We", "I", "You", "Every", "Each", "While",
    "Before", "During", "Years", "Now", "Once", "Soon", "Later", "Finally", "Meanwhile", "TARGET", "USER", "IDEA",
    "В", "На", "Но", "И", "А", "Он", "Она", "Они", "Его", "Её", "Когда", "После", "Это", "Там", "Однажды", "Теперь",
    "Потом", "Молодой", "Молодая", "Старый", "Старая", "Мы", "Я", "Ты", "Вы", "Каждый", "Пока", "До", "Во", "Из", "По"};

std::vector<std::string> namesIn(std::string_view idea) {
  std::vector<std::string> out;
  std::vector<std::string> ws = text::words(idea);
  for (const auto& w : ws) {
    std::u32string u = text::decode(w);
    if (u.size() < 2 || !text::isLetterCp(u[0]) || text::upperCp(u[0]) != u[0] || text::lowerCp(u[1]) != u[1]) continue;
    if (std::find(kStop.begin(), kStop.end(), w) != kStop.end()) continue;
    // a place word is not a name
    bool place = false;
    for (const auto& p : places()) if (text::startsWith(text::lower(w), p.stem)) place = true;
    if (place) continue;
    if (std::find(out.begin(), out.end(), w) == out.end()) out.push_back(w);
  }
  return out;
}

std::string conflictOf(std::string_view idea, bool ru) {
  std::vector<std::string> sents = text::sentences(idea);
  for (const auto& s : sents) {
    std::string l = text::lower(s);
    for (auto k : {" but ", " must ", " wants ", " against ", " until ", " before ", " has to ", " но ", " должен", " должна",
                   " хочет", " против", " пока ", " чтобы "})
      if (l.find(k) != std::string::npos) return s;
  }
  if (!sents.empty()) return sents.back();
  return ru ? "Всё меняется." : "Everything changes.";
}

// The user's sentence as a clause inside ours: no final stop, and a lower-case
// first letter unless it starts with a name ("Mark wants…" stays).
std::string asClause(std::string s) {
  while (!s.empty() && (s.back() == '.' || s.back() == '!' || s.back() == '?' || s.back() == ' ')) s.pop_back();
  if (text::endsWith(s, "…")) s.resize(s.size() - std::string_view("…").size());
  std::vector<std::string> ws = text::words(s);
  if (!ws.empty() && std::find(kStop.begin(), kStop.end(), ws.front()) != kStop.end()) s = text::lowerFirst(s);
  return s;
}

}  // namespace

Screenplay writeScreenplay(std::string_view ideaIn, std::string_view title, bool ru, std::optional<double> seconds) {
  std::string idea = text::flatten(ideaIn);
  // An idea written in the other language is never spliced into our sentences:
  // it is quoted as the author's own words, and the story uses our own phrases.
  const bool sameLanguage = text::isCyrillic(idea) == ru;
  std::vector<std::string> names = sameLanguage ? namesIn(idea) : std::vector<std::string>{};
  // Fill missing roles with names derived from the idea itself.
  static const std::vector<std::string_view> enNames = {"ANNA", "MARK", "LENA", "VICTOR", "SOFIA", "DANIEL", "IRIS", "LEO"};
  static const std::vector<std::string_view> ruNames = {"АННА", "МАРК", "ЛЕНА", "ВИКТОР", "СОФЬЯ", "ДАНИИЛ", "ИРИНА", "ЛЕВ"};
  size_t h = std::hash<std::string>{}(idea);
  while (names.size() < 2) {
    const auto& pool = ru ? ruNames : enNames;
    std::string n(pool[(h + names.size() * 3) % pool.size()]);
    n = text::capitalize(n);
    if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n); else ++h;
  }
  if (names.size() > 4) names.resize(4);
  std::vector<std::string> cues;
  for (const auto& n : names) cues.push_back(text::upper(n));

  std::vector<const Place*> found;
  std::string low = text::lower(idea);
  for (const auto& w : text::words(low))
    for (const auto& p : places())
      if (text::startsWith(w, p.stem) && (p.stem.size() >= 4 || w.size() <= p.stem.size() + 4)) {
        bool dup = false;
        for (const auto* q : found) if (q->en == p.en) dup = true;
        if (!dup) found.push_back(&p);
      }
  static const Place fallbackA{"", "КВАРТИРА", "APARTMENT"}, fallbackB{"", "УЛИЦА", "STREET"}, fallbackC{"", "КРЫША", "ROOFTOP"};
  for (const Place* f : {&fallbackA, &fallbackB, &fallbackC}) if (found.size() < 3) found.push_back(f);

  std::string conflict = sameLanguage ? conflictOf(idea, ru)
                                      : (ru ? "Ошибка одного может стоить всего." : "One mistake could cost them everything.");
  double minutes = seconds && *seconds > 0 ? *seconds / 60.0 : 6.0;
  int sceneCount = std::clamp(static_cast<int>(std::lround(minutes / 1.6)), 3, 90);
  int targetEighths = std::max(1, static_cast<int>(std::lround(minutes * 8)));

  const std::string& A = names[0];
  const std::string& B = names[1];
  auto heading = [&](int k) {
    const Place* p = found[k % found.size()];
    bool ext = exteriorPlace(p->en);
    static const std::vector<std::string_view> enT = {"DAY", "NIGHT", "MORNING", "EVENING"};
    static const std::vector<std::string_view> ruT = {"ДЕНЬ", "НОЧЬ", "УТРО", "ВЕЧЕР"};
    std::string tod(ru ? ruT[(k * 5 + 1) % 4] : enT[(k * 5 + 1) % 4]);
    if (ru) return std::string(ext ? "НАТ. " : "ИНТ. ") + std::string(p->ru) + " - " + tod;
    return std::string(ext ? "EXT. " : "INT. ") + std::string(p->en) + " - " + tod;
  };
  std::string out;
  std::string t = text::flatten(title);
  if (t.empty()) t = ru ? "Без названия" : "Untitled";
  out += "Title: " + t + "\n" + (ru ? "Credit: сценарий\nAuthor: Quillary\n\n" : "Credit: written by\nAuthor: Quillary\n\n");
  out += ru ? "ИЗ ЗАТЕМНЕНИЯ:\n\n" : "FADE IN:\n\n";

  std::string ideaShort = text::clip(idea, 160);
  std::string quoted = ru ? "«" + ideaShort + "»" : "\u201C" + ideaShort + "\u201D";
  std::string conflictShort = text::clip(conflict, 160);
  int perScene = std::max(1, targetEighths / sceneCount);
  for (int k = 0; k < sceneCount; ++k) {
    int act = k < sceneCount / 4 ? 1 : (k < sceneCount * 3 / 4 ? 2 : 3);
    bool first = k == 0, last = k == sceneCount - 1;
    const std::string& X = names[k % names.size()];
    const std::string& Y = names[(k + 1) % names.size()];
    std::string X_ = cues[k % cues.size()], Y_ = cues[(k + 1) % cues.size()];
    std::string block = heading(k) + "\n\n";
    // the author's idea in their own words, on its own line as a note
    if (first && !sameLanguage) block += std::string(ru ? "[[Замысел автора: " : "[[The author's idea: ") + quoted + "]]\n\n";
    std::string action, l1, l2, l3, l4;
    if (ru) {
      if (first) action = text::upper(X) + " появляется впервые." + (sameLanguage ? " " + ideaShort : "");
      else if (act == 1) action = X + " замечает первые признаки беды. " + Y + " пока ничего не подозревает.";
      else if (act == 2) action = "Ставки растут. " + conflictShort + " " + X + " и " + Y + " спорят.";
      else if (last) action = X + " и " + Y + " стоят рядом. Всё решено.";
      else action = "Развязка близко. " + X + " делает выбор.";
      l1 = act == 1 ? "Ты это видел? Здесь что-то не так." : act == 2 ? "Мы не можем отступить. Не сейчас." : "Я знаю, что делать.";
      l2 = act == 1 ? "Тебе кажется. Всё как всегда." : act == 2 ? "А если мы ошибаемся?" : "Тогда идём до конца.";
      l3 = "Посмотри на меня. " + conflictShort;
      l4 = "Хорошо. Но это в последний раз.";
    } else {
      if (first) action = text::upper(X) + " is introduced." + (sameLanguage ? " " + ideaShort : "");
      else if (act == 1) action = X + " notices the first sign of trouble. " + Y + " suspects nothing yet.";
      else if (act == 2) action = "The stakes rise. " + conflictShort + " " + X + " and " + Y + " argue.";
      else if (last) action = X + " and " + Y + " stand side by side. It is settled.";
      else action = "The end is near. " + X + " makes a choice.";
      l1 = act == 1 ? "Did you see that? Something is wrong here." : act == 2 ? "We can't back down. Not now." : "I know what to do.";
      l2 = act == 1 ? "You're imagining things. It's the same as always." : act == 2 ? "What if we're wrong?" : "Then we see it through.";
      l3 = "Look at me. " + conflictShort;
      l4 = "Fine. But this is the last time.";
    }
    block += action + "\n\n" + X_ + "\n" + l1 + "\n\n" + Y_ + "\n" + l2 + "\n\n";
    // lengthen the scene until it fills its share of the runtime
    ParsedScript probe = parseScreenplay(block);
    int guard = 0;
    while (!probe.scenes.empty() && sceneEighths(probe.scenes.back()) < perScene && guard++ < 30) {
      block += X_ + (guard % 3 == 1 ? (ru ? " (тихо)" : " (quietly)") : "") + "\n" + (guard % 2 ? l3 : l1) + "\n\n" + Y_ + "\n" +
               (guard % 2 ? l4 : l2) + "\n\n" + (ru ? X + " отворачивается. Пауза.\n\n" : X + " turns away. A pause.\n\n");
      probe = parseScreenplay(block);
    }
    if (!last) block += ru ? "СКЛЕЙКА:\n\n" : "CUT TO:\n\n";
    out += block;
  }
  out += ru ? "ЗАТЕМНЕНИЕ.\n" : "FADE OUT.\n";

  Screenplay s;
  s.title = t;
  s.language = ru ? "ru" : "en";
  s.content = out;
  if (sameLanguage) {
    std::string clause = asClause(conflictShort);
    s.logline = ru ? "Когда " + A + " сталкивается с тем, что " + clause + ", " + A + " и " + B + " должны решить, чем готовы пожертвовать."
                   : "When " + A + " faces this: " + clause + ", " + A + " and " + B + " must decide what they are willing to lose.";
  } else {
    // the quote keeps the author's own final stop; ours follows only when theirs is missing
    char last = ideaShort.empty() ? '.' : ideaShort.back();
    bool stopped = last == '.' || last == '!' || last == '?' || text::endsWith(ideaShort, "…");
    s.logline = (ru ? A + " и " + B + " должны решить, чем готовы пожертвовать. Замысел автора: "
                    : A + " and " + B + " must decide what they are willing to lose. The author's idea: ") +
                quoted + (stopped ? "" : ".");
  }
  s.logline = text::flatten(s.logline);
  s.synopsis = sameLanguage ? text::clip(idea, 400)
                            : (ru ? "Замысел автора: «" : "The author's idea: \u201C") + text::clip(idea, 380) + (ru ? "»" : "\u201D");
  return s;
}

}  // namespace quillary::engine::detail
