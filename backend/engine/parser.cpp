#include "parser.h"

#include <algorithm>
#include <array>

#include "capitals.h"
#include "text.h"

namespace quillary::engine {
namespace {

using text::trimView;

struct Line {
  size_t begin = 0, end = 0;  // original span without the line break
  std::string clean;          // notes and boneyard removed, trimmed
  bool removed = false;       // held only a note or boneyard, or page furniture: ignored entirely
  int indent = 0;             // columns of leading white space (a tab counts four)
  bool pageBreak = false;     // a form feed starts or ends the line
};

// Blanks out /* boneyard */ and [[notes]] (both may span lines), keeping
// every byte position so the lines still map onto the original text.
std::string blankHidden(std::string_view s, std::vector<char>& hidden) {
  std::string out(s);
  hidden.assign(s.size(), 0);
  size_t i = 0;
  while (i + 1 < s.size()) {
    std::string_view open = s.substr(i, 2);
    std::string_view close;
    if (open == "/*")
      close = "*/";
    else if (open == "[[")
      close = "]]";
    if (close.empty()) {
      ++i;
      continue;
    }
    size_t j = s.find(close, i + 2);
    size_t stop = j == std::string_view::npos ? s.size() : j + 2;
    for (size_t k = i; k < stop; ++k) {
      if (out[k] != '\n' && out[k] != '\r') {
        out[k] = ' ';
        hidden[k] = 1;
      }
    }
    i = stop;
  }
  return out;
}

std::vector<Line> splitLines(std::string_view original) {
  std::vector<char> hidden;
  std::string cleaned = blankHidden(original, hidden);
  std::vector<Line> lines;
  const bool anyFormFeed = original.find('\f') != std::string_view::npos;
  size_t i = 0;
  while (i <= original.size()) {
    size_t j = i;
    while (j < original.size() && original[j] != '\n' && original[j] != '\r') ++j;
    const bool formFeed = anyFormFeed && original.substr(i, j - i).find('\f') != std::string_view::npos;
    Line l;
    l.begin = i;
    l.end = j;
    std::string_view c(cleaned.data() + i, j - i);
    l.clean = std::string(trimView(c));
    for (size_t k = i; k < j && (original[k] == ' ' || original[k] == '\t' || original[k] == '\f'); ++k) {
      if (original[k] == '\f') {
        l.indent = 0;
        continue;
      }
      l.indent += original[k] == '\t' ? 4 : 1;
    }
    if (formFeed) {  // a form feed: a page break of a printed text
      l.pageBreak = true;
      std::replace(l.clean.begin(), l.clean.end(), '\f', ' ');
    }
    if (l.clean.empty()) {
      for (size_t k = i; k < j; ++k)
        if (hidden[k]) {
          l.removed = true;
          break;
        }
    }
    // tabs inside a line count as blanks
    std::replace(l.clean.begin(), l.clean.end(), '\t', ' ');
    lines.push_back(std::move(l));
    if (j >= original.size()) break;
    i = (original[j] == '\r' && j + 1 < original.size() && original[j + 1] == '\n') ? j + 2 : j + 1;
  }
  return lines;
}

const std::array<std::string_view, 22> kTitleKeys = {
    "title",     "credit", "author",   "authors",    "source",     "draft date", "date",   "contact",
    "copyright", "notes",  "revision", "written by", "название",   "автор",      "авторы", "автор сценария",
    "источник",  "дата",   "контакты", "копирайт",   "по мотивам", "версия"};

bool isTitleKeyLine(std::string_view line, std::string* key, std::string* value) {
  size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string k = text::lower(trimView(line.substr(0, colon)));
  if (std::find(kTitleKeys.begin(), kTitleKeys.end(), k) == kTitleKeys.end()) return false;
  if (key) *key = k;
  if (value) *value = std::string(trimView(line.substr(colon + 1)));
  return true;
}

// Heading prefixes, longest first; "." or "/" handling is done by the caller.
struct Prefix {
  std::string_view token;
  std::string_view kind;
};
const std::array<Prefix, 9> kPrefixes = {{{"I/E", "INT/EXT"},
                                          {"E/I", "INT/EXT"},
                                          {"INT", "INT"},
                                          {"EXT", "EXT"},
                                          {"EST", "EXT"},
                                          {"ИНТ", "INT"},
                                          {"НАТ", "EXT"},
                                          {"ЭКСТ", "EXT"},
                                          {"ЭКСТ", "EXT"}}};

// Matches one prefix token at the start of `u`; returns its byte length or 0.
size_t matchToken(std::string_view u, std::string_view* kind) {
  for (const auto& p : kPrefixes) {
    if (text::startsWith(u, p.token)) {
      *kind = p.kind;
      return p.token.size();
    }
  }
  return 0;
}

// Bracketed and parenthesised notes leave the heading; their text is returned in `notes`.
std::string takeBracketNotes(std::string_view s, std::vector<std::string>& notes) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '(' || c == '[' || c == '{') {
      char close = c == '(' ? ')' : c == '[' ? ']' : '}';
      size_t j = s.find(close, i + 1);
      size_t stop = j == std::string_view::npos ? s.size() : j;
      std::string n = text::flatten(s.substr(i + 1, stop - i - 1));
      while (!n.empty() && (n.front() == '[' || n.front() == '(')) n.erase(n.begin());
      while (!n.empty() && (n.back() == ']' || n.back() == ')')) n.pop_back();
      if (!n.empty()) notes.push_back(n);
      out.push_back(' ');
      i = j == std::string_view::npos ? s.size() : j + 1;
      while (i < s.size() && (s[i] == ']' || s[i] == ')')) ++i;  // "[[...]]"
      continue;
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

// A dot after these (or after one or two letters) abbreviates; it does not end a part:
// "ST. MARY'S CHURCH", "УЛ. ЛЕНИНА", "U.S. EMBASSY".
bool abbreviationBefore(std::string_view s, size_t dot) {
  size_t b = dot;
  while (b > 0 && s[b - 1] != ' ' && s[b - 1] != '.') --b;
  std::string_view w = s.substr(b, dot - b);
  if (text::length(w) <= 2) return true;
  static const std::array<std::string_view, 18> abbr = {"MRS", "PROF",  "CAPT", "GEN", "AVE", "BLVD",
                                                        "APT", "DEPT",  "SGT",  "COL", "HWY", "RTE",
                                                        "ПЕР", "ПРОСП", "НАБ",  "ПОС", "ДЕР", "ГОР"};
  return std::find(abbr.begin(), abbr.end(), w) != abbr.end();
}

// Splits "HOUSE - KITCHEN - DAY" on spaced dashes, "--", spaced slashes and
// (outside abbreviations) on ". " as in "КВАРТИРА. КУХНЯ. УТРО.".
std::vector<std::string> splitParts(std::string_view s) {
  std::vector<std::string> parts;
  std::string cur;
  size_t i = 0;
  auto dashAt = [&](size_t k) -> size_t {  // byte length of a dash at k, or 0
    if (s[k] == '-') return 1;
    if (s.substr(k, 3) == "\xE2\x80\x93" || s.substr(k, 3) == "\xE2\x80\x94") return 3;
    return 0;
  };
  auto cut = [&] {
    std::string p = text::flatten(cur);
    while (!p.empty() && (p.back() == '.' || p.back() == ',' || p.back() == ':')) p.pop_back();
    parts.push_back(text::flatten(p));
    cur.clear();
  };
  while (i < s.size()) {
    size_t d = dashAt(i);
    bool spacedBefore = i > 0 && s[i - 1] == ' ';
    if (d) {
      size_t j = i + d;
      size_t d2 = j < s.size() ? dashAt(j) : 0;
      bool spacedAfter = j < s.size() && s[j] == ' ';
      if (d2 || (spacedBefore && spacedAfter) || (d == 3 && (spacedBefore || spacedAfter))) {
        cut();
        i = j + d2;
        continue;
      }
    }
    if (s[i] == '/' && spacedBefore && i + 1 < s.size() && s[i + 1] == ' ') {
      cut();
      ++i;
      continue;
    }
    if (s[i] == '.' && i + 1 < s.size() && s[i + 1] == ' ' && !abbreviationBefore(s, i)) {
      cut();
      ++i;
      continue;
    }
    cur.push_back(s[i]);
    ++i;
  }
  cut();
  parts.erase(std::remove_if(parts.begin(), parts.end(), [](const std::string& p) { return p.empty(); }), parts.end());
  return parts;
}

// Fills the place, time of day and notes of a heading from its upper-case body.
void readPlace(std::string_view bodyUpper, Heading& out) {
  std::vector<std::string> bracketed;
  std::string body = takeBracketNotes(bodyUpper, bracketed);
  std::vector<std::string> parts = splitParts(body);
  std::string core, cont;  // a named time beats "LATER" or "CONTINUOUS"
  auto record = [&](const TailPart& tp, const std::string& raw) {
    if (!tp.time.empty()) (isContinuityTime(tp.time) ? cont : core) = tp.time;
    if (tp.kind == TailPart::Note || tp.kind == TailPart::TimeAndNote) out.notes.push_back(raw);
    if (tp.period && out.period.empty()) out.period = raw;
  };
  for (const auto& n : bracketed) {
    TailPart tp = classifyTail(n);
    if (tp.kind == TailPart::None)
      out.notes.push_back(n);  // "[THE STORM]", "(STORY VERSION)"
    else
      record(tp, n);
  }
  // Time and notes come last; the first part is always the place.
  while (parts.size() > 1) {
    TailPart tp = classifyTail(parts.back());
    if (tp.kind == TailPart::None) break;
    record(tp, parts.back());
    parts.pop_back();
  }
  if (!parts.empty()) {  // "ДВОР, ДЕНЬ"
    std::string& last = parts.back();
    size_t comma = last.rfind(',');
    if (comma != std::string::npos && comma > 0) {
      std::string tail = text::trim(std::string_view(last).substr(comma + 1));
      TailPart tp = classifyTail(tail);
      if (tp.kind != TailPart::None) {
        record(tp, tail);
        last = text::trim(std::string_view(last).substr(0, comma));
      }
    }
  }
  out.time_of_day = core.empty() ? cont : core;
  std::string loc = text::join(parts, " - ");
  while (!loc.empty() && (loc.back() == '.' || loc.back() == ',' || loc.back() == ' ' || loc.back() == '-'))
    loc.pop_back();
  out.location = text::flatten(loc);
}

bool isTransitionLine(std::string_view t) {
  if (text::hasLower(t) || !text::hasLetter(t)) return false;
  if (text::endsWith(t, "TO:") || text::endsWith(t, "ЗАТЕМНЕНИЕ.") || text::endsWith(t, "ЗТМ.")) return true;
  static const std::array<std::string_view, 16> fixed = {
      "FADE IN:", "FADE OUT.",   "FADE OUT:",      "FADE OUT",       "FADE TO BLACK.", "CUT TO BLACK.",
      "FADE IN.", "ЗАТЕМНЕНИЕ:", "ИЗ ЗАТЕМНЕНИЯ:", "ИЗ ЗАТЕМНЕНИЯ.", "НАПЛЫВ:",        "СКЛЕЙКА:",
      "ПЕРЕХОД:", "ЗТМ",         "ЗТМ:",           "КОНЕЦ."};
  return std::find(fixed.begin(), fixed.end(), t) != fixed.end();
}

// Columns from the action margin in a printed layout.
constexpr int kSpeechIndent = 8;       // dialogue from here on
constexpr int kCueIndent = 15;         // a cue in capitals from here on
constexpr int kTransitionIndent = 38;  // flush-right transitions

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "12", "12A", "12A." beside a heading or a CONTINUED line.
bool isSceneNumberToken(std::string_view s) {
  if (!s.empty() && s.back() == '.') s.remove_suffix(1);
  size_t k = 0;
  while (k < s.size() && isDigit(s[k])) ++k;
  if (k == 0 || k > 4 || s.size() - k > 2) return false;
  for (size_t m = k; m < s.size(); ++m)
    if (s[m] < 'A' || s[m] > 'Z') return false;
  return true;
}

int wrapLines(std::string_view s, size_t width) {
  size_t n = text::length(s);
  return static_cast<int>(std::max<size_t>(1, (n + width - 1) / width));
}

}  // namespace

namespace {
bool parseHeadingBody(std::string_view line, Heading& out);

// "INT. BARN - DAY (FLASHBACK)": a note marks the scene as a flashback.
void markFlashback(Heading& h) {
  for (const auto& n : h.notes) {
    std::string u = text::upper(n);
    if (u.find("FLASHBACK") != std::string::npos || u.find("FLASH BACK") != std::string::npos) h.flashback = true;
  }
}
}  // namespace

bool parseHeadingLine(std::string_view line, Heading& out) {
  // "FLASHBACK - EXT. FAIRGROUND - DAY": the note before the heading marks it
  std::string t = text::trim(line);
  // every line of a screenplay comes through here: only a line whose first letter may open
  // "FLASHBACK", "BEGIN", "DREAM", "ВОСПОМИНАНИЕ" or "ФЛЕШБЭК" is looked at closer
  size_t firstLetter = t.find_first_not_of("0123456789.) ");
  unsigned char lead0 = firstLetter == std::string::npos ? 0 : static_cast<unsigned char>(t[firstLetter]);
  if (!(lead0 == 'F' || lead0 == 'f' || lead0 == 'B' || lead0 == 'b' || lead0 == 'D' || lead0 == 'd' || lead0 == 0xD0))
    return parseHeadingBody(line, out) && (markFlashback(out), true);
  // a printed scene number before it: "3  FLASHBACK - EXT. …"
  std::string number;
  if (size_t sp = t.find(' '); sp != std::string::npos && isSceneNumberToken(std::string_view(t).substr(0, sp))) {
    number = t.substr(0, sp);
    if (number.back() == '.') number.pop_back();
  }
  // only the opening words matter: every line of a screenplay comes through here
  std::string up = text::upper(
      std::string_view(number.empty() ? t : text::trim(std::string_view(t).substr(t.find(' ')))).substr(0, 32));
  for (std::string_view lead :
       {"BEGIN FLASHBACK", "FLASHBACK", "FLASH BACK", "DREAM SEQUENCE", "ВОСПОМИНАНИЕ", "ФЛЕШБЭК"}) {
    if (!text::startsWith(up, lead)) continue;
    if (!number.empty()) {
      t = text::trim(std::string_view(t).substr(t.find(' ')));
      // the same number printed again at the end
      size_t last = t.find_last_of(' ');
      if (last != std::string::npos && text::trim(std::string_view(t).substr(last)) == number)
        t = text::trim(std::string_view(t).substr(0, last));
    }
    std::string_view rest = std::string_view(t).substr(lead.size());
    size_t k = 0;
    while (k < rest.size() && (rest[k] == ' ' || rest[k] == '-' || rest[k] == ':' || rest[k] == ',')) ++k;
    if (rest.substr(k, 3) == "\xE2\x80\x94" || rest.substr(k, 3) == "\xE2\x80\x93") k += 3;
    while (k < rest.size() && rest[k] == ' ') ++k;
    if (k == 0 || k >= rest.size() || !parseHeadingBody(rest.substr(k), out) || out.int_ext.empty()) break;
    out.notes.insert(out.notes.begin(), std::string(lead));
    out.flashback = true;
    out.text = t;
    if (!number.empty()) out.number = number;
    return true;
  }
  if (!parseHeadingBody(line, out)) return false;
  markFlashback(out);
  return true;
}

namespace {

bool parseHeadingBody(std::string_view line, Heading& out) {
  std::string t = text::trim(line);
  out = Heading{};
  // "#12#" scene number at the end
  if (t.size() > 2 && t.back() == '#') {
    size_t open = t.rfind('#', t.size() - 2);
    if (open != std::string::npos) {
      out.number = text::trim(std::string_view(t).substr(open + 1, t.size() - open - 2));
      t = text::trim(std::string_view(t).substr(0, open));
    }
  }
  // A printed scene number after the heading: "12 INT. HOUSE - DAY 12", "INT. HOUSE - DAY 12A."
  if (size_t sp = t.find_last_of(' ');
      sp != std::string::npos && out.number.empty() && isSceneNumberToken(std::string_view(t).substr(sp + 1))) {
    std::string tail = t.substr(sp + 1);
    std::string rest = text::trim(std::string_view(t).substr(0, sp));
    size_t lead = rest.find(' ');
    std::string left = lead == std::string::npos ? "" : rest.substr(0, lead);
    auto bare = [](std::string n) {
      if (!n.empty() && n.back() == '.') n.pop_back();
      return n;
    };
    bool strip = false;
    if (!left.empty() && isSceneNumberToken(left)) {
      strip = bare(left) == bare(tail);  // "12 INT. FLAT 4" keeps the 4 that belongs to the place
    } else {
      Heading without;
      strip = parseHeadingBody(rest, without) && !without.time_of_day.empty();
    }
    if (strip) {
      t = rest;
      out = Heading{};
      out.number = bare(tail);
    }
  }
  std::string body;
  if (t.size() >= 2 && t[0] == '.' && t[1] != '.' && t[1] != ' ') {
    out.forced = true;
    body = t.substr(1);
  } else {
    // an optional leading scene number: "12. INT. …", "12A INT. …"
    std::string_view v = t;
    size_t k = 0;
    while (k < v.size() && v[k] >= '0' && v[k] <= '9') ++k;
    if (k > 0) {
      size_t m = k;
      if (m < v.size() && v[m] >= 'A' && v[m] <= 'Z' && m + 1 < v.size() && (v[m + 1] == '.' || v[m + 1] == ' ')) ++m;
      if (m < v.size() && (v[m] == '.' || v[m] == ')')) ++m;
      if (m < v.size() && v[m] == ' ') {
        if (out.number.empty()) {
          std::string_view num = v.substr(0, m);
          while (!num.empty() && (num.back() == '.' || num.back() == ')')) num.remove_suffix(1);
          out.number = std::string(num);
        }
        t = text::flatten(trimView(v.substr(m)));  // the heading as written keeps no scene number
        v = t;
      } else {
        return false;
      }
    }
    std::string u = text::upper(v);
    std::string_view kind1, kind2;
    size_t n = matchToken(u, &kind1);
    if (!n || (u.size() > n && u[n] != '.' && u[n] != '/' && u[n] != ' ' && u[n] != '\t')) {
      // "КВАРТИРА. КУХНЯ. УТРО.", "3. ПРИЧАЛ, НОЧЬ": upper-case parts ending in a time of day;
      // with a scene number, "LATER" and "ПОЗЖЕ" count too
      if (text::hasLower(v) || !text::hasLetter(v)) return false;
      std::vector<std::string> notes;
      std::vector<std::string> parts = splitParts(takeBracketNotes(u, notes));
      if (parts.empty()) return false;
      std::string tail = parts.back();
      if (parts.size() == 1) {
        size_t comma = tail.rfind(',');
        if (comma == std::string::npos || comma == 0) return false;
        tail = text::trim(std::string_view(tail).substr(comma + 1));
      }
      TailPart tp = classifyTail(tail);
      if (tp.time.empty() || (k == 0 && isContinuityTime(tp.time))) return false;
      out.text = text::trim(t);
      readPlace(u, out);
      return !out.location.empty() && !out.time_of_day.empty();
    }
    size_t p = n;
    if (p < u.size() && u[p] == '.') ++p;
    if (p < u.size() && u[p] == '/') {
      size_t n2 = matchToken(std::string_view(u).substr(p + 1), &kind2);
      if (!n2) return false;
      p += 1 + n2;
      if (p < u.size() && u[p] == '.') ++p;
    } else if (p == n && p < u.size() && u[p] != ' ' && u[p] != '\t') {
      return false;  // "INTERCOM", "EXTRA", "ИНТЕРЬЕР…" are not headings
    }
    out.int_ext = std::string(kind1);
    if (!kind2.empty() && kind2 != kind1) out.int_ext = "INT/EXT";
    // `u` and `v` have the same prefix length for these ASCII/Cyrillic tokens
    // only when case mapping keeps byte lengths, which holds for them.
    body = std::string(v.substr(std::min(p, v.size())));
  }
  body = text::trim(body);
  while (!body.empty() && (body.front() == '.' || body.front() == '-' || body.front() == ' ')) body.erase(body.begin());
  std::string heading = out.forced ? text::trim(t.substr(1)) : text::trim(t);
  out.text = heading;
  readPlace(text::upper(body), out);
  if (out.location.empty()) out.location = text::flatten(text::upper(heading));
  return true;
}

// A name before a colon counts as a speaker only in the shapes writers use for
// it: a Cyrillic name of up to three words, or one Latin word (two with a title
// or a number), never a label such as SUPER or ТИТР.
bool colonCueShape(const std::string& name) {
  if (name.empty() || !text::hasLetter(name) || text::hasLower(name) || text::length(name) > 32) return false;
  if (isCueStopWord(text::upper(name))) return false;
  std::vector<std::string> ws;
  for (size_t b = 0; b < name.size();) {
    size_t e = name.find(' ', b);
    if (e == std::string::npos) e = name.size();
    if (e > b) ws.push_back(name.substr(b, e - b));
    b = e + 1;
  }
  if (text::isCyrillic(name)) return ws.size() <= 3;
  if (ws.size() == 1) return true;
  static const std::array<std::string_view, 14> titles = {"MR.", "MRS.",  "MS.", "DR.",    "MR",   "MRS",   "MS",
                                                          "DR",  "YOUNG", "OLD", "LITTLE", "AUNT", "UNCLE", "OFFICER"};
  return ws.size() == 2 && (std::find(titles.begin(), titles.end(), ws[0]) != titles.end() || ws[1][0] == '#');
}

}  // namespace

std::string cueName(std::string_view line, std::string* extension, bool* dual) {
  std::string t = text::trim(line);
  bool d = false;
  if (!t.empty() && t.back() == '^') {
    d = true;
    t.pop_back();
    t = text::trim(t);
  }
  bool forced = !t.empty() && t.front() == '@';
  if (forced) t.erase(t.begin());
  std::string ext;
  std::string name;
  int depth = 0;
  for (char c : t) {
    if (c == '(') {
      if (depth == 0)
        ext += ext.empty() ? "(" : " (";
      else
        ext.push_back(c);
      ++depth;
      continue;
    }
    if (c == ')') {
      if (depth) {
        --depth;
        ext.push_back(')');
      }
      continue;
    }
    if (depth)
      ext.push_back(c);
    else
      name.push_back(c);
  }
  name = text::flatten(name);
  if (name.empty() || !text::hasLetter(name) || (!forced && text::hasLower(name))) return {};
  if (text::length(name) > 48) return {};
  char last = name.back();
  if (last == ':') {
    // "СЕРГЕЙ:" on its own line
    std::string bare = text::flatten(name.substr(0, name.size() - 1));
    if (!colonCueShape(bare)) return {};
    name = bare;
    last = name.back();
  }
  if (last == ':' || last == '!' || last == '?' || last == ',' || last == ';') return {};
  if (last == '.' && text::length(name) > 4 && name.find(' ') == std::string::npos) return {};
  name = normaliseCueName(name);
  if (name.empty() || !text::hasLetter(name)) return {};
  if (extension) *extension = ext;
  if (dual) *dual = d;
  return name;
}

bool inlineCue(std::string_view line, std::string& name, std::string& speech) {
  std::string_view t = trimView(line);
  size_t colon = t.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 >= t.size() || t[colon + 1] != ' ') return false;
  std::string head = text::flatten(t.substr(0, colon));
  // "СЕРГЕЙ (тихо): Привет." keeps the direction out of the name
  if (size_t paren = head.find('('); paren != std::string::npos)
    head = text::trim(std::string_view(head).substr(0, paren));
  // Latin capitals before a colon on an action line are more often a sound or a label
  if (!text::isCyrillic(head) || !colonCueShape(head)) return false;
  std::string rest = text::trim(t.substr(colon + 1));
  if (rest.empty() || !text::hasLetter(rest)) return false;
  name = normaliseCueName(head);
  speech = rest;
  return !name.empty();
}

