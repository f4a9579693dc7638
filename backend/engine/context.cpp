// A scene seen in its whole screenplay and the project's character bible: the
// people introduced in other scenes with their aliases and descriptions, and the
// time of day carried from the scenes before, which the scene's own text may not say.
#include <algorithm>
#include <memory>
#include <regex>

#include "capitals.h"
#include "internal.h"
#include "text.h"

namespace quillary::engine::detail {
namespace {

// What one sentence says of one person's looks at that point of the story.
struct Description {
  size_t member = 0;
  std::string age, look, wardrobe;
  std::string whole;  // the describing clauses as written: "a retired detective in a leather jacket"
};

// "(28)", "(late 20s)", "now in his 50s", "a 40-year-old": an age in a person's own clause.
std::string ageIn(const std::string& clause) {
  static const std::regex paren(R"(^\s*\(((?:early |mid |late |mid-)?\d{1,2}s?)\))");
  static const std::regex inTheir(R"(\bin (?:his|her|their) ((?:early |mid |late |mid-)?\d0s)\b)");
  static const std::regex yearsOld(R"(\b(\d{1,2})[ -]years?[ -]old\b)");
  static const std::regex commaAge(R"(^\s*,\s*(\d{1,2})\s*[,.])");
  if (clause.find_first_of("0123456789") == std::string::npos) return {};  // no age without a number
  std::smatch m;
  for (const auto* re : {&paren, &inTheir, &yearsOld, &commaAge})
    if (std::regex_search(clause, m, *re)) return m[1].str();
  return {};
}

// Words of clothing: the clause that holds one is what the person wears.
bool wardrobeClause(const std::string& low) {
  static const char* const kClothes[] = {
      "suit",   "dress",    "gown",      "shirt",   "coat",     "jacket", "tuxedo", "uniform",  "cardigan", "sweater",
      "jeans",  "shorts",   "t-shirt",   "hat",     "robe",     "boots",  "veil",   "overalls", "apron",    "pajamas",
      "scrubs", "sundress", "waistcoat", "sequins", "trousers", "skirt",  "blouse", "hoodie",   "pea coat", "cap",
      "платье", "пальто",   "куртк",     "рубашк",  "костюм",   "шапк",   "сапог",  "пиджак"};
  for (const char* c : kClothes)
    if (text::containsLower(low, c)) return true;
  return false;
}

// "in the doorway", "at the bar": where someone is, not how they look.
bool wherePhrase(const std::string& s) {
  std::string low = text::lower(s);
  for (const char* w : {"in the ", "at the ", "on the ", "by the ", "near ", "beside ", "behind ", "under "})
    if (text::startsWith(low, w)) return true;
  return false;
}

// The clauses right after a person's name that describe them, up to the first that tells
// what they do: "Walter, now in his 50s and heavier, his hair gone grey, sits…".
Description describe(const std::string& after, size_t member) {
  Description d;
  d.member = member;
  std::string rest = after.substr(0, std::min<size_t>(after.size(), after.find_first_of(".!?;")));
  d.age = ageIn(rest);
  if (!rest.empty() && rest[0] == ' ' && rest.size() > 1 && rest[1] == '(') rest.erase(0, 1);
  if (!rest.empty() && rest[0] == '(') {
    size_t close = rest.find(')');
    rest = close == std::string::npos ? std::string() : rest.substr(close + 1);
  }
  if (rest.empty() || rest[0] != ',') return d;
  std::vector<std::string> looks, clothes, whole;
  size_t b = 1;
  while (b < rest.size()) {
    size_t e = rest.find(',', b);
    std::string clause =
        text::trim(std::string_view(rest).substr(b, e == std::string::npos ? std::string::npos : e - b));
    // "tall, and wearing a red coat": the last of a list
    if (text::startsWith(clause, "and ")) clause = text::trim(std::string_view(clause).substr(4));
    std::vector<std::string> ws = text::words(text::lower(clause));
    if (ws.empty() || actionStarts(ws)) break;
    std::string low = text::lower(clause);
    // the age phrase itself is no look: "now in his 50s and heavier" keeps "heavier"
    static const std::regex agePhrase(
        R"((?:now )?in (?:his|her|their) (?:early |mid |late )?\d0s(?: again)?(?: and )?)");
    std::string look = text::trim(
        clause.find_first_of("0123456789") == std::string::npos ? clause : std::regex_replace(clause, agePhrase, ""));
    if (!look.empty() && !(ws.size() <= 2 && ageIn(", " + clause + ",") != "")) {
      whole.push_back(look);
      if (wardrobeClause(low)) {
        // "thin and hollow-cheeked in a hospital gown": the clothes after "in"
        size_t in = low.find(" in ");
        if (in != std::string::npos && !wardrobeClause(low.substr(0, in))) {
          clothes.push_back(text::trim(std::string_view(look).substr(std::min(look.size(), in + 4))));
          std::string before = text::trim(std::string_view(look).substr(0, std::min(look.size(), in)));
          if (!before.empty() && !wherePhrase(before)) looks.push_back(before);
        } else {
          clothes.push_back(text::startsWith(look, "in ") ? look.substr(3) : look);
        }
      } else if (!wherePhrase(look)) {
        looks.push_back(look);
      }
    }
    if (e == std::string::npos || looks.size() + clothes.size() >= 4) break;
    b = e + 1;
  }
  d.look = text::join(looks, ", ");
  d.wardrobe = text::join(clothes, ", ");
  d.whole = text::join(whole, ", ");
  return d;
}

// The era a scene names: a year or decade in its heading, a super or title card
// ("SUPER: 1977"), or words such as "PRESENT DAY" and "YEARS LATER" in capitals.
std::string eraOf(const ParsedScene& s) {
  if (!s.heading.period.empty()) return text::lower(s.heading.period);
  static const std::regex year(R"(\b(1[89]\d\d|20\d\d)\b)");
  static const std::regex relative(
      R"(\b((?:\w+ )?(?:YEARS|MONTHS|DECADES) (?:LATER|EARLIER|AGO)|PRESENT DAY|THE PRESENT|TODAY|NOW)\b)");
  size_t looked = 0;
  for (const auto& e : s.elements) {
    if (looked++ > 4) break;
    std::string t = e.text;
    std::string u = text::upper(t);
    bool card = e.kind == Kind::Shot || e.kind == Kind::Centered || text::startsWith(u, "SUPER") ||
                text::startsWith(u, "TITLE") || text::startsWith(u, "CHYRON");
    // an action sentence opening in capitals: "PRESENT DAY. Ruth pours coffee."
    if (!card && e.kind == Kind::Action) {
      std::string first = text::sentences(t).empty() ? "" : text::sentences(t).front();
      if (!first.empty() && !text::hasLower(first)) {
        card = true;
        u = first;
      }
    }
    if (!card) continue;
    std::smatch m;
    if (std::regex_search(u, m, year)) return m[1].str();
    if (std::regex_search(u, m, relative)) return text::lower(m[1].str());
  }
  return {};
}

struct ScriptContext {
  unsigned long generation = 0;  // tells one parsed screenplay from the next
  std::shared_ptr<const std::string> source;
  std::string_view content;
  ParsedScript parsed;
  std::vector<const ParsedScene*> scenes;
  Cast cast;
  std::vector<std::string> times;  // per parsed scene: its own time, or the one carried to it
  std::vector<std::string> eras;   // per parsed scene: the era it plays in, or empty
  std::vector<bool> continuous;    // per parsed scene: it follows on from the scene before (CONTINUOUS, LATER…)
  std::vector<std::vector<Description>> descriptions;  // per parsed scene: what it says of its people
  std::vector<std::vector<size_t>> present;            // per parsed scene: its cast members, seen or speaking
};

// The scenes of one screenplay are storyboarded and prompted one after another, so the
// last screenplay read is kept per thread rather than parsed and cast for every call.
const ScriptContext& scriptContext(const std::shared_ptr<const std::string>& source) {
  thread_local std::unique_ptr<ScriptContext> last;
  thread_local unsigned long generations = 0;
  // the same shared text is the same screenplay; another copy is compared once
  if (last && last->source == source) return *last;
  if (last && *last->source == *source) {
    last->source = source;
    last->content = *source;
    return *last;
  }
  auto ctx = std::make_unique<ScriptContext>();
  ctx->generation = ++generations;
  ctx->source = source;
  ctx->content = *source;
  ctx->parsed = parseScreenplay(ctx->content);
  for (const auto& s : ctx->parsed.scenes) ctx->scenes.push_back(&s);
  ctx->cast = buildCast(ctx->scenes);
  // as the breakdown does: a heading without a time, or "LATER", keeps the time before
  std::string lastTime;
  for (const auto& ps : ctx->parsed.scenes) {
    std::string tod = ps.heading.time_of_day;
    if ((tod.empty() && !ps.prologue) || isContinuityTime(tod)) tod = lastTime.empty() ? tod : lastTime;
    if (!tod.empty() && !isContinuityTime(tod)) lastTime = tod;
    ctx->times.push_back(tod);
  }
  // eras: a flashback keeps the era it names until it ends ("END FLASHBACK", a scene of
  // the present, or a scene after a marked one that does not follow on); then the story
  // returns to the era before it
  std::string era, before;
  bool inFlashback = false, markedBefore = false, ended = false;
  for (const auto& ps : ctx->parsed.scenes) {
    std::string own = eraOf(ps);
    bool follows = isContinuityTime(ps.heading.time_of_day);
    if (ended || (inFlashback && markedBefore && !ps.heading.flashback && !follows && own.empty())) {
      inFlashback = false;
      era = before;
    }
    if (ps.heading.flashback) {
      if (!inFlashback) before = era;
      inFlashback = true;
      era = own.empty() ? (era.empty() || era == before ? std::string("flashback") : era) : own;
    } else if (!own.empty()) {
      if (inFlashback && (own == "present day" || own == "today" || own == "now" || own == "the present"))
        inFlashback = false;
      if (!inFlashback) before = own;
      era = own;
    }
    markedBefore = ps.heading.flashback;
    ended = false;
    for (const auto& e : ps.elements) {
      std::string u = text::upper(e.text);
      if (e.kind != Kind::Dialogue &&
          (u.find("END FLASHBACK") != std::string::npos || u.find("END OF FLASHBACK") != std::string::npos ||
           u.find("BACK TO PRESENT") != std::string::npos))
        ended = true;
    }
    ctx->eras.push_back(era);
    const std::string& time = ps.heading.time_of_day;
    ctx->continuous.push_back(time != "EARLIER" && time != "РАНЕЕ" && isContinuityTime(time));
  }
  // who each scene shows, and what its action says of them
  const Cast& cast = ctx->cast;
  for (const auto& ps : ctx->parsed.scenes) {
    std::vector<Description> ds;
    std::vector<size_t> present;
    auto add = [&](size_t i) {
      if (i != Cast::npos && cast.members[i].kind != "device" &&
          std::find(present.begin(), present.end(), i) == present.end())
        present.push_back(i);
    };
    for (const auto& e : ps.elements) {
      if (e.kind == Kind::Cue && text::upper(e.extension).find("V.O") == std::string::npos)
        for (const auto& n : cueSpeakers(e.name)) add(cast.find(n));
      if (e.kind != Kind::Action && e.kind != Kind::Shot) continue;
      std::string low = text::lower(e.text);
      for (const NameHit& h : cast.hits(low)) {
        add(h.person);
        if (e.kind != Kind::Action || low.size() != e.text.size()) continue;  // offsets must match the text
        Description d = describe(e.text.substr(h.pos + h.len, 240), h.person);
        if (!d.age.empty() || !d.look.empty() || !d.wardrobe.empty()) ds.push_back(std::move(d));
      }
    }
    ctx->descriptions.push_back(std::move(ds));
    ctx->present.push_back(std::move(present));
  }
  last = std::move(ctx);
  return *last;
}

// The people of scene `at` as they are in it: each one's latest description in the same
// era (their own, or that of their other-age form), else their latest before the scene.
std::vector<PersonState> peopleAt(const ScriptContext& ctx, size_t at, Cast& cast) {
  const std::vector<size_t>& present = ctx.present[at];
  const std::string& era = ctx.eras[at];
  auto linked = [&](size_t a, size_t b) {
    const CastMember &ma = cast.members[a], &mb = cast.members[b];
    return a == b || (!ma.sameAs.empty() && ma.sameAs == mb.name) || (!mb.sameAs.empty() && mb.sameAs == ma.name);
  };
  auto followsOn = [&](size_t from) {
    for (size_t j = from + 1; j <= at; ++j)
      if (!ctx.continuous[j]) return false;
    return true;
  };
  std::vector<PersonState> out;
  for (size_t i : present) {
    CastMember& m = cast.members[i];
    PersonState st;
    st.name = m.name;
    st.gender = m.gender;
    st.age = m.age;
    st.look = m.descriptor;
    bool ageSet = false, lookSet = false, wardrobeSet = false;
    std::string describedAs;  // the nearest description as written, for the prompts
    // nearest first: this scene back to the first, the same era before any other
    for (int pass = 0; pass < 2; ++pass)
      for (size_t k = at + 1; k-- > 0;) {
        if (pass == 0 && ctx.eras[k] != era) continue;
        for (auto d = ctx.descriptions[k].rbegin(); d != ctx.descriptions[k].rend(); ++d) {
          bool own = d->member == i;
          if (!own && !(pass == 0 && linked(d->member, i))) continue;
          if (!ageSet && !d->age.empty()) {
            st.age = d->age;
            ageSet = true;
          }
          if (!lookSet && !d->whole.empty() && own) {
            st.look = d->look;
            describedAs = d->whole;
            lookSet = true;
          }
          // clothes carry only into scenes that follow straight on (CONTINUOUS, LATER)
          if (!wardrobeSet && !d->wardrobe.empty() && own && pass == 0 && followsOn(k)) {
            st.wardrobe = d->wardrobe;
            wardrobeSet = true;
          }
        }
        if (ageSet && lookSet) break;
      }
    // the prompts read the cast: it carries the scene's state too
    m.age = st.age;
    if (lookSet) m.descriptor = describedAs;
    out.push_back(std::move(st));
  }
  return out;
}

// Which parsed scene of the screenplay a scene is: where its text stands, else its heading.
size_t locate(const ScriptContext& ctx, std::string_view sceneText, const std::optional<Scene>& row) {
  std::string_view needle = text::trimView(sceneText);
  if (text::length(needle) >= 12) {
    size_t at = ctx.content.find(needle);
    if (at != std::string::npos)
      for (size_t i = 0; i < ctx.parsed.scenes.size(); ++i)
        if (at >= ctx.parsed.scenes[i].begin && at < std::max(ctx.parsed.scenes[i].end, ctx.parsed.scenes[i].begin + 1))
          return i;
  }
  if (!row) return Cast::npos;
  std::string title = text::trim(row->title);
  if (title.empty()) return Cast::npos;
  auto same = [&](size_t i) {
    return !ctx.parsed.scenes[i].prologue && text::trim(ctx.parsed.scenes[i].heading.text) == title;
  };
  // the breakdown numbers every parsed scene in order
  size_t n = row->scene_number > 0 ? static_cast<size_t>(row->scene_number - 1) : Cast::npos;
  if (n < ctx.parsed.scenes.size() && same(n)) return n;
  size_t found = Cast::npos;
  for (size_t i = 0; i < ctx.parsed.scenes.size(); ++i)
    if (same(i)) {
      if (found != Cast::npos) return Cast::npos;  // the heading is used twice: no guess
      found = i;
    }
  return found;
}

// Pieces of a bible entry short enough for "Anna (70s, grey hair in a bun)".
std::string bibleDescriptor(const Character& c) {
  std::vector<std::string> bits;
  for (const std::string* v : {&c.appearance.hair, &c.appearance.distinguishing_features, &c.wardrobe.wardrobe}) {
    std::string t = text::flatten(*v);
    if (!t.empty() && text::length(t) <= 80 && std::find(bits.begin(), bits.end(), t) == bits.end()) bits.push_back(t);
    if (bits.size() == 2) break;
  }
  return text::join(bits, ", ");
}

}  // namespace

void pruneSharedForms(Cast& cast) {
  for (size_t i = 0; i < cast.members.size(); ++i) {
    auto& forms = cast.members[i].forms;
    if (forms.size() < 2) continue;
    forms.erase(std::remove_if(forms.begin() + 1, forms.end(),
                               [&](const std::string& f) {
                                 if (f.find(' ') != std::string::npos) return false;
                                 for (size_t j = 0; j < cast.members.size(); ++j) {
                                   if (j == i) continue;
                                   for (const auto& g : cast.members[j].forms)
                                     for (const auto& w : text::words(g))
                                       if (w == f) return true;
                                 }
                                 return false;
                               }),
                forms.end());
  }
}

void addBible(Cast& cast, const std::vector<Character>& characters) {
  bool added = false;
  for (const auto& c : characters) {
    std::string name = text::flatten(c.name);
    if (name.empty()) continue;
    size_t i = cast.find(name);
    if (i == Cast::npos) {
      std::string low = text::lower(name);
      for (size_t m = 0; m < cast.members.size() && i == Cast::npos; ++m)
        if (std::find(cast.members[m].forms.begin(), cast.members[m].forms.end(), low) != cast.members[m].forms.end())
          i = m;
    }
    if (i == Cast::npos) {
      CastMember m;
      m.key = characterKey(unifyScript(text::upper(name)));
      if (m.key.empty()) continue;
      m.name = name;
      m.introduced = true;
      m.forms = nameForms({name}).front();
      cast.members.push_back(std::move(m));
      i = cast.members.size() - 1;
      added = true;
    }
    CastMember& m = cast.members[i];
    // the screenplay's own words first; the bible fills what they leave open
    if (!m.gender) m.gender = c.appearance.gender == "Female" ? 'f' : c.appearance.gender == "Male" ? 'm' : 0;
    if (m.age.empty()) {
      std::string age = text::flatten(c.appearance.approximate_age);
      if (!age.empty() && text::length(age) <= 12) m.age = age;
    }
    if (m.kind.empty()) {
      for (std::string_view prefix : {"animal: ", "животное: "})
        if (text::startsWith(c.appearance.body_type, prefix))
          m.kind = text::trim(c.appearance.body_type.substr(prefix.size()));
      // a Russian bible names the kind in Russian; the cast keeps it in English, as it reads it
      if (text::isCyrillic(m.kind)) {
        std::string en = text::lower(m.kind) == "единорог" ? "unicorn" : animalKind(text::lower(m.kind));
        if (!en.empty()) m.kind = en;
      }
    }
    if (m.descriptor.empty() && m.kind != "device") m.descriptor = bibleDescriptor(c);
  }
  if (added) pruneSharedForms(cast);
}

const SceneContext& sceneContext(const ParsedScene* parsed, std::string_view sceneText, const std::optional<Scene>& row,
                                 const std::shared_ptr<const std::string>& screenplay,
                                 const std::vector<Character>& characters) {
  // the scene's own text, parsed only when the screenplay does not already hold it
  ParsedScene own;
  auto scene = [&]() -> const ParsedScene& {
    if (parsed) return *parsed;
    ParsedScript ps = parseScreenplay(sceneText);
    if (!ps.scenes.empty()) own = ps.scenes.front();
    for (size_t k = 1; k < ps.scenes.size(); ++k)
      own.elements.insert(own.elements.end(), ps.scenes[k].elements.begin(), ps.scenes[k].elements.end());
    parsed = &own;
    return own;
  };
  // The shots of one scene are prompted one after another with the same context.
  thread_local struct {
    unsigned long generation = 0;
    std::string sceneText, title, bible;
    int number = 0;
    SceneContext value;
  } memo;
  std::string bible;
  for (const auto& c : characters)
    for (const std::string* v : {&c.name, &c.appearance.gender, &c.appearance.approximate_age, &c.appearance.body_type,
                                 &c.appearance.hair, &c.appearance.distinguishing_features, &c.wardrobe.wardrobe})
      (bible += *v) += '\x1f';
  const bool whole = screenplay && !text::trimView(*screenplay).empty();
  if (whole) {
    const ScriptContext& ctx = scriptContext(screenplay);
    const std::string title = row ? row->title : std::string();
    const int number = row ? row->scene_number : 0;
    if (memo.generation == ctx.generation && memo.sceneText == sceneText && memo.title == title &&
        memo.number == number && memo.bible == bible)
      return memo.value;
    SceneContext out;
    size_t at = locate(ctx, sceneText, row);
    if (at != Cast::npos) {
      out.cast = ctx.cast;
      out.time = ctx.times[at];
      out.era = ctx.eras[at];
      out.people = peopleAt(ctx, at, out.cast);
    } else {
      // an edited scene the screenplay no longer holds word for word: its people join the rest
      std::vector<const ParsedScene*> all = ctx.scenes;
      all.push_back(&scene());
      out.cast = buildCast(all);
    }
    addBible(out.cast, characters);
    memo.generation = ctx.generation;
    memo.sceneText = std::string(sceneText);
    memo.title = title;
    memo.number = number;
    memo.bible = std::move(bible);
    memo.value = std::move(out);
    return memo.value;
  }
  memo.generation = 0;
  memo.value = SceneContext{};
  memo.value.cast = buildCast({&scene()});
  memo.value.era = eraOf(scene());
  addBible(memo.value.cast, characters);
  return memo.value;
}

}  // namespace quillary::engine::detail
