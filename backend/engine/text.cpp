/*
 * Case mapping, letter tests, trimming, sentence and word splitting, and clipping for the engine's
 * UTF-8 text, with hand-written rules that cover only ASCII, Latin-1 and Latin Extended letters
 * and the basic Cyrillic block. Most helpers decode to code points, apply a per-code-point rule
 * from the first group of functions, and encode back. Functions working on bytes assume UTF-8 lead
 * and continuation bits. Outside those ranges, characters pass through the mappings unchanged.
 */
#include "text.h"

#include <algorithm>

#include "text_helpers.h"

namespace quillary::engine::text {

namespace {
// Reads one code point at s[i] and advances i; invalid bytes read as U+FFFD.
inline char32_t next(std::string_view s, size_t& i) { return ::quillary::text::nextCodePoint(s, i); }
}  // namespace

std::u32string decode(std::string_view s) { return ::quillary::text::decodeUtf8(s); }
void append(std::string& out, char32_t cp) { ::quillary::text::appendUtf8(out, cp); }
std::string encode(std::u32string_view s) { return ::quillary::text::encodeUtf8(s); }

// Only ASCII, Latin-1 capitals (except ×) and Cyrillic capitals are lowered: А..Я move by 32 to
// а..я, and Ѐ..Џ (0x400..0x40F, Ё among them) move by 80 to 0x450..0x45F. Every other code point
// is returned as is.
char32_t lowerCp(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0x80) return c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

// The exact inverse of lowerCp over the same ranges, so the two round-trip for every letter they
// map.
char32_t upperCp(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c < 0x80) return c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  return c;
}

bool isCyrillicCp(char32_t c) { return c >= 0x400 && c <= 0x45F; }

bool isLetterCp(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) ||
         isCyrillicCp(c);
}

// A letter counts as lower case only if upperCp changes it, so Latin Extended letters above 0xFF,
// which upperCp leaves alone, are never lower case.
static bool isLowerCp(char32_t c) { return isLetterCp(c) && upperCp(c) != c; }

// ASCII bytes are lowered in place; a non-ASCII lead byte is grouped with the continuation bytes
// after it and only that sequence is decoded, so the rest of the string is never decoded.
std::string lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
      continue;
    }
    size_t j = i;
    while (j + 1 < s.size() && (static_cast<unsigned char>(s[j + 1]) & 0xC0) == 0x80) ++j;
    for (char32_t cp : decode(s.substr(i, j - i + 1))) append(out, lowerCp(cp));
    i = j;
  }
  return out;
}

std::string upper(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t cp : decode(s)) append(out, upperCp(cp));
  return out;
}

bool hasLower(std::string_view s) {
  for (size_t i = 0; i < s.size();)
    if (isLowerCp(next(s, i))) return true;
  return false;
}

bool hasLetter(std::string_view s) {
  for (size_t i = 0; i < s.size();)
    if (isLetterCp(next(s, i))) return true;
  return false;
}

// Compares a count of Cyrillic letters with a count of ASCII letters; a tie, including empty text,
// gives false. "Привет, Bob" counts 6 against 3 and is Cyrillic. Other non-ASCII letters, such as
// é, count for neither side.
bool isCyrillic(std::string_view s) {
  // by bytes: U+0400..U+045F start with 0xD0 or 0xD1 (0x80..0x9F after 0xD1)
  size_t cyr = 0, lat = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) ++lat;
    } else if ((c == 0xD0 || c == 0xD1) && i + 1 < s.size()) {
      unsigned char d = static_cast<unsigned char>(s[i + 1]);
      if ((d & 0xC0) == 0x80 && (c == 0xD0 || d <= 0x9F)) ++cyr;
    }
  }
  return cyr > lat;
}

static bool isSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && isSpace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && isSpace(static_cast<unsigned char>(s[e - 1]))) --e;
  // U+00A0 no-break spaces at the edges too
  while (e - b >= 2 && static_cast<unsigned char>(s[b]) == 0xC2 && static_cast<unsigned char>(s[b + 1]) == 0xA0) b += 2;
  while (e - b >= 2 && static_cast<unsigned char>(s[e - 2]) == 0xC2 && static_cast<unsigned char>(s[e - 1]) == 0xA0)
    e -= 2;
  return s.substr(b, e - b);
}

std::string trim(std::string_view s) { return std::string(trimView(s)); }

// Collapses every run of ASCII whitespace, newlines included, into one space: "a \n\t b" becomes
// "a b".
std::string flatten(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool space = false;
  for (char ch : trimView(s)) {
    if (isSpace(static_cast<unsigned char>(ch))) {
      space = true;
      continue;
    }
    if (space && !out.empty()) out.push_back(' ');
    space = false;
    out.push_back(ch);
  }
  return out;
}

