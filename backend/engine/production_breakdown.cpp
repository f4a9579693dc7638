/*
 * Builds a production breakdown sheet for each stored scene. Every scene text is parsed first, and
 * one cast is built from all of them. Then, for each scene, the first real heading sets
 * inside/outside, light and location, the eighths are summed, and every cue and action paragraph
 * is scanned for elements. Elements come from cast members named in cues or action, from runs of
 * capital words sorted by classifySpan, and from lower-case cue words found in fixed English and
 * Russian tables through a first-letter index. A per-scene Collector drops repeats and orders the
 * result by category.
 */
#include "production_breakdown.h"

#include <algorithm>
#include <map>
#include <set>

#include "capitals.h"
#include "internal.h"
#include "text.h"

namespace quillary::engine {

namespace {

using detail::Cast;

// A cue word of a category: its name on the sheet and the forms that find it.
// A form of four letters or more also finds its inflections (a Russian case
// ending, an English plural): the word may go on by up to three letters.
struct Cue {
  std::string_view name;
  std::vector<std::string_view> forms;
};
struct CategoryCues {
  std::string_view category;
  std::vector<Cue> cues;
};

// Built once on first call. The order here matters: CueIndex keeps entries in table order, and
// match reports only the first form that finds a word, so an earlier category or cue wins a word
// that two forms could find.
const std::vector<CategoryCues>& cueTables() {
  static const std::vector<CategoryCues> tables = {
      {"background",
       {{"crowd", {"crowd"}},
        {"passers-by", {"passers-by", "passersby", "bystanders"}},
        {"patrons", {"patrons"}},
        {"guests", {"guests"}},
        {"diners", {"diners"}},
        {"толпа", {"толп"}},
        {"прохожие", {"прохож"}},
        {"посетители", {"посетител"}},
        {"гости", {"гости", "гостей"}},
        {"зеваки", {"зевак"}}}},
      {"props",
       {{"gun", {"gun"}},
        {"pistol", {"pistol"}},
        {"revolver", {"revolver"}},
        {"rifle", {"rifle"}},
        {"knife", {"knife", "knives"}},
        {"phone", {"phone", "cellphone"}},
        {"letter", {"letter"}},
        {"briefcase", {"briefcase"}},
        {"suitcase", {"suitcase"}},
        {"camera", {"camera"}},
        {"book", {"book"}},
        {"bottle", {"bottle"}},
        {"glass", {"glass"}},
        {"cigarette", {"cigarette"}},
        {"keys", {"key"}},
        {"wallet", {"wallet"}},
        {"пистолет", {"пистолет"}},
        {"револьвер", {"револьвер"}},
        {"ружьё", {"ружь", "ружье", "ружьё"}},
        {"нож", {"нож", "ножом", "ножа"}},
        {"телефон", {"телефон"}},
        {"письмо", {"письм"}},
        {"чемодан", {"чемодан"}},
        {"книга", {"книг"}},
        {"бутылка", {"бутылк"}},
        {"стакан", {"стакан"}},
        {"сигарета", {"сигарет"}},
        {"ключи", {"ключ"}},
        {"кошелёк", {"кошел"}}}},
      {"wardrobe",
       {{"coat", {"coat", "overcoat", "raincoat"}},
        {"jacket", {"jacket"}},
        {"dress", {"dress"}},
        {"suit", {"suit"}},
        {"uniform", {"uniform"}},
        {"hat", {"hat"}},
        {"gloves", {"glove"}},
        {"boots", {"boot"}},
        {"scarf", {"scarf", "scarves"}},
        {"tie", {"tie", "necktie"}},
        {"tuxedo", {"tuxedo"}},
        {"пальто", {"пальто"}},
        {"куртка", {"куртк"}},
        {"платье", {"плать"}},
        {"костюм", {"костюм"}},
        {"мундир", {"мундир"}},
        {"шляпа", {"шляп"}},
        {"перчатки", {"перчатк"}},
        {"сапоги", {"сапог"}},
        {"шарф", {"шарф"}},
        {"галстук", {"галстук"}},
        {"тельняшка", {"тельняшк"}}}},
      {"makeup_hair",
       {{"blood", {"blood", "bloody", "bloodied"}},
        {"scar", {"scar", "scars", "scarred"}},
        {"bruise", {"bruise", "bruised"}},
        {"wound", {"wound", "wounded"}},
        {"tattoo", {"tattoo", "tattooed"}},
        {"wig", {"wig", "wigs"}},
        {"beard", {"beard", "bearded"}},
        {"moustache", {"moustache", "mustache"}},
        {"make-up", {"makeup", "make-up"}},
        {"кровь", {"кровь", "крови", "окровавл"}},
        {"шрам", {"шрам"}},
        {"синяк", {"синяк"}},
        {"рана", {"рана", "раны", "рану", "раной", "ранен"}},
        {"татуировка", {"татуировк"}},
        {"парик", {"парик"}},
        {"борода", {"бород"}},
        {"усы", {"усы", "усами"}},
        {"грим", {"грим"}}}},
      {"vehicles",
       {{"car", {"car", "cars"}},
        {"truck", {"truck", "pickup"}},
        {"taxi", {"taxi", "cab"}},
        {"bus", {"bus", "buses"}},
        {"motorcycle", {"motorcycle", "motorbike"}},
        {"bicycle", {"bicycle", "bike"}},
        {"helicopter", {"helicopter"}},
        {"ambulance", {"ambulance"}},
        {"boat", {"boat", "boats"}},
        {"train", {"train", "trains"}},
        {"машина", {"машин"}},
        {"автомобиль", {"автомобил"}},
        {"грузовик", {"грузовик"}},
        {"такси", {"такси"}},
        {"автобус", {"автобус"}},
        {"мотоцикл", {"мотоцикл"}},
        {"велосипед", {"велосипед"}},
        {"вертолёт", {"вертолёт", "вертолет"}},
        {"лодка", {"лодк"}},
        {"поезд", {"поезд"}},
        {"трактор", {"трактор"}}}},
      {"animals",
       {{"dog", {"dog", "dogs", "puppy"}},
        {"cat", {"cat", "cats", "kitten"}},
        {"horse", {"horse"}},
        {"cow", {"cow", "cows"}},
        {"bird", {"bird", "birds"}},
        {"chicken", {"chicken", "hen", "hens"}},
        {"rat", {"rat", "rats"}},
        {"собака", {"собак", "пёс", "пса", "псом"}},
        {"кот", {"кот", "кота", "котом", "коту", "кошк", "котён"}},
        {"лошадь", {"лошад", "конь", "коня"}},
        {"корова", {"коров"}},
        {"птица", {"птиц"}},
        {"курица", {"куриц", "кур"}},
        {"галчонок", {"галчон", "галк"}},
        {"крыса", {"крыс"}}}},
      {"special_effects",
       {{"explosion", {"explosion", "explodes", "exploding"}},
        {"fire", {"fire", "flames", "blaze"}},
        {"smoke", {"smoke", "smoking"}},
        {"rain", {"rain", "raining", "downpour"}},
        {"snow", {"snow", "snowing"}},
        {"fog", {"fog", "mist"}},
        {"gunshot", {"gunshot", "gunfire"}},
        {"sparks", {"spark", "sparks"}},
        {"взрыв", {"взрыв"}},
        {"огонь", {"огонь", "огня", "огнём", "пламя", "пламен"}},
        {"дым", {"дым", "дыма", "дымом"}},
        {"дождь", {"дождь", "дождя", "ливень", "ливня"}},
        {"снег", {"снег"}},
        {"туман", {"туман"}},
        {"выстрел", {"выстрел"}},
        {"искры", {"искр"}}}},
      {"stunts",
       {{"fight", {"fight", "fights", "fighting", "brawl"}},
        {"fall", {"falls", "fell", "tumbles"}},
        {"jump", {"jumps", "leaps"}},
        {"crash", {"crash", "crashes"}},
        {"punch", {"punch", "punches"}},
        {"chase", {"chase", "chases"}},
        {"драка", {"драк", "дерутся", "дерётся"}},
        {"падение", {"падает", "упал", "упала", "падени"}},
        {"прыжок", {"прыгает", "прыгнул", "прыжок", "прыжк"}},
        {"авария", {"авари"}},
        {"удар", {"удар", "бьёт", "бьет"}},
        {"погоня", {"погон"}}}},
      {"sound",
       {{"music", {"music"}},
        {"radio", {"radio"}},
        {"doorbell", {"doorbell"}},
        {"thunder", {"thunder"}},
        {"siren", {"siren", "sirens"}},
        {"музыка", {"музык"}},
        {"радио", {"радио"}},
        {"звонок", {"звонок", "звонит"}},
        {"гром", {"гром", "грома"}},
        {"сирена", {"сирен"}}}},
      {"set_dressing",
       {{"table", {"table", "tables"}},
        {"sofa", {"sofa", "couch"}},
        {"bed", {"bed", "beds"}},
        {"lamp", {"lamp", "lamps"}},
        {"curtains", {"curtain", "curtains"}},
        {"poster", {"poster", "posters"}},
        {"painting", {"painting", "paintings", "portrait"}},
        {"bookshelf", {"bookshelf", "bookshelves", "bookcase"}},
        {"desk", {"desk", "desks"}},
        {"стол", {"стол", "стола", "столом", "столу", "столе"}},
        {"диван", {"диван"}},
        {"кровать", {"кроват"}},
        {"лампа", {"ламп"}},
        {"шторы", {"штор"}},
        {"плакат", {"плакат"}},
        {"картина", {"картин"}},
        {"шкаф", {"шкаф"}},
        {"печка", {"печк", "печь"}}}},
  };
  return tables;
}

// Exact equality always finds. Otherwise the form must be at least four letters long (counted by
// text::length, not bytes) and a prefix of the word, with at most three letters left over. So
// "пистолет" finds "пистолетом" (remainder "ом", 2 letters), but "машин" does not find
// "машинально" (remainder "ально", 5).
bool formFinds(std::string_view form, std::string_view word) {
  if (word == form) return true;
  // Short forms find only themselves, so "cat" does not find "catch". This is why the tables list
  // plurals such as "cars" and "rats" explicitly.
  if (text::length(form) < 4 || !text::startsWith(word, form)) return false;
  // "пистолетом", "phones", not "машинально"
  return text::length(word.substr(form.size())) <= 3;
}

// Cue words by their first letter's bytes, so that each word of the text
// meets only the forms that could find it.
struct CueIndex {
  // The views point into the static tables of cueTables, so they stay valid as long as the program
  // runs.
  struct Entry {
    std::string_view form, category, name;
  };
  // Within one key, entries keep table order, which decides which cue match reports first.
  std::map<std::string, std::vector<Entry>, std::less<>> byLead;
  CueIndex() {
    for (const auto& table : cueTables())
      for (const auto& cue : table.cues)
        for (auto form : cue.forms) byLead[lead(form)].push_back({form, table.category, cue.name});
  }
  // One byte for an ASCII letter, two otherwise, which covers a Cyrillic letter in UTF-8. "gun"
  // files under "g" and "нож" under the two bytes of "н". An empty word gives an empty key.
  static std::string lead(std::string_view w) {
    size_t n = w.empty() ? 0 : (static_cast<unsigned char>(w[0]) < 0x80 ? 1 : 2);
    return std::string(w.substr(0, n));
  }
  template <class F>
  void match(std::string_view word, F&& found) const {
    auto it = byLead.find(lead(word));
    if (it == byLead.end()) return;
    for (const auto& e : it->second)
      if (formFinds(e.form, word)) {
        found(e.category, e.name);
        return;
      }
  }
};

// One shared index, built on first use from cueTables.
const CueIndex& cueIndex() {
  static const CueIndex index;
  return index;
}

// A word counts as upper case when it has at least two letters and none of them is left unchanged
// by lowering. Other marks are ignored. "O'NEIL" passes. "Bob" fails at "o", and a lone "A" or "I"
// fails on the count.
bool upperWord(std::u32string_view w) {
  int letters = 0;
  for (char32_t c : w) {
    if (!text::isLetterCp(c)) continue;
    if (text::lowerCp(c) == c) return false;
    ++letters;
  }
  return letters >= 2;
}

// run is the text of the capital words. before holds up to 40 characters preceding it, which
// classifySpan reads as context.
struct CapsRun {
  std::string run, before;
};

// Runs of words in capitals inside a paragraph of action, with the text just before each.
std::vector<CapsRun> capsRuns(std::string_view paragraph) {
  // Decoded to code points so that the 40-character window and the word bounds count characters,
  // not UTF-8 bytes.
  std::u32string u = text::decode(paragraph);
  std::vector<CapsRun> out;
  size_t i = 0, runStart = std::u32string::npos, runEnd = 0;
  auto close = [&] {
    if (runStart == std::u32string::npos) return;
    // Clamped at the paragraph start when the run begins within its first 40 characters.
    size_t from = runStart > 40 ? runStart - 40 : 0;
    out.push_back({text::encode(u.substr(runStart, runEnd - runStart)), text::encode(u.substr(from, runStart - from))});
    runStart = std::u32string::npos;
  };
  while (i < u.size()) {
    if (!text::isLetterCp(u[i])) {
      // a sentence end or a comma ends the run; blanks and hyphens inside it do not
      if (u[i] != U' ' && u[i] != U'-' && u[i] != U'\'') close();
      ++i;
      continue;
    }
    size_t j = i;
    while (j < u.size() && (text::isLetterCp(u[j]) || u[j] == U'\'' || u[j] == U'-')) ++j;
    // runEnd stops at the last capital word, so a trailing blank is not part of the run. For "He
    // grabs HIS REVOLVER, then" the run is "HIS REVOLVER", with "He grabs " before it; the comma
    // closes it.
    if (upperWord(std::u32string_view(u).substr(i, j - i))) {
      if (runStart == std::u32string::npos) runStart = i;
      runEnd = j;
    } else {
      close();
    }
    i = j;
  }
  // A run that reaches the paragraph's end is still emitted.
  close();
  return out;
}

// "his REVOLVER" is "revolver" on the sheet: no article or possessive in front.
std::string elementName(std::string_view run) {
  // Leading articles and possessives are dropped, but the last word always stays. So "THE" alone
  // gives "the", and "HIS REVOLVER" gives "revolver".
  std::vector<std::string> ws = text::words(text::lower(run));
  static const std::set<std::string, std::less<>> lead = {"a",   "an",   "the",  "his",  "her",  "their", "its",  "my",
                                                          "our", "your", "some", "this", "that", "these", "those"};
  size_t k = 0;
  while (k + 1 < ws.size() && lead.count(ws[k])) ++k;
  return text::join(std::vector<std::string>(ws.begin() + static_cast<long>(k), ws.end()), " ");
}

// Only these four span kinds become elements. Any other kind gives null, and collectScene skips
// the run.
const char* runCategory(SpanKind kind) {
  switch (kind) {
    case SpanKind::Group: return "background";
    case SpanKind::Prop: return "props";
    case SpanKind::Vehicle: return "vehicles";
    case SpanKind::Sound: return "sound";
    default: return nullptr;
  }
}

// Elements of one sheet, without repeats, listed in category order at the end.
class Collector {
 public:
  // The key joins the category and the lowered name, so "Revolver" and "revolver" under one
  // category are one element, and the first spelling seen is the one kept. The same name under two
  // categories is kept twice. A name that trims to empty is dropped.
  void add(std::string_view category, std::string name) {
    name = text::trim(name);
    if (name.empty()) return;
    std::string key = std::string(category) + '\n' + text::lower(name);
    if (!seen_.insert(key).second) return;
    found_.push_back({std::string(category), std::move(name)});
  }
  bool has(std::string_view category, std::string_view name) const {
    return seen_.count(std::string(category) + '\n' + text::lower(name)) > 0;
  }
  // The sort is stable, so within a category elements keep first-mention order. A category absent
  // from breakdownCategories sorts last. found_ is moved out while seen_ stays, so this is meant
  // to be called once per Collector.
  std::vector<BreakdownElement> take() {
    const auto& order = breakdownCategories();
    std::stable_sort(found_.begin(), found_.end(), [&](const BreakdownElement& a, const BreakdownElement& b) {
      return std::find(order.begin(), order.end(), a.category) < std::find(order.begin(), order.end(), b.category);
    });
    return std::move(found_);
  }

