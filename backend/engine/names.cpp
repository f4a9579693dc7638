// Place and character names as a reader would file them: the time of day and
// the writer's notes that follow a heading are kept out of the place's name,
// spelling variants of one place share a key, and cue extensions are dropped.
#include "names.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "text.h"

namespace quillary::engine {
namespace {

// This is the role a word can play in the part of a heading after the place. classifyTail turns
// the mix of roles into a time, a note or nothing.
enum class Tok : unsigned char {
  Core,        // names a time: DAY, НОЧЬ, PRE-DAWN
  Modifier,    // kept beside a core word: EARLY, LATE, MAGIC HOUR, DAY TO NIGHT
  Relative,    // dropped: THE NEXT, ANOTHER, PRESENT, A FEW MINUTES
  Continuity,  // CONTINUOUS, LATER, SAME, ПОЗЖЕ
  Note,        // shot, story and period notes: FLASHBACK, VARIOUS SHOTS, DRIVING, 1973
};

// Maps upper-case words to roles and is built once, on first use. Lookups are exact, so keys must
// be upper case. emplace keeps the first role given, so a word listed twice, such as ПОЛДЕНЬ among
// the Core words, stays Core.
const std::unordered_map<std::string, Tok>& vocabulary() {
  static const std::unordered_map<std::string, Tok> v = [] {
    std::unordered_map<std::string, Tok> m;
    for (const char* w :
         {"DAY",      "NIGHT",       "MORNING",       "EVENING",    "AFTERNOON",     "DUSK",      "DAWN",
          "PRE-DAWN", "PREDAWN",     "SUNSET",        "SUNRISE",    "NOON",          "MIDDAY",    "MID-DAY",
          "MIDNIGHT", "TWILIGHT",    "NIGHTFALL",     "DAYBREAK",   "DAYTIME",       "NIGHTTIME", "NIGHT-TIME",
          "DAY-TIME", "MID-MORNING", "MID-AFTERNOON", "LATE-NIGHT", "EARLY-MORNING", "ДЕНЬ",      "НОЧЬ",
          "УТРО",     "ВЕЧЕР",       "РАССВЕТ",       "ЗАКАТ",      "СУМЕРКИ",       "ПОЛДЕНЬ",   "ПОЛНОЧЬ",
          "ДНЁМ",     "ДНЕМ",        "НОЧЬЮ",         "УТРОМ",      "ВЕЧЕРОМ",       "РАССВЕТОМ", "ЗАКАТОМ",
          "ЗАРЯ",     "ПОЛДЕНЬ",     "СУМЕРЕК"})
      m.emplace(w, Tok::Core);
    for (const char* w : {"EARLY", "LATE", "MAGIC", "GOLDEN", "BLUE", "HOUR", "TO", "/", "PRE", "РАННЕЕ", "РАННИЙ",
                          "РАННЯЯ", "ПОЗДНИЙ", "ПОЗДНЯЯ", "ПОЗДНЕЕ", "ГЛУБОКАЯ", "ГЛУБОКИЙ", "ПЕРЕД"})
      m.emplace(w, Tok::Modifier);
    for (const char* w :
         {"THE",       "NEXT",      "ANOTHER", "FOLLOWING", "PRESENT",   "A",         "AN",        "FEW",    "SOME",
          "ONE",       "TWO",       "THREE",   "SEVERAL",   "MINUTES",   "MINUTE",    "HOURS",     "DAYS",   "WEEKS",
          "MONTHS",    "YEARS",     "WEEK",    "MONTH",     "YEAR",      "TIME",      "AND",       "THAT",   "THIS",
          "ЭТОТ",      "ТОТ",       "ТО",      "ВРЕМЯ",     "СЛЕДУЮЩИЙ", "СЛЕДУЮЩЕЕ", "СЛЕДУЮЩАЯ", "ДРУГОЙ", "ДРУГОЕ",
          "НАСТОЯЩЕЕ", "НЕСКОЛЬКО", "МИНУТ",   "МИНУТУ",    "ЧАС",       "ЧАСА",      "ЧАСОВ",     "ДНЕЙ",   "ЛЕТ",
          "ГОД",       "ЧЕРЕЗ",     "И",       "НА",        "ТОЙ"})
      m.emplace(w, Tok::Relative);
    for (const char* w :
         {"CONTINUOUS", "CONT", "CONT'D", "CONTD", "LATER", "EARLIER", "MOMENTS", "MOMENT", "SHORTLY", "SIMULTANEOUS",
          "SAME", "ЖЕ", "ПОЗЖЕ", "РАНЕЕ", "НЕПРЕРЫВНО", "ПРОДОЛЖЕНИЕ", "ТОГДА", "СПУСТЯ", "ОДНОВРЕМЕННО"})
      m.emplace(w, Tok::Continuity);
    for (const char* w :
         {"FLASHBACK", "FLASH-BACK", "FLASHFORWARD", "FLASH-FORWARD", "DREAM",       "SEQUENCE",     "FANTASY",
          "MEMORY",    "NIGHTMARE",  "VISION",       "PAST",          "PRESENT-DAY", "VARIOUS",      "SHOTS",
          "SHOT",      "SERIES",     "OF",           "MONTAGE",       "DRIVING",     "MOVING",       "TRAVELLING",
          "TRAVELING", "STATIONARY", "PARKED",       "ESTABLISHING",  "INTERCUT",    "SLOW",         "MOTION",
          "B&W",       "STOCK",      "FOOTAGE",      "CIRCA",         "MID",         "VERSION",      "STORY",
          "SUMMER",    "WINTER",     "SPRING",       "AUTUMN",        "FALL",        "ВОСПОМИНАНИЕ", "ВОСПОМИНАНИЯ",
          "ФЛЭШБЭК",   "ФЛЕШБЭК",    "ФЛЕШБЕК",      "СОН",           "ВИДЕНИЕ",     "ПРОШЛОЕ",      "В",
          "ДВИЖЕНИИ",  "ДВИЖЕНИЕ",   "РАЗНЫЕ",       "ПЛАНЫ",         "МОНТАЖ",      "ХРОНИКА",      "ЛЕТО",
          "ЗИМА",      "ВЕСНА",      "ОСЕНЬ",        "ЛЕТОМ",         "ЗИМОЙ",       "ВЕСНОЙ",       "ОСЕНЬЮ",
          "ГОДЫ",      "ГОДА"})
      m.emplace(w, Tok::Note);
    return m;
  }();
  return v;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "1973", "'70S", "1970S", "70-Х", "'73": a year or a decade.
bool isPeriodToken(std::string_view w) {
  // A leading apostrophe or backtick is dropped but remembered, because a bare two-digit number
  // counts only with it: "'73" is a period, "73" is not.
  bool apostrophe = !w.empty() && (w.front() == '\'' || w.front() == '`');
  if (apostrophe) w.remove_prefix(1);
  size_t d = 0;
  while (d < w.size() && isDigit(w[d])) ++d;
  std::string_view rest = w.substr(d);
  bool decade = rest == "S" || rest == "'S" || rest == "-Х" || rest == "-Е" || rest == "-ЫЕ" || rest == "Х";
  // Four digits need a leading 1 or 2, followed by nothing or by a decade suffix: "1973" and
  // "1970S" pass, while "3000" and "1973A" fail.
  if (d == 4) return (w[0] == '1' || w[0] == '2') && (rest.empty() || decade);
  // Two digits need a decade suffix ("70S", "70-Х") or the apostrophe. Any other digit count, zero
  // included, is no period.
  return d == 2 && (decade || (apostrophe && rest.empty()));
}

// Splits on spaces, slashes and commas, and trims quotes and punctuation from each token's ends.
// Each slash is also kept as a token of its own, so "DAY/NIGHT" gives DAY, /, NIGHT.
std::vector<std::string> tokens(std::string_view part) {
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    while (!cur.empty() && std::string_view(".,:;!?\"").find(cur.back()) != std::string_view::npos) cur.pop_back();
    while (!cur.empty() && (cur.front() == '"' || cur.front() == '.')) cur.erase(cur.begin());
    if (!cur.empty()) out.push_back(cur);
    cur.clear();
  };
  for (char c : part) {
    if (c == ' ' || c == '/' || c == ',')
      flush();
    else
      cur.push_back(c);
    if (c == '/') out.push_back("/");  // kept between two times: "DAY/NIGHT"
  }
  flush();
  return out;
}

}  // namespace

// An empty TailPart comes back as soon as any token is neither a period nor a vocabulary word, so
// "NIGHT RIDER" is no time. A part made only of Relative words, such as "THE NEXT", also yields
// nothing.
TailPart classifyTail(std::string_view partUpper) {
  TailPart r;
  std::vector<std::string> ws = tokens(partUpper);
  if (ws.empty()) return r;
  const auto& v = vocabulary();
  bool core = false, cont = false, note = false, period = false, onlyRelative = true;
  std::vector<std::string> kept;
  std::string contWord;
  for (const auto& w : ws) {
    if (isPeriodToken(w)) {
      period = note = true;
      onlyRelative = false;
      continue;
    }
    auto it = v.find(w);
    if (it == v.end()) return TailPart{};
    switch (it->second) {
      case Tok::Core:
        core = true;
        kept.push_back(w);
        onlyRelative = false;
        break;
      case Tok::Modifier:
        kept.push_back(w);
        onlyRelative = false;
        break;
      case Tok::Relative: break;
      case Tok::Continuity:
        cont = true;
        onlyRelative = false;
        if (contWord.empty()) contWord = w;
        break;
      case Tok::Note:
        note = true;
        onlyRelative = false;
        break;
    }
  }
  if (onlyRelative && !core) return TailPart{};
  // a note that also names a time ("PRESENT DAY", "DAY [FLASHBACK]" split earlier) keeps both readings
  if (core) {
    // modifiers only count beside a core word: "DAY TO NIGHT", "MAGIC HOUR", "EARLY MORNING"
    while (!kept.empty() && (kept.front() == "TO" || kept.front() == "/")) kept.erase(kept.begin());
    while (!kept.empty() && v.at(kept.back()) == Tok::Modifier && kept.back() != "HOUR") kept.pop_back();
    // "NIGHT/LATER" leaves a slash that joins nothing
    for (size_t k = 1; k + 1 < kept.size(); ++k)
      if (kept[k] == "/" && (v.at(kept[k + 1]) != Tok::Core || v.at(kept[k - 1]) != Tok::Core))
        kept.erase(kept.begin() + k--);
    // Kept words are joined with spaces except around a slash: DAY, /, NIGHT gives "DAY/NIGHT",
    // while DAY, TO, NIGHT gives "DAY TO NIGHT".
    std::string joined;
    for (size_t k = 0; k < kept.size(); ++k) {
      bool glue = kept[k] == "/" || (k > 0 && kept[k - 1] == "/");
      if (k && !glue) joined += ' ';
      joined += kept[k];
    }
    // Relative, continuity and note words never reach the time, so "LATER THAT NIGHT" gives the
    // time "NIGHT" with kind Time.
    r.time = joined;
  } else if (std::find(kept.begin(), kept.end(), "HOUR") != kept.end() &&
             (std::find(kept.begin(), kept.end(), "MAGIC") != kept.end() ||
              std::find(kept.begin(), kept.end(), "GOLDEN") != kept.end() ||
              std::find(kept.begin(), kept.end(), "BLUE") != kept.end())) {
    // Without a core word, only HOUR together with MAGIC, GOLDEN or BLUE makes a time. It is then
    // treated as core when the kind is chosen.
    r.time = text::join(kept, " ");
    core = true;
  } else if (cont) {
    // the usual spellings of "no time passes" and "time has passed"
    bool moments =
        std::find(ws.begin(), ws.end(), "MOMENTS") != ws.end() || std::find(ws.begin(), ws.end(), "MOMENT") != ws.end();
    // The first continuity word decides and is mapped to one spelling. "CONT'D" becomes
    // CONTINUOUS, "MOMENTS LATER" stays MOMENTS LATER, "A FEW MINUTES LATER" becomes LATER, and
    // "SAME TIME" becomes SAME.
    if (contWord == "CONT" || contWord == "CONT'D" || contWord == "CONTD") contWord = "CONTINUOUS";
    if (contWord == "MOMENTS" || contWord == "MOMENT") contWord = "LATER";
    if (contWord == "ТОГДА") contWord = "ТОГДА ЖЕ";
    if (contWord == "ЖЕ") contWord = "ТО ЖЕ ВРЕМЯ";
    if (contWord == "СПУСТЯ") contWord = "ПОЗЖЕ";
    r.time = moments && contWord == "LATER" ? "MOMENTS LATER" : contWord;
  } else if (!note) {
    // This is reached by modifiers without a core word, for example "EARLY" alone.
    return TailPart{};
  }
  // A time with a note word or period beside it, such as "DAY 1973", is TimeAndNote. A time alone
  // is Time. Notes or periods without any time, such as "FLASHBACK", are Note with an empty time.
  r.kind = core || cont ? (note ? TailPart::TimeAndNote : TailPart::Time) : TailPart::Note;
  r.period = period;
  return r;
}

// True for times that only tie to the previous scene. These are the listed SAME forms, or a tail
// whose time has no core word and is not one of the three named hours, such as CONTINUOUS or
// MOMENTS LATER.
bool isContinuityTime(std::string_view t) {
  if (t.empty()) return false;
  if (t == "SAME" || t == "SAME TIME" || t == "ТО ЖЕ ВРЕМЯ" || t == "ТОГДА ЖЕ") return true;
  TailPart p = classifyTail(t);
  if (p.kind == TailPart::None || p.time.empty()) return false;
  for (const auto& w : tokens(p.time)) {
    auto it = vocabulary().find(w);
    if (it != vocabulary().end() && it->second == Tok::Core) return false;
  }
  return p.time != "MAGIC HOUR" && p.time != "GOLDEN HOUR" && p.time != "BLUE HOUR";
}

// Buckets a heading time into night, dusk, dawn, morning or day. Continuity times and unrecognised
// times give "".
const char* timeClass(std::string_view t) {
  if (t.empty() || isContinuityTime(t)) return "";
  std::string s(t);
  // Any "X TO Y" transition counts as dusk whatever its ends, and so do MAGIC HOUR and GOLDEN
  // HOUR.
  if (s.find(" TO ") != std::string::npos || s == "MAGIC HOUR" || s == "GOLDEN HOUR") return "dusk";
  if (s == "BLUE HOUR") return "dawn";
  // the last core word decides: "LATE NIGHT" is night, "EARLY MORNING" is dawn
  std::vector<std::string> ws = tokens(s);
  // EARLY, РАННЕЕ, ПЕРЕД, or a time starting with PRE turns morning into dawn. LATE or ПОЗДНИЙ
  // turns evening into night.
  bool early = std::find(ws.begin(), ws.end(), "EARLY") != ws.end() ||
               std::find(ws.begin(), ws.end(), "РАННЕЕ") != ws.end() ||
               std::find(ws.begin(), ws.end(), "ПЕРЕД") != ws.end() || s.find("PRE") == 0;
  bool late =
      std::find(ws.begin(), ws.end(), "LATE") != ws.end() || std::find(ws.begin(), ws.end(), "ПОЗДНИЙ") != ws.end();
  // The scan runs from the last token back, so the last recognised word decides: "DAY/NIGHT" is
  // night, and "NIGHT/DAY" is day.
  for (auto it = ws.rbegin(); it != ws.rend(); ++it) {
    const std::string& w = *it;
    if (w == "NIGHT" || w == "MIDNIGHT" || w == "NIGHTTIME" || w == "NIGHT-TIME" || w == "LATE-NIGHT" || w == "НОЧЬ" ||
        w == "НОЧЬЮ" || w == "ПОЛНОЧЬ")
      return "night";
    if (w == "DUSK" || w == "SUNSET" || w == "TWILIGHT" || w == "NIGHTFALL" || w == "ЗАКАТ" || w == "ЗАКАТОМ" ||
        w == "СУМЕРКИ" || w == "СУМЕРЕК")
      return "dusk";
    if (w == "EVENING" || w == "ВЕЧЕР" || w == "ВЕЧЕРОМ") return late ? "night" : "dusk";
    if (w == "DAWN" || w == "PRE-DAWN" || w == "PREDAWN" || w == "SUNRISE" || w == "DAYBREAK" || w == "EARLY-MORNING" ||
        w == "РАССВЕТ" || w == "РАССВЕТОМ" || w == "ЗАРЯ")
      return "dawn";
    if (w == "MORNING" || w == "MID-MORNING" || w == "УТРО" || w == "УТРОМ") return early ? "dawn" : "morning";
    if (w == "DAY" || w == "DAYTIME" || w == "DAY-TIME" || w == "NOON" || w == "MIDDAY" || w == "MID-DAY" ||
        w == "AFTERNOON" || w == "MID-AFTERNOON" || w == "ДЕНЬ" || w == "ДНЁМ" || w == "ДНЕМ" || w == "ПОЛДЕНЬ")
      return "day";
  }
  return "";
}

// Only names that text::isCyrillic accepts are changed. Any other name is returned unchanged.
std::string unifyScript(std::string_view name) {
  if (!text::isCyrillic(name)) return std::string(name);
  // Latin letters that look Cyrillic, in a mostly Cyrillic name ("МАШA")
  static const std::array<std::pair<char32_t, char32_t>, 12> look = {{{'A', 0x410},
                                                                      {'B', 0x412},
                                                                      {'E', 0x415},
                                                                      {'K', 0x41A},
                                                                      {'M', 0x41C},
                                                                      {'H', 0x41D},
                                                                      {'O', 0x41E},
                                                                      {'P', 0x420},
                                                                      {'C', 0x421},
                                                                      {'T', 0x422},
                                                                      {'X', 0x425},
                                                                      {'Y', 0x423}}};
  // Each Latin capital found in the table is swapped for its Cyrillic partner. Lowercase Latin
  // letters are left alone.
  std::u32string u = text::decode(name);
  for (auto& c : u)
    for (const auto& [from, to] : look)
      if (c == from) {
        c = to;
        break;
      }
  return text::encode(u);
}

namespace {

// Builds a comparison key. The name is upper-cased and passed through unifyScript. Apostrophes are
// dropped, Ё becomes Е, and table entries marked * keep their code point. Runs of other
// non-letters become one space, with none at either end. Example: "MRS. O'HARA" gives "MRS OHARA".
std::string spellingKey(std::string_view name, bool keepHash) {
  std::u32string u = text::decode(unifyScript(text::upper(name)));
  std::u32string out;
  bool blank = false;
  for (char32_t c : u) {
    if (c == '\'' || c == 0x2019 || c == '`') continue;  // "JOE'S" and "JOES" are one bar
    if (c == 0x401) c = 0x415;                           // Ё and Е are written interchangeably
    if (c >= 0xC0 && c <= 0xDD) {                        // "CAFÉ" is "CAFE"
      static const char32_t base[] = U"AAAAAAACEEEEIIIIDNOOOOO*OUUUUY";
      if (base[c - 0xC0] != '*') c = base[c - 0xC0];
    }
    // keepHash lets locationKey keep "#", so "ROOM #2" and "ROOM 2" stay distinct places.
    // characterKey drops it, so "GUARD #2" and "GUARD 2" match.
    bool keep = text::isLetterCp(c) || (c >= '0' && c <= '9') || (keepHash && c == '#');
    if (c == '&') {  // "BED & BREAKFAST" is "BED AND BREAKFAST"
      if (!out.empty() && !blank) out.push_back(' ');
      out += U"AND";
      blank = true;
      continue;
    }
    if (!keep) {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return text::encode(out);
}

}  // namespace

std::string locationKey(std::string_view location) {
  std::string key = spellingKey(location, true);
  // A leading "THE " is removed for places only, so "THE BIG TOP" and "BIG-TOP" both key as "BIG
  // TOP".
  if (text::startsWith(key, "THE ") && key.size() > 4) key = key.substr(4);
  return key;
}

std::string characterKey(std::string_view name) {
  // "MRS. O'HARA" and "MRS OHARA", "GUARD #2" and "GUARD 2" are one person; "THE STRANGER" keeps its article
  return spellingKey(name, false);
}

std::string normaliseCueName(std::string_view raw) {
  std::string n = text::flatten(raw);
  // "GUARD # 2" is "GUARD #2"
  for (size_t p = n.find("# "); p != std::string::npos; p = n.find("# ", p)) n.erase(p + 1, 1);
  // extensions written without brackets
  for (bool again = true; again;) {
    again = false;
    for (std::string_view tail : {" CONT'D", " CONT’D", " CONTD", " CONT.", " CONT", " (CONT'D", " ПРОД.", " ПРОД",
                                  " V.O.", " O.S.", " O.C.", " З.К.", " ЗК"}) {
      // Bracketless extensions are stripped repeatedly until none is left, so "JOHN V.O. CONT'D"
      // loses both. The size check keeps at least two characters before the tail, so a name is
      // never reduced to nothing.
      if (n.size() > tail.size() + 1 && text::endsWith(n, tail)) {
        n.resize(n.size() - tail.size());
        again = true;
      }
    }
  }
  while (!n.empty() && (n.back() == ':' || n.back() == ' ')) n.pop_back();
  // Trailing colons and spaces are removed before unifyScript, so "МАШA:" and "МАША" come out
  // alike.
  return unifyScript(n);
}

bool isCueStopWord(std::string_view upperName) {
  // capitals before a colon that introduce on-screen text or camera notes, not a speaker
  static const std::array<std::string_view, 44> stop = {
      "SUPER",    "TITLE",         "TITLES",      "CARD",           "TITLE CARD",
      "INSERT",   "NOTE",          "NOTES",       "MONTAGE",        "SERIES OF SHOTS",
      "INTERCUT", "FLASHBACK",     "CHYRON",      "TEXT",           "CAPTION",
      "SUBTITLE", "SUBTITLES",     "LEGEND",      "SIGN",           "POV",
      "LATER",    "BACK TO SCENE", "END MONTAGE", "END FLASHBACK",  "ON SCREEN",
      "ON TV",    "ANGLE",         "CLOSE",       "WIDE",           "THE END",
      "ТИТР",     "ТИТРЫ",         "НАДПИСЬ",     "ПРИМЕЧАНИЕ",     "ВСТАВКА",
      "МОНТАЖ",   "ФЛЭШБЭК",       "КРУПНО",      "ПЛАН",           "ЗТМ",
      "КОНЕЦ",    "ПОЗЖЕ",         "ЭКРАН",       "ГОЛОС ЗА КАДРОМ"};
  // Whole names are matched exactly against the list.
  if (std::find(stop.begin(), stop.end(), upperName) != stop.end()) return true;
  // A name ending in one of these words, such as "CLOSE ON" or "INSERT SHOT", is also a stop word.
  // The leading space means names like "RON" or "DEVON" are not caught by " ON".
  for (std::string_view end : {" ON", " TO", " OF", " SHOT", " SHOTS", " ANGLE", " CARD", " ПЛАН"})
    if (text::endsWith(upperName, end)) return true;
  return false;
}

}  // namespace quillary::engine