namespace {

// The word before a full stop at `dot` is an abbreviation or an initial: "Dr.", "e.g.", "т.е.", "J.".
bool abbreviationAt(std::string_view f, size_t dot) {
  // Walks back only to a space, '(' or a quote, so a dotted word such as "e.g." is seen at its
  // last dot as "e.g", which the list holds.
  size_t b = dot;
  while (b > 0 && f[b - 1] != ' ' && f[b - 1] != '(' && f[b - 1] != '"' && f[b - 1] != '\'') --b;
  std::string w = lower(f.substr(b, dot - b));
  if (w.empty()) return false;
  std::u32string u = decode(w);
  // A lone letter is an initial only in capitals: "J." holds the stop, while "a." at the end of a
  // sentence does not.
  if (u.size() == 1 && isLetterCp(u[0])) {
    // an initial ("J. R. Hartley"), written in capitals
    std::u32string orig = decode(f.substr(b, dot - b));
    return upperCp(orig[0]) == orig[0];
  }
  static const char* const abbr[] = {"mr",     "mrs",  "ms",  "dr", "st",   "jr",  "sr",  "prof", "capt", "lt",  "sgt",
                                     "col",    "gen",  "rev", "vs", "etc",  "e.g", "i.e", "mt",   "ave",  "inc", "ltd",
                                     "approx", "dept", "fig", "cf", "ft",   "hon", "gov", "sen",  "rep",  "т.е", "т.д",
                                     "т.п",    "т.к",  "т.н", "г",  "гг",   "ул",  "им",  "проф", "тов",  "д-р", "см",
                                     "стр",    "пер",  "св",  "ок", "прим", "ср",  "напр"};
  for (const char* a : abbr)
    if (w == a) return true;
  return false;
}

}  // namespace

