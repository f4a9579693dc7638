// Who is in a screenplay: speakers from the cues, people introduced in
// capitals in the action, animals named after their kind, aliases merged; and
// who is in a sentence, pronouns resolved to the last-named person of that kind.
#include <algorithm>
#include <cctype>
#include <string_view>
#include <unordered_map>

#include "capitals.h"
#include "internal.h"
#include "text.h"

namespace quillary::engine::detail {
namespace {

bool inList(std::string_view w, std::initializer_list<std::string_view> l) {
  return std::find(l.begin(), l.end(), w) != l.end();
}

// Nouns that make an introduction in capitals a person ("HANDSOME MAN"), with a gender where they give one.
char personNoun(std::string_view lowerWord) { return personNounGender(lowerWord); }

// `word` as a whole word in `s`.
bool hasWordAt(std::string_view s, std::string_view word) {
  for (size_t p = s.find(word); p != std::string_view::npos; p = s.find(word, p + 1)) {
    size_t e = p + word.size();
    bool startOk = p == 0 || !(std::isalnum(static_cast<unsigned char>(s[p - 1])) ||
                               (static_cast<unsigned char>(s[p - 1]) & 0x80));
    bool endOk =
        e >= s.size() || !(std::isalnum(static_cast<unsigned char>(s[e])) || (static_cast<unsigned char>(s[e]) & 0x80));
    if (startOk && endOk) return true;
  }
  return false;
}

// The code point at byte `p` and its length in bytes (0 at the end).
char32_t cpAt(std::string_view s, size_t p, size_t& len) {
  len = 0;
  if (p >= s.size()) return 0;
  unsigned char c = static_cast<unsigned char>(s[p]);
  len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
  if (p + len > s.size()) len = s.size() - p;
  std::u32string u = text::decode(s.substr(p, len));
  return u.empty() ? 0 : u[0];
}

// The code point that ends just before byte `p`.
char32_t cpBefore(std::string_view s, size_t p, size_t& start) {
  start = p;
  if (p == 0) return 0;
  size_t k = p - 1;
  while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
  start = k;
  size_t len;
  return cpAt(s, k, len);
}

bool wordChar(char32_t c) { return text::isLetterCp(c) || (c >= '0' && c <= '9'); }

// A name found at `p`: no letter before it, and after it nothing or a short Russian ending.
bool nameAt(std::string_view low, size_t p, size_t len) {
  size_t b;
  if (wordChar(cpBefore(low, p, b))) return false;
  size_t e = p + len, letters = 0, n;
  bool cyr = false;
  for (char32_t c = cpAt(low, e, n); n && text::isLetterCp(c); c = cpAt(low, e, n)) {
    if (letters == 0) cyr = text::isCyrillicCp(c);
    ++letters;
    e += n;
  }
  return letters == 0 || (letters <= 3 && cyr);
}

// Every mention of every person, then the ones inside a longer name of someone else dropped:
// "young anna" is Young Anna's, not Anna's; "patron two" is nobody's "patron one".
template <class FormsOf>
std::vector<NameHit> collectHits(std::string_view low, size_t people, FormsOf formsOf) {
  std::vector<NameHit> hits;
  for (size_t i = 0; i < people; ++i) {
    const std::vector<std::string>& fs = formsOf(i);
    for (size_t f = 0; f < fs.size(); ++f) {
      const std::string& form = fs[f];
      if (form.empty()) continue;
      for (size_t p = low.find(form); p != std::string_view::npos; p = low.find(form, p + 1))
        if (nameAt(low, p, form.size())) hits.push_back({p, form.size(), i, f});
    }
  }
  std::sort(hits.begin(), hits.end(),
            [](const NameHit& a, const NameHit& b) { return a.pos != b.pos ? a.pos < b.pos : a.len > b.len; });
  std::vector<NameHit> out;
  out.reserve(hits.size());
  for (size_t k = 0; k < hits.size(); ++k) {
    const NameHit& h = hits[k];
    bool covered = false;
    for (size_t j = k; j-- > 0 && h.pos - hits[j].pos < 256 && !covered;)
      covered = hits[j].person != h.person && hits[j].len > h.len && hits[j].pos + hits[j].len >= h.pos + h.len;
    if (!covered) out.push_back(h);
  }
  return out;
}

// Words that describe rather than name: "YOUNG ANNA" is not every "young" in the text.
bool describingWord(std::string_view lowerWord) {
  return personNoun(lowerWord) ||
         inList(lowerWord,
                {"handsome", "young", "old", "little", "big", "older", "younger", "elder", "senior", "junior", "adult",
                 "elderly", "teen", "teenage", "молодой", "молодая", "юный", "юная", "старый", "старая", "маленький",
                 "маленькая", "старший", "старшая", "младший", "младшая",
                 // counts and crowds: "MANY OTHER PATRONS", "PATRONS THREE AND FOUR"
                 "many", "other", "others", "several", "some", "more", "most", "every", "each", "another", "three",
                 "four", "five", "seven", "eight", "nine", "eleven", "twelve", "first", "second", "third", "другой",
                 "другая", "другие", "несколько", "многие", "первый", "второй", "третий", "четыре", "пять"});
}

bool ageWord(std::string_view w) {
  return inList(w, {"young",  "old",       "little",    "older",   "younger", "elder", "teenage", "teen",
                    "baby",   "adult",     "elderly",   "молодой", "молодая", "юный",  "юная",    "старый",
                    "старая", "маленький", "маленькая", "пожилой", "пожилая", "юного", "старого"});
}

// Short words between a name and its verb: "Анна тихо вошла", "Сергей вдруг замер".
bool bridgeWord(std::string_view w) {
  if (inList(w, {"вдруг", "уже", "снова", "опять", "не",   "наконец", "молча", "тоже", "сразу",  "всё",
                 "еще",   "ещё", "так",   "вновь", "едва", "почти",   "сама",  "сам",  "первой", "первым"}))
    return true;
  return text::endsWith(w, "о") && !text::endsWith(w, "ло") && text::length(w) >= 4;
}

}  // namespace

std::vector<NameHit> nameHits(std::string_view low, const std::vector<std::vector<std::string>>& forms) {
  return collectHits(low, forms.size(), [&](size_t i) -> const std::vector<std::string>& { return forms[i]; });
}

std::vector<std::vector<std::string>> nameForms(const std::vector<std::string>& names) {
  std::vector<std::vector<std::string>> lowered, out;
  for (const auto& n : names) lowered.push_back(text::words(text::lower(n)));
  for (size_t i = 0; i < names.size(); ++i) {
    std::vector<std::string> f{text::lower(names[i])};
    for (const auto& w : lowered[i]) {
      if (text::length(w) < 4 || w == f[0] || describingWord(w)) continue;
      bool shared = false;
      for (size_t j = 0; j < names.size() && !shared; ++j)
        shared = j != i && std::find(lowered[j].begin(), lowered[j].end(), w) != lowered[j].end();
      if (!shared && std::find(f.begin(), f.end(), w) == f.end()) f.push_back(w);
    }
    out.push_back(std::move(f));
  }
  return out;
}

char pastTenseGender(std::string_view w) {
  if (text::length(w) < 3 || !text::isCyrillic(w)) return 0;
  // nouns that end like a verb, in the places a verb would stand
  static const std::initializer_list<std::string_view> nouns = {
      "пол",    "стол",  "зал",    "угол",   "посол", "орёл",   "осёл",  "котёл",  "козёл",  "дятел",  "пепел",
      "узел",   "ангел", "дьявол", "футбол", "пила",  "игла",   "мгла",  "скала",  "сила",   "могила", "метла",
      "стрела", "школа", "юла",    "стола",  "угла",  "зала",   "пола",  "села",   "стекла", "весла",  "дела",
      "тела",   "орла",  "пчела",  "смола",  "зола",  "кабала", "мал",   "бел",    "цел",    "зол",    "гол",
      "вол",    "тыл",   "ил",     "мыла",   "крыла", "числа",  "масла", "смысла", "кресла", "сала"};
  if (inList(w, nouns)) return 0;
  if (text::endsWith(w, "лась")) return 'f';
  if (text::endsWith(w, "лся")) return 'm';
  if (text::endsWith(w, "ла")) return 'f';
  if (text::endsWith(w, "л")) return 'm';
  return 0;
}

char verbGender(std::string_view low, std::string_view written, const std::vector<NameHit>& hits, size_t person) {
  const bool cased = written.size() == low.size();
  // a word in capitals or with a capital is a name or a sentence start, not a verb next to the name
  auto capitalised = [&](size_t p) {
    if (!cased) return false;
    size_t n;
    char32_t c = cpAt(written, p, n);
    return text::isLetterCp(c) && text::lowerCp(c) != c;
  };
  // the word that starts at `p`, and where it ends
  auto wordFrom = [&](size_t p, size_t& end) {
    end = p;
    size_t n;
    for (char32_t c = cpAt(low, end, n); n && (text::isLetterCp(c) || c == '-'); c = cpAt(low, end, n)) end += n;
    return low.substr(p, end - p);
  };
  int f = 0, m = 0;
  auto vote = [&](char g) {
    f += g == 'f';
    m += g == 'm';
  };
  for (const NameHit& h : hits) {
    if (h.person != person) continue;
    // after the name (and its ending): "Анна вошла", "Анна тихо вошла"
    size_t e = h.pos + h.len, n;
    for (char32_t c = cpAt(low, e, n); n && text::isLetterCp(c); c = cpAt(low, e, n)) e += n;
    if (e < low.size() && low[e] == ' ' && e + 1 < low.size()) {
      size_t end;
      std::string_view w1 = wordFrom(e + 1, end);
      if (!w1.empty() && !capitalised(e + 1)) {
        char g = pastTenseGender(w1);
        if (!g && bridgeWord(w1) && end < low.size() && low[end] == ' ' && !capitalised(end + 1)) {
          size_t end2;
          g = pastTenseGender(wordFrom(end + 1, end2));
        }
        vote(g);
      }
    }
    // before it: "В комнату вошла Анна"
    if (h.pos >= 2 && low[h.pos - 1] == ' ') {
      size_t b = h.pos - 1, start;
      while (b > 0) {
        char32_t c = cpBefore(low, b, start);
        if (!text::isLetterCp(c)) break;
        b = start;
      }
      size_t end;
      std::string_view w0 = wordFrom(b, end);
      // a capital is a sentence start here only when nothing but a stop stands before it
      size_t prevStart;
      char32_t prev = cpBefore(low, b, prevStart);
      while (prev == ' ') prev = cpBefore(low, prevStart, prevStart);
      bool sentenceStart =
          b == 0 || prev == 0 || prev == '.' || prev == '!' || prev == '?' || prev == '\n' || prev == U'…';
      if (!w0.empty() && end == h.pos - 1 && (!capitalised(b) || sentenceStart)) vote(pastTenseGender(w0));
    }
  }
  return f > m ? 'f' : m > f ? 'm' : 0;
}

std::string animalKind(std::string_view lowerWord) {
  struct A {
    std::string_view stem, en;
  };
  static const A animals[] = {
      {"cat", "cat"},    {"kitten", "kitten"}, {"dog", "dog"},       {"puppy", "puppy"},   {"horse", "horse"},
      {"cow", "cow"},    {"bird", "bird"},     {"parrot", "parrot"}, {"owl", "owl"},       {"crow", "crow"},
      {"fox", "fox"},    {"wolf", "wolf"},     {"bear", "bear"},     {"rabbit", "rabbit"}, {"mouse", "mouse"},
      {"goat", "goat"},  {"pig", "pig"},       {"кот", "cat"},       {"кошк", "cat"},      {"котён", "kitten"},
      {"пёс", "dog"},    {"пес", "dog"},       {"собак", "dog"},     {"щен", "puppy"},     {"лошад", "horse"},
      {"конь", "horse"}, {"коров", "cow"},     {"птиц", "bird"},     {"попуга", "parrot"}, {"сов", "owl"},
      {"ворон", "crow"}, {"галк", "jackdaw"},  {"лис", "fox"},       {"волк", "wolf"},     {"медвед", "bear"},
      {"заяц", "hare"},  {"кролик", "rabbit"}, {"мыш", "mouse"},     {"коз", "goat"},      {"свин", "pig"},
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
    if (members[i].key == k) return i;
  for (size_t i = 0; i < members.size(); ++i)
    if (characterKey(members[i].name) == k) return i;
  return npos;
}

std::vector<NameHit> Cast::hits(std::string_view low) const {
  return collectHits(low, members.size(),
                     [&](size_t i) -> const std::vector<std::string>& { return members[i].forms; });
}

std::vector<std::pair<size_t, size_t>> Cast::positions(std::string_view low) const {
  std::vector<std::pair<size_t, size_t>> first;  // position, member
  std::vector<char> seen(members.size(), 0);
  for (const NameHit& h : hits(low))
    if (!seen[h.person]) {
      seen[h.person] = 1;
      first.emplace_back(h.pos, h.person);
    }
  return first;
}

std::vector<size_t> Cast::named(std::string_view low) const {
  std::vector<size_t> out;
  for (auto& h : positions(low)) out.push_back(h.second);
  return out;
}

// A clause that tells what someone does rather than how they look: a verb ("sits", "walks up
// the aisle", "is sitting quietly", "is SLAMMED against the wall") or a participle ("roughing
// up a suspect"). A few words in -ing describe: "wearing", "greying at the temples".
bool actionStarts(const std::vector<std::string>& ws) {
  if (ws.empty()) return false;
  const std::string& w = ws[0];
  if (inList(w, {"is", "are", "was", "were", "has", "had", "does", "did", "can", "will", "who", "as", "then", "while"}))
    return true;
  if (w.size() > 3 && w.back() == 's' && !text::endsWith(w, "ss") && w != "hers") return true;
  return w.size() > 5 && text::endsWith(w, "ing") &&
         !inList(w, {"wearing", "clothing", "darling", "greying", "graying", "balding", "thinning", "ageing", "aging",
                     "striking", "stunning", "dashing", "charming", "imposing", "towering", "hulking", "glowing"});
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
      for (char c : inside)
        if (c >= '0' && c <= '9')
          digits.push_back(c);
        else if (!digits.empty())
          break;
      // "(late 20s)" keeps its "late"
      std::string lowInside = text::lower(inside), part;
      for (std::string_view p : {"early ", "mid-", "mid ", "late "})
        if (text::startsWith(lowInside, p)) part = std::string(p);
      if (!digits.empty() && digits.size() <= 2 && m.age.empty())
        m.age = part + digits + (inside.find("s)") != std::string::npos || text::endsWith(inside, "s") ? "s" : "");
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
    if (!ws.empty() && ws.size() <= 12 && !inList(ws[0], {"and", "but"}) && !actionStarts(ws) && text::hasLower(clause))
      m.descriptor = clause;
  }
}

// A capitalised word that could name someone: no direction, thing, crowd or place word.
// The same words come back sentence after sentence: each is classified once per thread.
bool personLike(std::string_view word) {
  thread_local std::unordered_map<std::string, bool> known;
  auto it = known.find(std::string(word));
  if (it != known.end()) return it->second;
  if (known.size() > 4096) known.clear();
  SpanKind k = classifySpan(text::upper(word));
  return known.emplace(std::string(word), k == SpanKind::Person || k == SpanKind::Unknown).first->second;
}

// Words written with a capital in the middle of a sentence ("Cognito says"), lower-cased:
// names rather than shouted words. One pass over the text.
std::vector<std::string> namesInProse(std::string_view prose) {
  std::vector<std::string> out;
  const std::u32string u = text::decode(prose);
  auto letter = [](char32_t c) { return text::isLetterCp(c) || (c >= '0' && c <= '9'); };
  auto lowerLetter = [](char32_t c) { return text::isLetterCp(c) && text::upperCp(c) != c; };
  size_t i = 0;
  while (i < u.size()) {
    char32_t c = u[i];
    if (!text::isLetterCp(c) || text::lowerCp(c) == c || (i > 0 && letter(u[i - 1]))) {
      ++i;
      continue;
    }
    size_t e = i + 1;
    while (e < u.size() && (lowerLetter(u[e]) || u[e] == '\'')) ++e;
    bool word = e - i >= 3 && (e >= u.size() || !letter(u[e]));
    size_t q = i;
    while (q > 0 && u[q - 1] == ' ') --q;
    if (word && q > 0 && lowerLetter(u[q - 1])) out.push_back(text::lower(text::encode(u.substr(i, e - i))));
    i = e;
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

bool namedInProse(const std::vector<std::string>& names, const std::vector<std::string>& ws) {
  for (const auto& w : ws)
    if (text::length(w) >= 3 && std::binary_search(names.begin(), names.end(), w)) return true;
  return false;
}

// "JOE enters. He sits." — a personal pronoun later in the sentence or opening the next one.
bool pronounFollows(std::string_view after) {
  size_t stop = after.find_first_of(".!?\n");
  std::vector<std::string> ws = text::words(text::lower(after.substr(0, stop)));
  if (stop != std::string_view::npos && after[stop] != '\n') {
    auto next = text::words(text::lower(after.substr(stop + 1, 24)));
    if (!next.empty()) ws.push_back(next.front());
  }
  for (const auto& w : ws)
    if (inList(w, {"he", "she", "his", "her", "him", "herself", "himself"})) return true;
  return false;
}

void learnGender(CastMember& m, size_t self, std::string_view lowText, std::string_view text,
                 const std::vector<NameHit>& hits) {
  if (m.gender) return;
  for (const auto& w : text::words(text::lower(m.name + " " + m.descriptor))) {
    char g = personNoun(w);
    if (g == 'm' || g == 'f') {
      m.gender = g;
      return;
    }
  }
  // Russian verbs agree with their subject: "Анна вошла", "Сергей вошёл"
  if (char g = verbGender(lowText, text, hits, self)) {
    m.gender = g;
    return;
  }
  // Pronouns that refer back to the person: wherever the person is the first one named in a
  // sentence, the first pronoun after the name (before anyone else is named), or the one that
  // opens the next sentence. The majority decides, so "KATE hugs her son. He laughs." stays hers.
  int male = 0, female = 0;
  for (size_t k = 0; k < hits.size(); ++k) {
    const NameHit& h = hits[k];
    if (h.person != self) continue;
    size_t start = lowText.find_last_of(".!?\n", h.pos == 0 ? 0 : h.pos - 1);
    start = start == std::string_view::npos || h.pos == 0 ? 0 : start + 1;
    bool subject = true;
    for (size_t j = k; j-- > 0 && hits[j].pos >= start;) subject &= hits[j].person == self;
    if (!subject) continue;
    size_t from = h.pos + h.len;
    size_t stop = lowText.find_first_of(".!?\n", from);
    if (stop == std::string_view::npos) stop = lowText.size();
    size_t other = lowText.size();
    for (size_t j = k + 1; j < hits.size(); ++j)
      if (hits[j].person != self) {
        other = hits[j].pos;
        break;
      }
    std::vector<std::string> ws = text::words(lowText.substr(from, stop - from));
    // pronouns after the next person named are theirs
    size_t mine = other < stop ? text::words(lowText.substr(from, other - from)).size() : ws.size();
    // the next sentence of the same paragraph
    if (other > stop && stop + 1 < lowText.size() && lowText[stop] != '\n' && lowText[stop + 1] == ' ') {
      auto next = text::words(lowText.substr(stop + 1, 24));
      if (!next.empty()) ws.push_back(next.front());
      mine = ws.size();
    }
    for (size_t k2 = 0; k2 < mine; ++k2) {
      const std::string& w = ws[k2];
      char g = pronounGender(w);
      if (g == 'p') break;
      // "him", "her" as an object, "его", "её" point at someone else: "Joe hugs her"
      bool object = w == "him" || inList(w, {"его", "её", "ее", "ей", "ему", "него", "неё", "нее", "ней", "ним"});
      if (w == "her")
        object = k2 + 1 == ws.size() ||
                 inList(ws[k2 + 1],
                        {"and", "as",  "to",   "in",    "on", "at", "with", "from", "for",  "back", "up",    "down",
                         "off", "out", "away", "again", "a",  "an", "the",  "into", "over", "by",   "close", "tight"});
      if (!g || object) continue;
      (g == 'm' ? male : female) += 1;
      break;
    }
  }
  if (male != female) {
    m.gender = male > female ? 'm' : 'f';
    return;
  }
  // nothing so sure: the first "he", "she" or "his" after the first mention, in that
  // sentence or the next of the same paragraph
  for (const NameHit& h : hits) {
    if (h.person != self) continue;
    std::string_view after = lowText.substr(h.pos + h.len, 240);
    size_t stop = after.find_first_of(".!?\n");
    std::vector<std::string> ws = text::words(after.substr(0, stop));
    if (stop != std::string_view::npos && after[stop] != '\n' && stop + 1 < after.size() && after[stop + 1] == ' ') {
      size_t next = after.find_first_of(".!?\n", stop + 1);
      for (auto& w : text::words(after.substr(stop + 1, next == std::string_view::npos ? 60 : next - stop)))
        ws.push_back(std::move(w));
    }
    for (const auto& w : ws)
      if (inList(w, {"he", "his", "himself", "she", "herself", "он", "она"})) {
        m.gender = pronounGender(w);
        return;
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
      if (cast.members[i].key == key) {
        cast.members[i].speaks |= speaks;
        return i;
      }
    CastMember m;
    m.key = key;
    m.name = displayName(written);
    m.speaks = speaks;
    std::string low = text::lower(written);
    m.forms.push_back(low);
    // a machine that speaks is heard, not seen as a person
    for (const auto& w : text::words(low))
      if (inList(w, {"machine",   "intercom",  "printer",     "radio",        "tv",        "television", "computer",
                     "phone",     "speaker",   "loudspeaker", "voice",        "announcer", "pa",         "радио",
                     "телевизор", "компьютер", "голос",       "автоответчик", "динамик",   "принтер"}))
        m.kind = "device";
    if (m.kind == "device") {
      cast.members.push_back(std::move(m));
      return cast.members.size() - 1;
    }
    for (const auto& w : text::words(low))
      if (text::length(w) >= 4 && w != low && !describingWord(w)) m.forms.push_back(w);
    cast.members.push_back(std::move(m));
    return cast.members.size() - 1;
  };
  for (const auto* s : scenes)
    for (const auto& e : s->elements)
      if (e.kind == Kind::Cue && !e.name.empty())
        for (const auto& speaker : cueSpeakers(e.name)) add(speaker, true);

  // Introductions in capitals: "BRICK BRADDOCK, retired police detective", "An EXTREMELY HANDSOME MAN".
  std::string allLow, allText;
  for (const auto* s : scenes)
    for (const auto& e : s->elements)
      if (e.kind == Kind::Action) {
        allText += e.text + "\n";
      }
  allLow = text::lower(allText);
  const std::vector<std::string> proseNames = namesInProse(allText);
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
          while (k < u.size() &&
                 (text::isLetterCp(u[k]) || u[k] == '\'' || u[k] == U'’' || u[k] == '.' || u[k] == '-') &&
                 (!text::isLetterCp(u[k]) || text::upperCp(u[k]) == u[k]))
            ++k;
          bool word = k > j && (k >= u.size() || !text::isLetterCp(u[k]));
          size_t letters = 0;
          for (size_t q = j; q < k; ++q) letters += text::isLetterCp(u[q]);
          if (!word || letters < 2) break;
          ++wordsIn;
          lastWordEnd = k;
          if (k < u.size() && u[k] == ' ' && k + 1 < u.size() && text::isLetterCp(u[k + 1]) &&
              text::upperCp(u[k + 1]) == u[k + 1])
            j = k + 1;
          else
            break;
        }
        if (wordsIn == 0) {
          while (i < u.size() && text::isLetterCp(u[i])) ++i;
          ++i;
          continue;
        }
        i = lastWordEnd;
        std::u32string run32 = u.substr(b, lastWordEnd - b);
        // "A CLOWN YANKS OFF his wig": the person ends where the action in capitals starts
        if (size_t cut = actionStart(text::encode(run32)); cut != std::string::npos) {
          size_t sp = 0;
          for (size_t w = 0; w < cut && sp != std::u32string::npos; ++w) sp = run32.find(U' ', sp + (w ? 1 : 0));
          if (sp != std::u32string::npos) {
            run32.resize(sp);
            lastWordEnd = b + sp;
          }
        }
        while (!run32.empty() && (run32.back() == '.' || run32.back() == '-' || run32.back() == '\'')) run32.pop_back();
        std::string run = text::encode(run32);
        if (wordsIn > 4) continue;
        std::string after = text::encode(u.substr(lastWordEnd, 200));
        std::vector<std::string> ws = text::words(text::lower(run));
        if (ws.empty()) continue;
        // only a person joins the cast: no direction, sound, prop, vehicle, crowd or part of the place
        const SpanKind spanKind = classifySpan(run, text::encode(u.substr(b > 40 ? b - 40 : 0, b > 40 ? 40 : b)));
        if (spanKind != SpanKind::Person && spanKind != SpanKind::Unknown) continue;
        // an alias of a speaker: a word of the run is the speaker's name ("BRICK BRADDOCK" for BRICK)
        size_t alias = cast.find(run);
        if (alias != Cast::npos && cast.members[alias].kind == "device") alias = Cast::npos;
        for (size_t m = 0; m < cast.members.size() && alias == Cast::npos; ++m) {
          // "YOUNG ANNA" is someone else than ANNA: another age is another actor
          bool otherAge = false;
          for (const auto& w : ws) otherAge |= ageWord(w) && !hasWordAt(cast.members[m].forms[0], w);
          if (otherAge) continue;
          for (const auto& w : ws)
            if (text::length(w) >= 3 && (w == cast.members[m].forms[0] ||
                                         std::find(cast.members[m].forms.begin() + 1, cast.members[m].forms.end(), w) !=
                                             cast.members[m].forms.end())) {
              alias = m;
              break;
            }
          // "EXTREMELY HANDSOME MAN" holds the speaker HANDSOME MAN
          if (alias == Cast::npos && text::containsLower(text::lower(run), cast.members[m].forms[0]) &&
              text::length(cast.members[m].forms[0]) >= 5)
            alias = m;
        }
        bool ageParen = !after.empty() && after[0] == ' ' && after.size() > 2 && after[1] == '(' &&
                        ((after[2] >= '0' && after[2] <= '9') || after.find(')') < 60);
        if (!after.empty() && after[0] == '(') ageParen = true;
        char noun = personNoun(ws.back());
        if (spanKind == SpanKind::Person && !noun) noun = '?';
        // used again in ordinary case mid-sentence ("Cognito says"), or a pronoun points back
        // at it: a name rather than a shouted word
        bool titleElsewhere = spanKind == SpanKind::Unknown && (namedInProse(proseNames, ws) || pronounFollows(after));
        // "his father, WALTER", "Joe's wife, KATE": the noun before the name gives the gender
        auto apposition = [&](size_t who) {
          if (who == Cast::npos || cast.members[who].gender) return;
          std::string lead = text::lower(text::encode(u.substr(b > 24 ? b - 24 : 0, b > 24 ? 24 : b)));
          std::vector<std::string> pw = text::words(lead);
          size_t comma = lead.find_last_not_of(' ');
          bool appos = !pw.empty() && comma != std::string::npos && lead[comma] == ',';
          char g = appos ? personNoun(pw.back()) : 0;
          if (g == 'm' || g == 'f') cast.members[who].gender = g;
          // "his 7 year-old son, MATTHEW"
          for (size_t k = 0; appos && g && k + 2 < pw.size() && cast.members[who].age.empty(); ++k)
            if (pw[k].size() <= 2 && std::isdigit(static_cast<unsigned char>(pw[k][0])) &&
                (text::startsWith(pw[k + 1], "year") || pw[k + 1] == "yo"))
              cast.members[who].age = pw[k];
        };
        if (alias != Cast::npos) {
          apposition(alias);
          readIntroduction(after, cast.members[alias]);
          // the full name as written names the person too
          std::string low = text::lower(run);
          auto& f = cast.members[alias].forms;
          if (std::find(f.begin(), f.end(), low) == f.end()) f.push_back(low);
          // and so does a surname the text uses on its own ("BRICK BRADDOCK", later "Braddock")
          for (const auto& w : ws)
            if (text::length(w) >= 4 && !describingWord(w) && std::find(f.begin(), f.end(), w) == f.end() &&
                hasWordAt(allText, text::upperFirst(w)) && cast.members[alias].kind != "device")
              f.push_back(w);
          continue;
        }
        bool article = ws[0] == "the";
        // "the MARGARET ANN" is a thing the text names, unless a person noun says otherwise
        if (!noun && !ageParen && b > 0) {
          size_t k = b;
          while (k > 0 && u[k - 1] == ' ') --k;
          size_t w0 = k;
          while (w0 > 0 && text::isLetterCp(u[w0 - 1])) --w0;
          std::string before = text::lower(text::encode(u.substr(w0, k - w0)));
          if (before == "the" && k < b) continue;
        }
        if (!(ageParen || (noun && !article) || (titleElsewhere && !article))) continue;
        if (text::length(run) < 3) continue;
        size_t at = add(run, false);
        if (at != Cast::npos) {
          cast.members[at].introduced = true;
          readIntroduction(after, cast.members[at]);
          if (noun == 'm' || noun == 'f') cast.members[at].gender = noun;
        }
        apposition(at);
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
          if (cu.size() < 3 || text::upperCp(cu[0]) != cu[0] || !text::isLetterCp(cu[0]) ||
              text::lowerCp(cu[1]) != cu[1])
            continue;
          if (!cast.named(text::lower(cand)).empty() || cast.named(text::lower(other)).empty()) continue;
          if (inList(text::lower(cand), {"the", "then", "but", "they", "she", "he", "it", "we"})) continue;
          if (!personLike(cand)) continue;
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
              bool verb = !text::hasLetter(nx)   ? false
                          : text::isCyrillic(nx) ? (text::endsWith(nx, "ет") || text::endsWith(nx, "ит") ||
                                                    text::endsWith(nx, "ют") || text::endsWith(nx, "ят") ||
                                                    text::endsWith(nx, "ся") || pastTenseGender(text::lower(nx)))
                                                 : (nx == "is" || nx == "was" || nx == "has" ||
                                                    (text::endsWith(nx, "s") && !text::endsWith(nx, "ss") &&
                                                     nx.size() > 3 && !text::hasLower(nx.substr(0, 1)) == false));
              // "the Unicorn grooves" is a thing; "Margaret Ann heads" is part of a longer name
              bool partOfMore = false;
              if (k > 0) {
                const std::string& pw = ws[k - 1];
                std::u32string pu = text::decode(pw);
                partOfMore =
                    inList(text::lower(pw), {"the", "a", "an", "her", "his", "their", "my", "your", "its", "our"}) ||
                    (!pu.empty() && text::isLetterCp(pu[0]) && text::upperCp(pu[0]) == pu[0] &&
                     !inList(pw, {"The", "When", "Then", "And", "But", "As", "While", "After", "Before", "Now"}));
              }
              if (verb && text::hasLower(nx) && !partOfMore) subjects.push_back(w);
            }
          }
        }
      }
    static const std::initializer_list<std::string_view> stop = {
        "The",      "This",    "That",      "These",   "Then",   "There",   "They",      "When",     "Where",
        "While",    "What",    "With",      "Without", "After",  "Before",  "Suddenly",  "Everyone", "Everybody",
        "Nobody",   "Someone", "Something", "Nothing", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
        "Saturday", "Sunday",  "God",       "Тишина",  "Где-то", "Опять",   "Вдруг",     "Потом",    "Здесь",
        "Там",      "Все",     "Всё",       "Никто",   "Кто-то"};
    for (const auto& w : subjects) {
      if (std::find(stop.begin(), stop.end(), w) != stop.end() || pronounGender(text::lower(w))) continue;
      bool mid = std::find(midCaps.begin(), midCaps.end(), w) != midCaps.end();
      if (!mid && !text::isCyrillic(w)) continue;
      if (!animalKind(text::lower(w)).empty() || personNoun(text::lower(w)) || !personLike(w)) continue;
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
        if (nu.size() < 2 || text::upperCp(nu[0]) != nu[0] || text::lowerCp(nu[1]) != nu[1] || !text::isLetterCp(nu[0]))
          continue;
        size_t at = add(text::upper(ws[n]), false);
        if (at != Cast::npos && cast.members[at].kind.empty()) {
          cast.members[at].kind = kind;
          cast.members[at].introduced = true;
        }
      }
    }
  }
  // A word of one name that another name shares names neither of them on its own:
  // "anna" is Anna's, never YOUNG ANNA's.
  pruneSharedForms(cast);
  const std::vector<NameHit> allHits = cast.hits(allLow);
  for (size_t i = 0; i < cast.members.size(); ++i) {
    auto& m = cast.members[i];
    if (m.kind.empty())
      for (const auto& w : text::words(text::lower(m.descriptor + " " + m.name)))
        if (!(m.kind = animalKind(w)).empty()) break;
    learnGender(m, i, allLow, allText, allHits);
  }
  // "YOUNG THOMAS" and "ADULT THOMAS" are Thomas at other ages: linked to him, and of his gender
  std::vector<std::pair<size_t, size_t>> links;  // (other-age form, base)
  for (size_t i = 0; i < cast.members.size(); ++i) {
    AgeForm af = ageForm(text::upper(cast.members[i].name));
    size_t base = af.base.empty() ? Cast::npos : cast.find(af.base);
    if (base == Cast::npos || base == i) continue;
    cast.members[i].sameAs = cast.members[base].name;
    cast.members[i].stage = af.stage;
    links.emplace_back(i, base);
  }
  for (auto [form, base] : links)
    if (!cast.members[base].gender) cast.members[base].gender = cast.members[form].gender;
  for (auto [form, base] : links)
    if (!cast.members[form].gender) cast.members[form].gender = cast.members[base].gender;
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
  hits.erase(
      std::remove_if(hits.begin(), hits.end(), [&](const auto& h) { return cast->members[h.second].kind == "device"; }),
      hits.end());
  std::vector<size_t> who;
  for (auto& h : hits) who.push_back(h.second);
  auto has = [&](size_t i) { return std::find(who.begin(), who.end(), i) != who.end(); };
  size_t here = 0;  // byte position of the pronoun being resolved
  // a person of that kind named before the pronoun in this sentence
  auto genderIn = [&](char g) {
    for (auto& h : hits)
      if (h.first < here && cast->members[h.second].gender == g) return true;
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
    if (at != std::string::npos) {
      here = at;
      cursor = at + w.size();
    }
    char g = pronounGender(w);
    if (!g) {
      // "the men", "each other", "everyone": the people on stage
      if ((w == "men" || w == "women" || w == "everyone" || w == "everybody" || w == "group" ||
           (w == "other" && k > 0 && ws[k - 1] == "each") || w == "друг" || w == "все" || w == "всё"))
        g = 'p';
      else
        continue;
    }
    if (g == 'p') {
      for (size_t i : onStage)
        if (!has(i) && cast->members[i].kind.empty() && who.size() < 4) who.push_back(i);
      continue;
    }
    bool object = w == "him" || w == "her" || w == "его" || w == "ему" || w == "него" || w == "ней" || w == "неё" ||
                  w == "нее" || w == "ей";
    bool possessive = w == "his" || w == "hers";
    if (possessive && genderIn(g)) continue;              // "Steel grabs his gun": his own
    if (!object && !possessive && genderIn(g)) continue;  // already named
    size_t i = lastOf(g, true);
    if (i != Cast::npos && !has(i)) who.push_back(i);
  }
  for (size_t i : who) note(i);
  // people who leave are off stage after this sentence
  static const std::initializer_list<std::string_view> exits = {"leaves", "exits",   "heads",   "sulks",
                                                                "уходит", "выходит", "убегает", "уезжает"};
  for (const auto& w : ws)
    if (std::find(exits.begin(), exits.end(), w) != exits.end()) {
      auto named = cast->named(low);
      if (!named.empty()) onStage.erase(std::remove(onStage.begin(), onStage.end(), named.front()), onStage.end());
    }
  return who;
}

std::vector<std::string> Presence::names(const std::vector<size_t>& idx) const {
  std::vector<std::string> out;
  for (size_t i : idx) out.push_back(cast->members[i].name);
  return out;
}

}  // namespace quillary::engine::detail