namespace {

// "12.", "Page 3", "Page 3 of 90", "3 of 90", "Стр. 3", "- 3 -". `bare` tells a lone number,
// which is a page number only where it stands apart from the text.
bool pageNumberText(std::string_view t, bool* bare) {
  std::string s = text::lower(t);
  std::string_view v = s;
  *bare = false;
  bool named = false;
  auto digits = [&](std::string_view& w) {
    size_t k = 0;
    while (k < w.size() && isDigit(w[k])) ++k;
    if (k == 0 || k > (named ? 4 : 3)) return false;  // a lone "1973." is a year, not a page
    w.remove_prefix(k);
    w = trimView(w);
    return true;
  };
  auto dash = [](std::string_view& w) {
    for (std::string_view d : {"-", "\xE2\x80\x93", "\xE2\x80\x94"}) {
      if (text::startsWith(w, d)) {
        w.remove_prefix(d.size());
        w = trimView(w);
        return true;
      }
    }
    return false;
  };
  if (dash(v)) return digits(v) && dash(v) && v.empty();
  for (std::string_view p : {"page", "p.", "страница", "стр.", "стр"}) {
    if (text::startsWith(v, p)) {
      v.remove_prefix(p.size());
      v = trimView(v);
      named = true;
      break;
    }
  }
  if (!digits(v)) return false;
  if (!v.empty() && v.front() == '.') {
    v.remove_prefix(1);
    v = trimView(v);
  }
  if (v.empty()) {
    *bare = !named;
    return true;
  }
  for (std::string_view of : {"of", "из", "/"}) {
    if (text::startsWith(v, of)) {
      v.remove_prefix(of.size());
      v = trimView(v);
      if (!digits(v)) return false;
      if (!v.empty() && v.front() == '.') v.remove_prefix(1);
      return v.empty();
    }
  }
  return false;
}

// "CONTINUED:", "(CONTINUED)", "12 CONTINUED: 12", "CONTINUED: (2)", "(ПРОДОЛЖЕНИЕ)".
bool continuedLine(std::string_view t) {
  if (t.size() < 9 || text::hasLower(t)) return false;
  std::string u(t);
  std::vector<std::string> ws;
  for (size_t b = 0; b < u.size();) {
    size_t e = u.find(' ', b);
    if (e == std::string::npos) e = u.size();
    if (e > b) ws.push_back(u.substr(b, e - b));
    b = e + 1;
  }
  if (ws.size() > 1 && isSceneNumberToken(ws.front())) ws.erase(ws.begin());
  if (ws.size() > 1 && isSceneNumberToken(ws.back())) ws.pop_back();
  std::string core;
  for (const auto& w : ws) {
    for (char c : w)
      if (c != '(' && c != ')' && c != ':' && c != '.' && !isDigit(c)) core.push_back(c);
  }
  return core == "CONTINUED" || core == "ПРОДОЛЖЕНИЕ";
}

bool moreLine(std::string_view t) { return t == "(MORE)" || t == "(ДАЛЬШЕ)" || t == "(ДАЛЕЕ)" || t == "(ЕЩЁ)"; }

bool continuesExtension(const std::string& ext) {
  std::string u = text::upper(ext);
  return u.find("CONT") != std::string::npos || u.find("ПРОД") != std::string::npos;
}

// A line's shape for finding running headers: lower case, digits as '#', blanks flattened.
std::string furnitureKey(std::string_view t) {
  std::string k = text::flatten(text::lower(t));
  for (char& c : k)
    if (isDigit(c)) c = '#';
  return k;
}

// A transition, heading or cue is story even where it repeats at a page edge.
bool storyLine(const std::vector<Line>& lines, size_t k) {
  const std::string& t = lines[k].clean;
  Heading h;
  if (parseHeadingLine(t, h) && !h.int_ext.empty()) return true;
  if (text::hasLower(t)) return false;
  if (text::endsWith(t, "TO:") || text::startsWith(t, "FADE")) return true;
  return !cueName(t).empty() && k + 1 < lines.size() && !lines[k + 1].clean.empty();
}

// Marks what printing added to a screenplay: page numbers, CONTINUED lines, headers and
// footers repeated at page edges, and the (MORE) ... NAME (CONT'D) pair that splits a speech.
void markPageFurniture(std::vector<Line>& lines) {
  std::vector<size_t> boundaries;  // page-number lines and form feeds
  for (size_t k = 0; k < lines.size(); ++k) {
    Line& l = lines[k];
    if (l.pageBreak) boundaries.push_back(k);
    if (l.removed || l.clean.empty()) continue;
    const std::string& t = l.clean;
    if (t.size() > 48) continue;  // page numbers and CONTINUED lines are short
    char c0 = t[0];
    if (!isDigit(c0) && c0 != '(' && c0 != '-' && c0 != 'P' && c0 != 'p' && c0 != 'C' &&
        static_cast<unsigned char>(c0) < 0x80 && c0 != '\xE2')
      continue;  // quick exit for ordinary lines
    bool bare = false;
    if (pageNumberText(t, &bare)) {
      bool blankBefore = k == 0 || lines[k - 1].clean.empty();
      bool cueAbove = k > 0 && !lines[k - 1].clean.empty() && !text::hasLower(lines[k - 1].clean) &&
                      !cueName(lines[k - 1].clean).empty();
      if (!bare || ((blankBefore || l.indent >= 40) && !cueAbove)) {
        l.removed = true;
        boundaries.push_back(k);
      }
      continue;
    }
    if (continuedLine(t)) l.removed = true;
  }
  if (boundaries.size() >= 2) {
    // Running headers and footers: the same line next to most page breaks.
    std::vector<std::pair<size_t, std::string>> edges;
    for (size_t b : boundaries) {
      int before = 0;
      for (size_t k = b; k-- > 0 && before < 2;) {
        if (lines[k].clean.empty() || lines[k].removed) continue;
        edges.emplace_back(k, furnitureKey(lines[k].clean));
        ++before;
      }
      int after = 0;
      for (size_t k = b + 1; k < lines.size() && after < 2; ++k) {
        if (lines[k].clean.empty() || lines[k].removed) continue;
        edges.emplace_back(k, furnitureKey(lines[k].clean));
        ++after;
      }
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());  // a short page's line is at both edges
    std::vector<std::pair<std::string, size_t>> counts;                 // few distinct keys: a flat list is enough
    for (const auto& [k, key] : edges) {
      auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == key; });
      if (it == counts.end())
        counts.emplace_back(key, 1);
      else
        ++it->second;
    }
    const size_t needed = std::max<size_t>(2, (boundaries.size() + 1) / 2);
    for (const auto& [k, key] : edges) {
      auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == key; });
      if (it->second >= needed && !moreLine(lines[k].clean) && !storyLine(lines, k)) lines[k].removed = true;
    }
  }
  // "(MORE)" at a page foot and the speaker's cue again with (CONT'D) at the next page's top:
  // both go, with everything between, so the speech reads as one.
  for (size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].removed || !moreLine(lines[k].clean)) continue;
    lines[k].removed = true;
    size_t j = k + 1;
    while (j < lines.size() && (lines[j].removed || lines[j].clean.empty())) ++j;
    if (j >= lines.size()) break;
    std::string ext;
    std::string again = cueName(lines[j].clean, &ext);
    if (again.empty() || !continuesExtension(ext)) continue;
    bool sameSpeaker = false;
    for (size_t m = k; m-- > 0;) {
      if (lines[m].removed) continue;
      if (lines[m].clean.empty()) break;
      if (!text::hasLower(lines[m].clean) && cueName(lines[m].clean) == again) {
        sameSpeaker = true;
        break;
      }
    }
    if (!sameSpeaker) continue;
    for (size_t m = k; m <= j; ++m) lines[m].removed = true;
  }
}

