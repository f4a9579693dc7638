// Who is in a screenplay: speakers from the cues, people introduced in
// capitals in the action, animals named after their kind, aliases merged; and
// who is in a sentence, pronouns resolved to the last-named person of that kind.
#include <algorithm>
#include <cctype>
#include <string_view>

#include "internal.h"
#include "text.h"

namespace quillary::engine::detail {
namespace {

bool inList(std::string_view w, std::initializer_list<std::string_view> l) {
  return std::find(l.begin(), l.end(), w) != l.end();
}

// Nouns that make an introduction in capitals a person ("HANDSOME MAN"), with a gender where they give one.
char personNoun(std::string_view lowerWord) {
  if (inList(lowerWord, {"man", "boy", "father", "dad", "husband", "son", "brother", "guy", "king", "groom", "uncle",
                         "grandfather", "grandpa", "gentleman", "sir", "waiter", "actor", "мужчина", "парень", "отец", "муж",
                         "сын", "брат", "дядя", "мальчик", "дед", "дедушка", "старик", "жених"}))
    return 'm';
  if (inList(lowerWord, {"woman", "girl", "mother", "mom", "mum", "wife", "daughter", "sister", "lady", "queen", "bride",
                         "aunt", "grandmother", "grandma", "waitress", "actress", "женщина", "девушка", "мать", "мама",
                         "жена", "дочь", "сестра", "тётя", "тетя", "девочка", "бабушка", "старуха", "невеста"}))
    return 'f';
  if (inList(lowerWord, {"minion", "guard", "cop", "officer", "doctor", "nurse", "kid", "child", "driver", "soldier",
                         "detective", "agent", "patron", "patrons", "student", "teacher", "stranger", "clerk", "thug",
                         "henchman", "boss", "priest", "pilot", "librarian", "conductor", "врач", "охранник", "солдат",
                         "водитель", "почтальон", "учитель", "продавец", "незнакомец"}))
    return '?';
  return 0;
}

// `word` as a whole word in `s`.
bool hasWordAt(std::string_view s, std::string_view word) {
  for (size_t p = s.find(word); p != std::string_view::npos; p = s.find(word, p + 1)) {
    size_t e = p + word.size();
    bool startOk = p == 0 || !(std::isalnum(static_cast<unsigned char>(s[p - 1])) || (static_cast<unsigned char>(s[p - 1]) & 0x80));
    bool endOk = e >= s.size() || !(std::isalnum(static_cast<unsigned char>(s[e])) || (static_cast<unsigned char>(s[e]) & 0x80));
    if (startOk && endOk) return true;
  }
  return false;
}

}  // namespace

std::string animalKind(std::string_view lowerWord) {
  struct A { std::string_view stem, en; };
  static const A animals[] = {
      {"cat", "cat"},      {"kitten", "kitten"}, {"dog", "dog"},     {"puppy", "puppy"},   {"horse", "horse"},
      {"cow", "cow"},      {"bird", "bird"},     {"parrot", "parrot"}, {"owl", "owl"},     {"crow", "crow"},
      {"fox", "fox"},      {"wolf", "wolf"},     {"bear", "bear"},   {"rabbit", "rabbit"}, {"mouse", "mouse"},
      {"goat", "goat"},    {"pig", "pig"},       {"кот", "cat"},     {"кошк", "cat"},      {"котён", "kitten"},
      {"пёс", "dog"},      {"пес", "dog"},       {"собак", "dog"},   {"щен", "puppy"},     {"лошад", "horse"},
      {"конь", "horse"},   {"коров", "cow"},     {"птиц", "bird"},   {"попуга", "parrot"}, {"сов", "owl"},
      {"ворон", "crow"},   {"галк", "jackdaw"},  {"лис", "fox"},     {"волк", "wolf"},     {"медвед", "bear"},
      {"заяц", "hare"},    {"кролик", "rabbit"}, {"мыш", "mouse"},   {"коз", "goat"},      {"свин", "pig"},
  };
  for (const auto& a : animals) {
    if (!text::startsWith(lowerWord, a.stem)) continue;
    size_t extra = text::length(lowerWord) - text::length(a.stem);
    bool ru = text::isCyrillic(a.stem);
    // English: the word or its plural; Russian: the stem with a short ending
    if ((!ru && (extra == 0 || (extra <= 2 && (text::endsWith(lowerWord, "s") || text::endsWith(lowerWord, "es"))))) ||
        (ru && extra <= 2 && a.stem != "сов" && a.stem != "лис" && a.stem != "коз" && a.stem != "кот") ||
        (ru && (a.stem == "сов" || a.stem == "лис" || a.stem == "коз" || a.stem == "кот") &&
         inList(lowerWord.substr(a.stem.size()), {"", "а", "у", "ы", "ой", "е", "ом", "ёл", "ел", "ица", "ицу"})))
      return std::string(a.en);
  }
  return {};
}

char pronounGender(std::string_view w) {
  if (inList(w, {"he", "him", "his", "himself", "он", "его", "ему", "него", "нему", "ним"})) return 'm';
  if (inList(w, {"she", "her", "hers", "herself", "она", "её", "ее", "ей", "неё", "нее", "ней"})) return 'f';
  if (inList(w, {"they", "them", "their", "both", "они", "их", "им", "оба", "обе", "вместе"})) return 'p';
  return 0;
}

bool personWord(std::string_view lowerWord) { return personNoun(lowerWord) != 0; }

size_t Cast::find(std::string_view name) const {
  std::string k = characterKey(name);
  for (size_t i = 0; i < members.size(); ++i)
    if (characterKey(members[i].name) == k || members[i].key == k) return i;
  return npos;
}

std::vector<std::pair<size_t, size_t>> Cast::positions(std::string_view low) const {
  std::vector<std::pair<size_t, size_t>> hits;  // position, member
  for (size_t i = 0; i < members.size(); ++i) {
    size_t best = std::string::npos;
    for (const auto& f : members[i].forms) {
      for (size_t p = low.find(f); p != std::string::npos && p < best; p = low.find(f, p + 1)) {
        bool startOk = p == 0 || !(std::isalnum(static_cast<unsigned char>(low[p - 1])) || (static_cast<unsigned char>(low[p - 1]) & 0x80));
        if (startOk && mentions(low.substr(p), f)) { best = p; break; }
      }
    }
    if (best != std::string::npos) hits.emplace_back(best, i);
  }
  std::sort(hits.begin(), hits.end());
  return hits;
}

std::vector<size_t> Cast::named(std::string_view low) const {
  std::vector<size_t> out;
  for (auto& h : positions(low)) out.push_back(h.second);
  return out;
}

namespace {

// The writer's introduction after a name in capitals: "(40s)" gives the age,
// ", retired police detective," the descriptor; nothing that names another person.
void readIntroduction(std::string_view after, CastMember& m) {
  std::string a = text::trim(after);
  if (!a.empty() && a[0] == '(') {
    size_t close = a.find(')');
    if (close != std::string::npos) {
      std::string inside = a.substr(1, close - 1);
      std::string digits;
      for (char c : inside) if (c >= '0' && c <= '9') digits.push_back(c); else if (!digits.empty()) break;
      if (!digits.empty() && digits.size() <= 2 && m.age.empty())
        m.age = digits + (inside.find("s)") != std::string::npos || text::endsWith(inside, "s") ? "s" : "");
      // "(40-летний врач, в сером пальто…)": the bracket is the introduction
      size_t after = std::min(inside.size(), inside.find_first_not_of("0123456789"));
      // "40-летний врач", "40s": the rest of the age word is no description
      if (after > 0 && after < inside.size() && inside[after] != ' ' && inside[after] != ',') {
        size_t sp = inside.find_first_of(" ,", after);
        after = sp == std::string::npos ? inside.size() : sp;
      }
      std::string rest = text::trim(inside.substr(after));
      while (!rest.empty() && (rest[0] == '-' || rest[0] == ',' || rest[0] == ' ')) rest.erase(0, 1);
      if (text::startsWith(rest, "s")) rest.erase(0, 1);
      rest = text::trim(rest);
      if (m.descriptor.empty() && text::length(rest) > 2) m.descriptor = text::clip(rest, 120);
      a = text::trim(a.substr(close + 1));
    }
  }
  if (m.descriptor.empty() && !a.empty() && a[0] == ',') {
    size_t e = a.find_first_of(",.;:!?", 1);
    std::string clause = text::trim(a.substr(1, e == std::string::npos ? std::string::npos : e - 1));
    // "BRICK, retired police detective," but not ", is sitting" or ", and then"
    std::vector<std::string> ws = text::words(text::lower(clause));
    if (!ws.empty() && ws.size() <= 12 &&
        !inList(ws[0], {"is", "was", "who", "and", "but", "then", "are", "has", "sits", "stands", "walks", "looks"}) &&
        text::hasLower(clause))
      m.descriptor = clause;
  }
}

void learnGender(CastMember& m, std::string_view lowText) {
  if (m.gender) return;
  for (const auto& w : text::words(text::lower(m.name + " " + m.descriptor))) {
    char g = personNoun(w);
    if (g == 'm' || g == 'f') { m.gender = g; return; }
  }
  // the first personal pronoun after the name, in the same or the next sentence
  for (const auto& f : m.forms) {
    size_t p = lowText.find(f);
    while (p != std::string::npos && !mentions(lowText.substr(p), f)) p = lowText.find(f, p + 1);
    if (p == std::string::npos) continue;
    // the rest of the sentence, and the first word of the next one ("…to the pier. She looks…")
    std::string_view after = lowText.substr(p + f.size(), 240);
    size_t stop = after.find_first_of(".!?\n");
    std::vector<std::string> ws = text::words(after.substr(0, stop));
    // only within the same paragraph
    if (stop != std::string_view::npos && after[stop] != '\n' && stop + 1 < after.size() && after[stop + 1] == ' ') {
      auto next = text::words(after.substr(stop + 1, 24));
      if (!next.empty()) ws.push_back(next.front());
    }
    for (const auto& w : ws) {
      char g = pronounGender(w);
      if (g == 'm' || g == 'f') { m.gender = g; return; }
    }
    return;
  }
}

}  // namespace

Cast buildCast(const std::vector<const ParsedScene*>& scenes) {
  Cast cast;
  auto add = [&](const std::string& upperName, bool speaks) -> size_t {
    std::string written = unifyScript(upperName);
    std::string key = characterKey(written);
    if (key.empty()) return Cast::npos;
    for (size_t i = 0; i < cast.members.size(); ++i)
      if (cast.members[i].key == key) { cast.members[i].speaks |= speaks; return i; }
    CastMember m;
    m.key = key;
    m.name = displayName(written);
    m.speaks = speaks;
    std::string low = text::lower(written);
    m.forms.push_back(low);
    // a machine that speaks is heard, not seen as a person
    for (const auto& w : text::words(low))
      if (inList(w, {"machine", "intercom", "printer", "radio", "tv", "television", "computer", "phone", "speaker",
                     "loudspeaker", "voice", "announcer", "pa", "радио", "телевизор", "компьютер", "голос", "автоответчик",
                     "динамик", "принтер"}))
        m.kind = "device";
    if (m.kind == "device") {
      cast.members.push_back(std::move(m));
      return cast.members.size() - 1;
    }
    for (const auto& w : text::words(low))
      if (text::length(w) >= 4 && w != low && !personNoun(w) && !inList(w, {"handsome", "young", "old", "little", "big", "молодой", "молодая", "юный", "старый", "старая", "маленький", "маленькая"}))
        m.forms.push_back(w);
    cast.members.push_back(std::move(m));
    return cast.members.size() - 1;
  };
  for (const auto* s : scenes)
    for (const auto& e : s->elements)
      if (e.kind == Kind::Cue && !e.name.empty()) add(e.name, true);

  // Introductions in capitals: "BRICK BRADDOCK, retired police detective", "An EXTREMELY HANDSOME MAN".
  std::string allLow, allText;
  for (const auto* s : scenes)
    for (const auto& e : s->elements)
      if (e.kind == Kind::Action) { allText += e.text + "\n"; }
  allLow = text::lower(allText);
  for (const auto* s : scenes) {
    for (const auto& e : s->elements) {
      if (e.kind != Kind::Action) continue;
      const std::string& t = e.text;
      std::u32string u = text::decode(t);
      size_t i = 0;
      while (i < u.size()) {
        // a run of upper-case words
        size_t b = i;
        size_t lastWordEnd = i;
        int wordsIn = 0;
        size_t j = i;
        while (j < u.size()) {
          size_t k = j;
          while (k < u.size() && (text::isLetterCp(u[k]) || u[k] == '\'' || u[k] == U'’' || u[k] == '.' || u[k] == '-') &&
                 (!text::isLetterCp(u[k]) || text::upperCp(u[k]) == u[k]))
            ++k;
          bool word = k > j && (k >= u.size() || !text::isLetterCp(u[k]));
          size_t letters = 0;
          for (size_t q = j; q < k; ++q) letters += text::isLetterCp(u[q]);
          if (!word || letters < 2) break;
          ++wordsIn;
          lastWordEnd = k;
          if (k < u.size() && u[k] == ' ' && k + 1 < u.size() && text::isLetterCp(u[k + 1]) && text::upperCp(u[k + 1]) == u[k + 1])
            j = k + 1;
          else break;
        }
        if (wordsIn == 0) {
          while (i < u.size() && text::isLetterCp(u[i])) ++i;
          ++i;
          continue;
        }
        i = lastWordEnd;
        std::u32string run32 = u.substr(b, lastWordEnd - b);
        while (!run32.empty() && (run32.back() == '.' || run32.back() == '-' || run32.back() == '\'')) run32.pop_back();
        std::string run = text::encode(run32);
        if (wordsIn > 4) continue;
        std::string after = text::encode(u.substr(lastWordEnd, 200));
        std::vector<std::string> ws = text::words(text::lower(run));
        if (ws.empty()) continue;
        // an alias of a speaker: a word of the run is the speaker's name ("BRICK BRADDOCK" for BRICK)
        size_t alias = Cast::npos;
        for (size_t m = 0; m < cast.members.size() && alias == Cast::npos; ++m) {
          for (const auto& w : ws)
            if (text::length(w) >= 3 && (w == cast.members[m].forms[0] ||
                                         std::find(cast.members[m].forms.begin() + 1, cast.members[m].forms.end(), w) !=
                                             cast.members[m].forms.end())) { alias = m; break; }
          // "EXTREMELY HANDSOME MAN" holds the speaker HANDSOME MAN
          if (alias == Cast::npos && text::containsLower(text::lower(run), cast.members[m].forms[0]) &&
              text::length(cast.members[m].forms[0]) >= 5)
            alias = m;
        }
        bool ageParen = !after.empty() && after[0] == ' ' && after.size() > 2 && after[1] == '(' &&
                        ((after[2] >= '0' && after[2] <= '9') || after.find(')') < 60);
        if (!after.empty() && after[0] == '(') ageParen = true;
        char noun = personNoun(ws.back());
        bool comma = !after.empty() && after[0] == ',';
        bool titleElsewhere = false;
        // used again in ordinary case ("Cognito says"), so a name rather than a shouted word
        for (const auto& w : ws)
          if (text::length(w) >= 3 && hasWordAt(allText, text::upperFirst(w))) { titleElsewhere = true; break; }
        if (alias != Cast::npos) {
          readIntroduction(after, cast.members[alias]);
          // the full name as written names the person too
          std::string low = text::lower(run);
          auto& f = cast.members[alias].forms;
          if (std::find(f.begin(), f.end(), low) == f.end()) f.push_back(low);
          continue;
        }
        bool article = ws[0] == "the";
        if (!(ageParen || (noun && !article) || (titleElsewhere && !article))) continue;
        if (text::length(run) < 3) continue;
        size_t at = add(run, false);
        if (at != Cast::npos) {
          cast.members[at].introduced = true;
          readIntroduction(after, cast.members[at]);
          if (noun == 'm' || noun == 'f') cast.members[at].gender = noun;
        }
      }
    }
  }
  // "Brick and Steel": a capitalised name joined to a known person is a person too.
  for (const auto* s : scenes) {
    for (const auto& e : s->elements) {
      if (e.kind != Kind::Action) continue;
      std::vector<std::string> ws = text::words(e.text);
      for (size_t k = 1; k + 1 < ws.size(); ++k) {
        std::string lw = text::lower(ws[k]);
        if (lw != "and" && lw != "и") continue;
        for (int side : {-1, 1}) {
          const std::string& cand = ws[k + side];
          const std::string& other = ws[k - side];
          std::u32string cu = text::decode(cand);
          if (cu.size() < 3 || text::upperCp(cu[0]) != cu[0] || !text::isLetterCp(cu[0]) || text::lowerCp(cu[1]) != cu[1]) continue;
          if (!cast.named(text::lower(cand)).empty() || cast.named(text::lower(other)).empty()) continue;
          if (inList(text::lower(cand), {"the", "then", "but", "they", "she", "he", "it", "we"})) continue;
          add(text::upper(cand), false);
        }
      }
    }
  }
  // "Kate watches Matthew play": a capitalised word used mid-sentence that acts like a subject.
  {
    std::vector<std::string> midCaps, subjects;
    for (const auto* s : scenes)
      for (const auto& e : s->elements) {
        if (e.kind != Kind::Action) continue;
        for (const auto& sen : text::sentences(e.text)) {
          std::vector<std::string> ws = text::words(sen);
          for (size_t k = 0; k < ws.size(); ++k) {
            const std::string& w = ws[k];
            std::u32string u = text::decode(w);
            if (u.size() < 3 || !text::isLetterCp(u[0]) || text::upperCp(u[0]) != u[0] || text::lowerCp(u[1]) != u[1] ||
                w.find('\'') != std::string::npos)
              continue;
            if (k > 0) midCaps.push_back(w);
            if (k + 1 < ws.size()) {
              const std::string& nx = ws[k + 1];
              bool verb = !text::hasLetter(nx) ? false
                          : text::isCyrillic(nx)
                              ? (text::endsWith(nx, "ет") || text::endsWith(nx, "ит") || text::endsWith(nx, "ют") ||
                                 text::endsWith(nx, "ят") || text::endsWith(nx, "ся") || text::endsWith(nx, "ал") ||
                                 text::endsWith(nx, "ала"))
                              : (nx == "is" || nx == "was" || nx == "has" ||
                                 (text::endsWith(nx, "s") && !text::endsWith(nx, "ss") && nx.size() > 3 && !text::hasLower(nx.substr(0, 1)) == false));
              if (verb && text::hasLower(nx)) subjects.push_back(w);
            }
          }
        }
      }
    static const std::initializer_list<std::string_view> stop = {
        "The", "This", "That", "These", "Then", "There", "They", "When", "Where", "While", "What", "With", "Without", "After",
        "Before", "Suddenly", "Everyone", "Everybody", "Nobody", "Someone", "Something", "Nothing", "Monday", "Tuesday",
        "Wednesday", "Thursday", "Friday", "Saturday", "Sunday", "God", "Тишина", "Где-то", "Опять", "Вдруг", "Потом",
        "Здесь", "Там", "Все", "Всё", "Никто", "Кто-то"};
    for (const auto& w : subjects) {
      if (std::find(stop.begin(), stop.end(), w) != stop.end() || pronounGender(text::lower(w))) continue;
      bool mid = std::find(midCaps.begin(), midCaps.end(), w) != midCaps.end();
      if (!mid && !text::isCyrillic(w)) continue;
      if (!animalKind(text::lower(w)).empty() || personNoun(text::lower(w))) continue;
      if (!cast.named(text::lower(w)).empty()) continue;
      add(text::upper(w), false);
    }
  }
  // Animals named after their kind: "корова Мурка", "the dog Rex", "a cat named Tom".
  for (const auto* s : scenes) {
    for (const auto& e : s->elements) {
      if (e.kind != Kind::Action) continue;
      std::vector<std::string> ws = text::words(e.text);
      for (size_t k = 0; k + 1 < ws.size(); ++k) {
        std::string kind = animalKind(text::lower(ws[k]));
        if (kind.empty()) continue;
        size_t n = k + 1;
        if (n + 1 < ws.size() && text::lower(ws[n]) == "named") ++n;
        std::u32string nu = text::decode(ws[n]);
        if (nu.size() < 2 || text::upperCp(nu[0]) != nu[0] || text::lowerCp(nu[1]) != nu[1] || !text::isLetterCp(nu[0])) continue;
        size_t at = add(text::upper(ws[n]), false);
        if (at != Cast::npos && cast.members[at].kind.empty()) {
          cast.members[at].kind = kind;
          cast.members[at].introduced = true;
        }
      }
    }
  }
  for (auto& m : cast.members) {
    if (m.kind.empty())
      for (const auto& w : text::words(text::lower(m.descriptor + " " + m.name)))
        if (!(m.kind = animalKind(w)).empty()) break;
    learnGender(m, allLow);
  }
  return cast;
}

// ---- who is in a sentence -------------------------------------------------------

void Presence::note(size_t i) {
  recent.erase(std::remove(recent.begin(), recent.end(), i), recent.end());
  recent.push_back(i);
  if (std::find(onStage.begin(), onStage.end(), i) == onStage.end()) onStage.push_back(i);
}

std::vector<size_t> Presence::resolve(std::string_view sentence) {
  std::string low = text::lower(sentence);
  auto hits = cast->positions(low);
  hits.erase(std::remove_if(hits.begin(), hits.end(), [&](const auto& h) { return cast->members[h.second].kind == "device"; }),
             hits.end());
  std::vector<size_t> who;
  for (auto& h : hits) who.push_back(h.second);
  auto has = [&](size_t i) { return std::find(who.begin(), who.end(), i) != who.end(); };
  size_t here = 0;  // byte position of the pronoun being resolved
  // a person of that kind named before the pronoun in this sentence
  auto genderIn = [&](char g) {
    for (auto& h : hits) if (h.first < here && cast->members[h.second].gender == g) return true;
    return false;
  };
  // the most recent person of that kind, or of unknown kind when none is known
  auto lastOf = [&](char g, bool other) -> size_t {
    for (auto it = recent.rbegin(); it != recent.rend(); ++it)
      if (cast->members[*it].gender == g && (!other || !has(*it)) && cast->members[*it].kind.empty()) return *it;
    for (auto it = recent.rbegin(); it != recent.rend(); ++it)
      if (cast->members[*it].gender == 0 && (!other || !has(*it)) && cast->members[*it].kind.empty()) return *it;
    return Cast::npos;
  };
  std::vector<std::string> ws = text::words(low);
  size_t cursor = 0;
  for (size_t k = 0; k < ws.size(); ++k) {
    const std::string& w = ws[k];
    size_t at = low.find(w, cursor);
    if (at != std::string::npos) { here = at; cursor = at + w.size(); }
    char g = pronounGender(w);
    if (!g) {
      // "the men", "each other", "everyone": the people on stage
      if ((w == "men" || w == "women" || w == "everyone" || w == "everybody" || w == "group" ||
           (w == "other" && k > 0 && ws[k - 1] == "each") || w == "друг" || w == "все" || w == "всё")) g = 'p';
      else continue;
    }
    if (g == 'p') {
      for (size_t i : onStage) if (!has(i) && cast->members[i].kind.empty() && who.size() < 4) who.push_back(i);
      continue;
    }
    bool object = w == "him" || w == "her" || w == "его" || w == "ему" || w == "него" || w == "ней" || w == "неё" || w == "нее" || w == "ей";
    bool possessive = w == "his" || w == "hers";
    if (possessive && genderIn(g)) continue;        // "Steel grabs his gun": his own
    if (!object && !possessive && genderIn(g)) continue;  // already named
    size_t i = lastOf(g, true);
    if (i != Cast::npos && !has(i)) who.push_back(i);
  }
  for (size_t i : who) note(i);
  // people who leave are off stage after this sentence
  static const std::initializer_list<std::string_view> exits = {"leaves", "exits", "heads", "sulks", "уходит", "выходит", "убегает", "уезжает"};
  for (const auto& w : ws)
    if (std::find(exits.begin(), exits.end(), w) != exits.end()) {
      auto named = cast->named(low);
      if (!named.empty())
        onStage.erase(std::remove(onStage.begin(), onStage.end(), named.front()), onStage.end());
    }
  return who;
}

std::vector<std::string> Presence::names(const std::vector<size_t>& idx) const {
  std::vector<std::string> out;
  for (size_t i : idx) out.push_back(cast->members[i].name);
  return out;
}

}  // namespace quillary::engine::detail