 private:
  std::set<std::string> seen_;
  std::vector<BreakdownElement> found_;
};

// A member's kind decides the category: "device" goes under sound, an empty kind means a person
// under cast, and any other kind is listed under animals.
void addCastMember(Collector& sheet, const detail::CastMember& m) {
  if (m.kind == "device")
    sheet.add("sound", m.name);  // a voice from a machine: "MESSAGE MACHINE", "INTERCOM"
  else
    sheet.add(m.kind.empty() ? "cast" : "animals", m.name);
}

// The order of passes matters. Cast members come first, then capital runs, then lower-case cue
// words. The later passes check what the earlier ones already listed.
void collectScene(const ParsedScene& scene, const Cast& cast, Collector& sheet) {
  for (const auto& e : scene.elements) {
    if (e.kind == Kind::Cue) {
      // One cue line can name several speakers, and a speaker the cast does not know is skipped.
      for (const auto& speaker : cueSpeakers(e.name))
        if (size_t m = cast.find(speaker); m != Cast::npos) addCastMember(sheet, cast.members[m]);
      continue;
    }
    if (e.kind != Kind::Action) continue;
    std::string low = text::lower(e.text);
    for (size_t m : cast.named(low)) addCastMember(sheet, cast.members[m]);
    for (const auto& r : capsRuns(e.text)) {
      // A capital run that is a cast name was already listed by the cast.named pass, so it is not
      // also filed as a prop or group.
      if (cast.find(r.run) != Cast::npos) continue;
      if (const char* category = runCategory(classifySpan(r.run, r.before))) {
        // "BANG" and "MUSIC" are heard; a thing on screen goes under its own category
        std::string name = elementName(r.run);
        // If any word of the span's name is a cue word already on the sheet under its table
        // category, the span is a repeat and is not added.
        bool known = false;
        for (const auto& w : text::words(name))
          cueIndex().match(w, [&](std::string_view c, std::string_view n) { known |= sheet.has(c, n); });
        if (!known) sheet.add(category, name);
      }
    }
    // A cue word is skipped when its name is already listed under props, vehicles or sound, the
    // categories a span can take besides background. This catches a name that a span filed under a
    // different category than its table's, which the Collector's key would not merge.
    for (const auto& w : text::words(low))
      cueIndex().match(w, [&](std::string_view category, std::string_view name) {
        // a cue word already listed under a span ("revolver" of "HIS REVOLVER") is listed once
        if (!sheet.has("props", name) && !sheet.has("vehicles", name) && !sheet.has("sound", name))
          sheet.add(category, std::string(name));
      });
  }
}

}  // namespace

// The sheet order; Collector::take sorts elements by each category's position here.
const std::vector<std::string>& breakdownCategories() {
  static const std::vector<std::string> all = {"cast",        "background", "props",       "wardrobe",
                                               "makeup_hair", "vehicles",   "animals",     "special_effects",
                                               "stunts",      "sound",      "set_dressing"};
  return all;
}

bool isBreakdownCategory(std::string_view category) {
  const auto& all = breakdownCategories();
  return std::find(all.begin(), all.end(), category) != all.end();
}

// The whole phrase is tried before single words, so "LATE NIGHT" matches as a phrase. Otherwise
// the first word that names a light wins: "EARLY MORNING" skips "EARLY" and gives "DAY". Anything
// else, such as "LATER", gives an empty string.
std::string dayNight(std::string_view timeOfDay) {
  static const std::map<std::string, std::string, std::less<>> light = {
      {"DAY", "DAY"},      {"MORNING", "DAY"},        {"AFTERNOON", "DAY"},  {"NOON", "DAY"},
      {"MIDDAY", "DAY"},   {"NIGHT", "NIGHT"},        {"MIDNIGHT", "NIGHT"}, {"LATE NIGHT", "NIGHT"},
      {"EVENING", "DUSK"}, {"DUSK", "DUSK"},          {"SUNSET", "DUSK"},    {"TWILIGHT", "DUSK"},
      {"DAWN", "DAWN"},    {"SUNRISE", "DAWN"},       {"PRE-DAWN", "DAWN"},  {"ДЕНЬ", "DAY"},
      {"УТРО", "DAY"},     {"ПОЛДЕНЬ", "DAY"},        {"НОЧЬ", "NIGHT"},     {"ПОЛНОЧЬ", "NIGHT"},
      {"ВЕЧЕР", "DUSK"},   {"СУМЕРКИ", "DUSK"},       {"ЗАКАТ", "DUSK"},     {"РАССВЕТ", "DAWN"},
      {"ЗАРЯ", "DAWN"},    {"ПРЕДРАССВЕТНОЕ", "DAWN"}};
  // Trimmed and upper-cased first, so " night " and "Night" both find "NIGHT".
  std::string t = text::upper(text::trim(timeOfDay));
  if (auto it = light.find(t); it != light.end()) return it->second;
  // "DAY (PRESENT)", "EARLY MORNING": the first word that names a light
  for (const auto& w : text::words(t))
    if (auto it = light.find(w); it != light.end()) return it->second;
  return "";
}

std::vector<BreakdownSheet> productionBreakdown(const std::vector<BreakdownScene>& scenes) {
  // Every scene text is parsed before any sheet is built, because the cast has to see the whole
  // screenplay first.
  std::vector<ParsedScript> parsed;
  parsed.reserve(scenes.size());
  std::vector<const ParsedScene*> all;
  for (const auto& s : scenes) parsed.push_back(parseScreenplay(s.text));
  // The addresses into parsed are taken only after parsed is fully filled, so they do not move
  // while the cast is built.
  for (const auto& p : parsed)
    for (const auto& ps : p.scenes) all.push_back(&ps);
  // One cast for the whole screenplay: a person is known by every name the screenplay gives them.
  Cast cast = detail::buildCast(all);
  detail::pruneSharedForms(cast);
  std::vector<BreakdownSheet> out;
  out.reserve(scenes.size());
  for (size_t k = 0; k < scenes.size(); ++k) {
    BreakdownSheet sheet;
    sheet.scene_number = scenes[k].scene_number;
    // A fresh Collector for each scene keeps elements per scene, while the cast spans all scenes.
    Collector found;
    int eighths = 0;
    for (const auto& ps : parsed[k].scenes) {
      // The first non-prologue heading with a location fills the sheet. A heading with an empty
      // location lets the next heading fill it again.
      if (!ps.prologue && sheet.location.empty()) {
        sheet.int_ext = ps.heading.int_ext;
        sheet.day_night = dayNight(ps.heading.time_of_day);
        sheet.location = ps.heading.location;
      }
      eighths += detail::sceneEighths(ps);
      collectScene(ps, cast, found);
    }
    // Never less than one eighth, even when the summed eighths are zero, as for an empty text.
    sheet.eighths = std::max(1, eighths);
    sheet.elements = found.take();
    out.push_back(std::move(sheet));
  }
  return out;
}

}  // namespace quillary::engine