// A title page without "Key: value" labels: the lines before the first page break (or before a
// run of blank lines), with no heading, speech or transition among them and set apart by
// centring. Fills title, author and notes and marks the lines consumed.
void readPlainTitlePage(std::vector<Line>& lines, size_t from, ParsedScript& script) {
  size_t stop = lines.size();
  for (size_t k = from; k < lines.size(); ++k) {
    // a form feed, page number or running header ends the first page
    if (lines[k].pageBreak || (lines[k].removed && !lines[k].clean.empty())) {
      stop = k;
      break;
    }
  }
  if (stop == lines.size()) {
    // no page break: the title block ends at the last run of three blank lines before any story
    size_t blanks = 0, lastRun = 0;
    for (size_t k = from; k < lines.size(); ++k) {
      if (lines[k].removed) continue;
      if (lines[k].clean.empty()) {
        if (++blanks == 3) lastRun = k;
        continue;
      }
      blanks = 0;
      Heading h;
      if (parseHeadingLine(lines[k].clean, h)) break;
    }
    if (lastRun == 0) return;
    stop = lastRun;
  }
  std::vector<size_t> kept;
  bool centred = false;
  for (size_t k = from; k < stop; ++k) {
    if (lines[k].removed || lines[k].clean.empty()) continue;
    if (storyLine(lines, k) || isTransitionLine(lines[k].clean)) {
      // a name over a line is a cue; on a title page it is the title over "by"
      std::string next = k + 1 < lines.size() ? text::lower(lines[k + 1].clean) : "";
      Heading h;
      if (parseHeadingLine(lines[k].clean, h) || isTransitionLine(lines[k].clean) || next.empty() ||
          next.find("by") == std::string::npos)
        return;
    }
    if (lines[k].indent >= 15) centred = true;
    kept.push_back(k);
  }
  if (kept.empty() || kept.size() > 20 || !centred) return;
  std::string notes;
  bool authorNext = false;
  for (size_t k : kept) {
    std::string t = text::flatten(lines[k].clean);
    std::string lo = text::lower(t);
    lines[k].removed = true;
    for (std::string_view by : {"written by", "screenplay by", "сценарий", "автор", "by"}) {
      if (text::startsWith(lo, by)) {
        std::string rest = text::trim(std::string_view(t).substr(by.size()));
        if (rest.empty())
          authorNext = true;
        else
          script.title_page.emplace_back("author", rest);
        t.clear();
        break;
      }
    }
    if (t.empty()) continue;
    bool haveTitle = std::any_of(script.title_page.begin(), script.title_page.end(),
                                 [](const auto& kv) { return kv.first == "title"; });
    if (authorNext) {
      script.title_page.emplace_back("author", t);
      authorNext = false;
    } else if (!haveTitle)
      script.title_page.emplace_back("title", t);
    else
      notes += (notes.empty() ? "" : " ") + t;
  }
  if (!notes.empty()) script.title_page.emplace_back("notes", notes);
}