// Splits flattened text after '.', '!' or '?' followed by a space or the end. "Dr. Kim waits. She
// leaves." gives "Dr. Kim waits." and "She leaves.".
std::vector<std::string> sentences(std::string_view s) {
  std::vector<std::string> out;
  std::string f = flatten(s), cur;
  for (size_t i = 0; i < f.size(); ++i) {
    cur.push_back(f[i]);
    char c = f[i];
    // Only a terminator followed by a space splits, so in "?!" or "..." only the last mark can end
    // the sentence.
    if ((c != '.' && c != '!' && c != '?') || (i + 1 < f.size() && f[i + 1] != ' ')) continue;
    // A piece of three bytes or fewer, such as "Hi.", is never a sentence alone and is carried
    // into the next one.
    if (trim(cur).size() <= 3) continue;
    if (i + 1 < f.size()) {
      // "Dr. Kim", "No. 5": the stop belongs to the abbreviation
      if (c == '.' && abbreviationAt(f, i)) continue;
      if (c == '.' && i >= 2 && lower(f.substr(i - 2, 2)) == "no" && (i < 3 || f[i - 3] == ' ') && i + 2 < f.size() &&
          f[i + 2] >= '0' && f[i + 2] <= '9')
        continue;
      // a lower-case word after "..." or "?!" continues the sentence
      size_t k = i + 2;
      // Reads the lead byte of the next word plus up to three continuation bytes, one code point,
      // and keeps the sentence open if it is a lower-case letter: "He waits... then leaves." stays
      // whole.
      if (k < f.size()) {
        size_t e = k;
        while (e < f.size() && e < k + 4 && ((static_cast<unsigned char>(f[e]) & 0xC0) == 0x80 || e == k)) ++e;
        std::u32string nx = decode(std::string_view(f).substr(k, e - k));
        if (!nx.empty() && isLetterCp(nx[0]) && upperCp(nx[0]) != nx[0]) continue;
      }
    }
    out.push_back(trim(cur));
    cur.clear();
  }
  if (!trim(cur).empty()) out.push_back(trim(cur));
  return out;
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool endsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

bool containsLower(std::string_view h, std::string_view n) { return h.find(n) != std::string_view::npos; }

// Apostrophes, ’ and hyphens join a word only inside it, and ’ becomes ': "don’t -- stop" gives
// "don't" and "stop"; trailing marks are stripped, so "rock-" gives "rock".
std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  std::string cur;
  for (size_t i = 0; i < s.size();) {
    char32_t c = next(s, i);
    if (isLetterCp(c) || (c >= '0' && c <= '9') || ((c == '\'' || c == 0x2019 || c == '-') && !cur.empty())) {
      append(cur, c == 0x2019 ? U'\'' : c);
    } else if (!cur.empty()) {
      while (!cur.empty() && (cur.back() == '\'' || cur.back() == '-')) cur.pop_back();
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
    }
  }
  while (!cur.empty() && (cur.back() == '\'' || cur.back() == '-')) cur.pop_back();
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

// Raises the first letter of the whole string and lowers every other letter: "mcDONALD's farm"
// becomes "Mcdonald's farm".
std::string capitalize(std::string_view s) {
  std::u32string u = decode(s);
  bool first = true;
  for (auto& c : u) {
    if (!isLetterCp(c)) continue;
    c = first ? upperCp(c) : lowerCp(c);
    first = false;
  }
  return encode(u);
}

// Only the first code point is mapped; the rest is copied byte for byte.
static std::string mapFirst(std::string_view s, char32_t (*f)(char32_t)) {
  if (s.empty()) return {};
  size_t i = 0;
  char32_t c = next(s, i);
  std::string out;
  out.reserve(s.size());
  append(out, f(c));
  out.append(s.substr(i));
  return out;
}

std::string upperFirst(std::string_view s) { return mapFirst(s, upperCp); }
std::string lowerFirst(std::string_view s) { return mapFirst(s, lowerCp); }

std::string titleCase(std::string_view s) {
  std::u32string u = decode(s);
  bool start = true;
  char32_t prev = ' ';
  for (auto& c : u) {
    if (isLetterCp(c)) {
      // A letter after an apostrophe is not a word start: "o'NEIL" becomes "O'neil", while
      // "JEAN-LUC" becomes "Jean-Luc".
      c = (start && prev != '\'') ? upperCp(c) : lowerCp(c);
      start = false;
    } else {
      start = true;
    }
    prev = c;
  }
  return encode(u);
}

std::string sentenceEnd(std::string_view s) {
  std::string t = trim(s);
  if (t.empty()) return t;
  char last = t.back();
  if (last == '.' || last == '!' || last == '?') return t;
  if (endsWith(t, "…")) return t;
  while (!t.empty() && (t.back() == ',' || t.back() == ';' || t.back() == ':' || t.back() == '-')) t.pop_back();
  return trim(t) + ".";
}

// Counts code points by skipping continuation bytes: "Вера" is 8 bytes and 4 characters.
size_t length(std::string_view s) {
  size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

std::string clip(std::string_view s, size_t maxChars) {
  std::u32string u = decode(flatten(s));
  if (u.size() <= maxChars) return encode(u);
  // Looks back from the limit for a space, but not as far as half of it; otherwise the cut is
  // hard. For "one two three" with 9, the space at 7 is found and "one two…" returned. The
  // ellipsis is extra, so the result can run one past maxChars.
  size_t cut = maxChars;
  while (cut > maxChars / 2 && u[cut] != ' ') --cut;
  if (u[cut] != ' ') cut = maxChars;
  std::u32string head = u.substr(0, cut);
  while (!head.empty() && (head.back() == ' ' || head.back() == ',' || head.back() == ';' || head.back() == ':'))
    head.pop_back();
  return encode(head) + "…";
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// A backslash keeps the next character literally, so "\*a\* _b_" becomes "*a* b".
std::string stripEmphasis(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size()) {
      out.push_back(s[++i]);
      continue;
    }
    if (c == '*' || c == '_') continue;
    out.push_back(c);
  }
  return out;
}

// The table is indexed by the offset from а; empty entries drop the letter. A capital raises only
// the first Latin letter: "Щука" gives "Shchuka", "Ёлка" gives "Yolka". Other characters are
// copied.
std::string transliterate(std::string_view s) {
  static const char* const table[] = {"a",  "b",  "v",  "g",    "d", "e", "zh", "z", "i",  "y", "k",
                                      "l",  "m",  "n",  "o",    "p", "r", "s",  "t", "u",  "f", "kh",
                                      "ts", "ch", "sh", "shch", "",  "y", "",   "e", "yu", "ya"};
  std::string out;
  for (char32_t c : decode(s)) {
    bool up = false;
    char32_t l = c;
    if (c >= 0x410 && c <= 0x42F) {
      up = true;
      l = c + 32;
    }
    if (c == 0x401) {
      up = true;
      l = 0x451;
    }
    if (l >= 0x430 && l <= 0x44F) {
      std::string t = table[l - 0x430];
      if (up && !t.empty()) t[0] = static_cast<char>(t[0] - 32);
      out += t;
    } else if (l == 0x451) {
      out += up ? "Yo" : "yo";
    } else {
      append(out, c);
    }
  }
  return out;
}

std::string counted(size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// Russian plural form by the last digits: 1, 21 and 101 take one; 2..4 and 22 take few; 11..14,
// 111 and 5..20 take many.
std::string countedRu(size_t n, std::string_view one, std::string_view few, std::string_view many) {
  const size_t tens = n % 100, units = n % 10;
  std::string_view form = tens >= 11 && tens <= 14 ? many : units == 1 ? one : units >= 2 && units <= 4 ? few : many;
  return std::to_string(n) + " " + std::string(form);
}

}  // namespace quillary::engine::text