// A printed layout: cues set well in from the action, dialogue between them. Returns the
// action margin in columns, or -1 when the text is not laid out that way.
int printedMargin(const std::vector<Line>& lines) {
  // most texts have no deep indentation at all: nothing to read
  int deep = 0;
  for (const auto& l : lines) deep += !l.removed && l.indent >= kCueIndent && !l.clean.empty();
  if (deep < 3) return -1;
  int margin = 1 << 20;
  for (const auto& l : lines) {
    if (l.removed || l.clean.empty() || !text::hasLower(l.clean)) continue;
    margin = std::min(margin, l.indent);
  }
  if (margin == (1 << 20)) return -1;
  int cues = 0, action = 0;
  for (size_t k = 0; k + 1 < lines.size(); ++k) {
    const Line& l = lines[k];
    if (l.removed || l.clean.empty()) continue;
    int rel = l.indent - margin;
    if (rel < 4 && text::hasLower(l.clean)) {
      ++action;
      continue;
    }
    if (rel >= 15 && rel < 38 && !text::hasLower(l.clean) && lines[k + 1].indent - margin >= 8 &&
        !lines[k + 1].clean.empty() && !cueName(l.clean).empty())
      ++cues;
  }
  return cues >= 3 && action >= 3 ? margin : -1;
}

}  // namespace

namespace {

// A heading without INT./EXT. or a time that names a speaker ("THOMAS", "THOMAS RUNS",
// as a converted "Shot" paragraph may read) is a beat of the scene before it.
void mergeSubjectHeadings(std::vector<ParsedScene>& scenes) {
  std::vector<std::string> speakers;
  for (const auto& s : scenes)
    for (const auto& e : s.elements)
      if (e.kind == Kind::Cue)
        for (const auto& n : cueSpeakers(e.name)) speakers.push_back(characterKey(n));
  if (speakers.empty()) return;
  auto namesSpeaker = [&](const Heading& h) {
    std::vector<std::string> ws = text::words(h.location);
    std::string lead;
    for (size_t k = 0; k < ws.size() && k < 3; ++k) {
      lead += (k ? " " : "") + ws[k];
      if (std::find(speakers.begin(), speakers.end(), characterKey(lead)) != speakers.end()) return true;
    }
    return false;
  };
  std::vector<ParsedScene> out;
  for (auto& s : scenes) {
    if (!out.empty() && s.heading.int_ext.empty() && s.heading.time_of_day.empty() && namesSpeaker(s.heading)) {
      ParsedScene& prev = out.back();
      Element beat;
      beat.kind = Kind::Shot;
      beat.text = s.heading.text;
      prev.elements.push_back(std::move(beat));
      for (auto& e : s.elements) prev.elements.push_back(std::move(e));
      prev.end = s.end;
      continue;
    }
    out.push_back(std::move(s));
  }
  scenes = std::move(out);
}

// The line after `k` holds text (the paragraph goes on).
bool nextLineHasText(const std::vector<Line>& lines, size_t k) {
  return k + 1 < lines.size() && !lines[k + 1].removed && !lines[k + 1].clean.empty();
}

// A title block line without labels: "THE PINWHEEL", "Written by Anna Berg", "by Anna Berg".
bool titleLine(std::string_view p) {
  std::string lo = text::lower(text::trimView(p));
  if (text::startsWith(lo, "written by") || text::startsWith(lo, "screenplay by") || text::startsWith(lo, "by ") ||
      text::startsWith(lo, "story by") || text::startsWith(lo, "сценарий"))
    return text::words(lo).size() <= 8;
  return !text::hasLower(p) && text::words(p).size() <= 6 && p.find('.') == std::string_view::npos;
}

// "Note: …", "**…**": a paragraph the writer addresses to the reader.
bool writersNote(std::string_view p) {
  p = trimView(p);
  if (p.size() >= 2 && (p.front() == '*' || p.front() == '_') && (p.back() == '*' || p.back() == '_')) return true;
  std::string lo = text::lower(p.substr(0, std::min<size_t>(p.size(), 40)));
  for (std::string_view n :
       {"note", "author's note", "writer's note", "authors' note", "примечание", "от автора", "заметка"}) {
    if (text::startsWith(lo, n) && lo.size() > n.size() && (lo[n.size()] == ':' || lo[n.size()] == '.')) return true;
  }
  return false;
}

}  // namespace

ParsedScript parseScreenplay(std::string_view content) {
  ParsedScript script;
  if (text::startsWith(content, "\xEF\xBB\xBF")) content.remove_prefix(3);
  std::vector<Line> lines = splitLines(content);
  markPageFurniture(lines);
  script.russian = text::isCyrillic(content.substr(0, std::min<size_t>(content.size(), 20000)));

  size_t i = 0;
  // Title page: a block of "Key: value" lines (with indented continuations) at the top.
  while (i < lines.size() && (lines[i].clean.empty() || lines[i].removed)) ++i;
  if (i < lines.size() && isTitleKeyLine(lines[i].clean, nullptr, nullptr)) {
    std::string key, value;
    while (i < lines.size() && (!lines[i].clean.empty() || lines[i].removed)) {
      if (lines[i].removed) {
        ++i;
        continue;
      }
      std::string_view raw = content.substr(lines[i].begin, lines[i].end - lines[i].begin);
      bool indented = !raw.empty() && (raw[0] == ' ' || raw[0] == '\t');
      if (!indented && isTitleKeyLine(lines[i].clean, &key, &value)) {
        script.title_page.emplace_back(key, value);
      } else if (!script.title_page.empty()) {
        auto& v = script.title_page.back().second;
        v += v.empty() ? "" : " ";
        v += text::stripEmphasis(lines[i].clean);
      }
      ++i;
    }
  } else if (i < lines.size()) {
    readPlainTitlePage(lines, i, script);
  }
  const int margin = printedMargin(lines);

  // Element pass.
  std::vector<ParsedScene> scenes;
  ParsedScene pro;
  pro.prologue = true;
  pro.begin = std::string::npos;
  ParsedScene* cur = &pro;
  bool prevBlank = true;
  bool inDialogue = false;
  size_t lastContentEnd = 0;
  std::vector<std::string> proParagraphs;  // action before the first heading, as written
  auto nextNonBlank = [&](size_t k) {
    for (size_t m = k + 1; m < lines.size(); ++m) {
      if (lines[m].removed) continue;
      return !lines[m].clean.empty();
    }
    return false;
  };
  auto touch = [&](size_t k) {
    if (cur->begin == std::string::npos) cur->begin = lines[k].begin;
    cur->end = lines[k].end;
    lastContentEnd = lines[k].end;
  };
  auto add = [&](Kind kind, std::string txt, int nlines) {
    auto& els = cur->elements;
    bool mergeable = (kind == Kind::Action || kind == Kind::Dialogue || kind == Kind::Lyric);
    if (mergeable && !els.empty() && els.back().kind == kind && !prevBlank) {
      els.back().text += " " + txt;
      els.back().lines += nlines;
      return;
    }
    Element e;
    e.kind = kind;
    e.text = std::move(txt);
    e.lines = nlines;
    els.push_back(std::move(e));
  };
  // A character cue opens a speech: what follows is dialogue until a blank line.
  auto addCue = [&](std::string name, std::string ext, bool dual, const std::string& line) {
    Element e;
    e.kind = Kind::Cue;
    e.name = std::move(name);
    e.extension = std::move(ext);
    e.dual = dual;
    e.text = line;
    cur->elements.push_back(std::move(e));
    inDialogue = true;
    prevBlank = false;
  };

  for (; i < lines.size(); ++i) {
    const Line& l = lines[i];
    if (l.removed) continue;
    const std::string& t = l.clean;
    if (t.empty()) {
      // two blanks inside dialogue keep it going in Fountain; a plain empty line ends it
      prevBlank = true;
      inDialogue = false;
      continue;
    }
    std::string_view raw = content.substr(l.begin, l.end - l.begin);
    if (t.find_first_not_of('=') == std::string::npos && t.size() >= 3) {
      touch(i);
      add(Kind::PageBreak, "", 0);
      prevBlank = true;
      continue;
    }
    if (t[0] == '#' || (t[0] == '=' && (t.size() < 2 || t[1] != '='))) {  // section, synopsis
      touch(i);
      prevBlank = true;
      continue;
    }
    Heading h;
    if ((!inDialogue || !text::hasLower(t)) && parseHeadingLine(t, h) &&
        (!h.int_ext.empty() || h.forced || (prevBlank && !inDialogue))) {
      // ".SNIPER SCOPE POV", ".BACKSTAGE": an angle or a part of the place continues the scene
      if (h.int_ext.empty() && h.time_of_day.empty() && !scenes.empty() && secondaryHeading(h.text) &&
          !(h.forced && sequenceHeading(h.text))) {
        touch(i);
        add(Kind::Shot, h.text, 1);
        prevBlank = true;
        inDialogue = false;
        continue;
      }
      // a printed heading broken over two lines: "INT. COUNTY HOSPITAL - DELIVERY" / "ROOM - NIGHT"
      if (!h.int_ext.empty() && i + 1 < lines.size() && !lines[i + 1].removed && !lines[i + 1].clean.empty() &&
          !text::hasLower(lines[i + 1].clean) && (i + 2 >= lines.size() || lines[i + 2].clean.empty()) &&
          (h.time_of_day.empty() || text::endsWith(t, "-") || lines[i + 1].clean[0] == '(' ||
           classifyTail(lines[i + 1].clean).kind != TailPart::None) &&
          !isTransitionLine(lines[i + 1].clean)) {
        Heading joined;
        if (parseHeadingLine(t + " " + lines[i + 1].clean, joined)) {
          h = std::move(joined);
          ++i;
        }
      }
      scenes.emplace_back();
      cur = &scenes.back();
      cur->heading = std::move(h);
      cur->begin = l.begin;
      cur->end = lines[i].end;
      prevBlank = true;  // a heading stands alone
      inDialogue = false;
      continue;
    }
    touch(i);
    if (margin >= 0) {
      // A printed layout tells the element by its column where blank lines are missing.
      const int rel = l.indent - margin;
      if (inDialogue && rel < kSpeechIndent) {
        inDialogue = false;
        prevBlank = true;
      }
      if (!text::hasLower(t) && text::hasLetter(t) && t[0] != '(') {
        if (rel >= kTransitionIndent && !inDialogue) {
          add(Kind::Transition, t, 1);
          prevBlank = false;
          continue;
        }
        std::string ext;
        std::string name = rel >= kCueIndent && nextNonBlank(i) ? cueName(t, &ext, nullptr) : std::string();
        if (!name.empty()) {
          addCue(name, ext, false, t);
          continue;
        }
      }
    }
    std::string inlineName, inlineSpeech;
    bool colonLine = !t.empty() && t.back() == ':' && !isTransitionLine(t) && t[0] != '!';
    if (t[0] != '!' && t[0] != '>' && (colonLine || inlineCue(t, inlineName, inlineSpeech))) {
      // "СЕРГЕЙ:" or "СЕРГЕЙ: Привет." starts a speech even straight after another one
      std::string ext;
      std::string name = colonLine ? cueName(t, &ext, nullptr) : inlineName;
      if (!name.empty() && (!colonLine || nextNonBlank(i))) {
        addCue(name, ext, false, t);
        if (!colonLine) {
          add(Kind::Dialogue, text::stripEmphasis(inlineSpeech), wrapLines(inlineSpeech, 35));
          prevBlank = true;  // the next line is a new paragraph, not more of this speech
        }
        continue;
      }
    }
    if (inDialogue) {
      std::string s = text::stripEmphasis(t);
      if (s.front() == '(' && s.back() == ')')
        add(Kind::Parenthetical, s, wrapLines(s, 25));
      else
        add(Kind::Dialogue, s, wrapLines(s, 35));
      prevBlank = false;
      continue;
    }
    if (t[0] == '>') {
      std::string s = text::trim(std::string_view(t).substr(1));
      if (!s.empty() && s.back() == '<')
        add(Kind::Centered, text::trim(text::stripEmphasis(s.substr(0, s.size() - 1))), 1);
      else
        add(Kind::Transition, text::stripEmphasis(s), 1);
      prevBlank = false;
      continue;
    }
    if (isTransitionLine(t) && (prevBlank || !nextNonBlank(i))) {
      add(Kind::Transition, t, 1);
      prevBlank = false;
      continue;
    }
    std::string ext;
    bool dual = false;
    bool forcedAction = t[0] == '!';
    if (!forcedAction && prevBlank && nextNonBlank(i)) {
      std::string name = cueName(t, &ext, &dual);
      if (!name.empty()) {
        addCue(name, ext, dual, t);
        continue;
      }
    }
    (void)raw;
    // "AT THE TOOL SHED", "ANGLE ON THOMAS", "YEARS LATER" on a line of their own: a beat of the scene
    if (!forcedAction && cur != &pro && prevBlank && !nextLineHasText(lines, i) && secondaryHeading(t)) {
      add(Kind::Shot, text::stripEmphasis(t), 1);
      prevBlank = false;
      continue;
    }
    if (cur == &pro) {
      if (prevBlank || proParagraphs.empty()) proParagraphs.emplace_back();
      proParagraphs.back() += proParagraphs.back().empty() ? t : " " + t;
    }
    if (t[0] == '~')
      add(Kind::Lyric, text::trim(std::string_view(t).substr(1)), 1);
    else
      add(Kind::Action, text::stripEmphasis(forcedAction ? text::trim(std::string_view(t).substr(1)) : t),
          wrapLines(t, 60));
    prevBlank = false;
  }
  (void)lastContentEnd;

  // A writer's note, an opening transition or a title before the first heading is no scene;
  // speech or story action there is.
  bool prologueHasStory = std::any_of(proParagraphs.begin(), proParagraphs.end(),
                                      [](const std::string& p) { return !writersNote(p) && !titleLine(p); });
  for (const auto& e : pro.elements) {
    if (e.kind == Kind::Cue || e.kind == Kind::Dialogue || e.kind == Kind::Lyric) prologueHasStory = true;
  }
  if (prologueHasStory || scenes.empty()) {
    if (pro.begin == std::string::npos) {
      pro.begin = 0;
      pro.end = 0;
    }
    if (prologueHasStory || !pro.elements.empty()) script.scenes.push_back(std::move(pro));
  }
  mergeSubjectHeadings(scenes);
  for (auto& s : scenes) script.scenes.push_back(std::move(s));
  return script;
}

}  // namespace quillary::engine
