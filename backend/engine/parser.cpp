#include "parser.h"

#include <algorithm>
#include <array>

#include "text.h"

namespace quillary::engine {
namespace {

using text::trimView;

struct Line {
  size_t begin = 0, end = 0;  // original span without the line break
  std::string clean;           // notes and boneyard removed, trimmed
  bool removed = false;        // held only a note or boneyard: ignored entirely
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
    if (open == "/*") close = "*/";
    else if (open == "[[") close = "]]";
    if (close.empty()) { ++i; continue; }
    size_t j = s.find(close, i + 2);
    size_t stop = j == std::string_view::npos ? s.size() : j + 2;
    for (size_t k = i; k < stop; ++k) {
      if (out[k] != '\n' && out[k] != '\r') { out[k] = ' '; hidden[k] = 1; }
    }
    i = stop;
  }
  return out;
}

std::vector<Line> splitLines(std::string_view original) {
  std::vector<char> hidden;
  std::string cleaned = blankHidden(original, hidden);
  std::vector<Line> lines;
  size_t i = 0;
  while (i <= original.size()) {
    size_t j = i;
    while (j < original.size() && original[j] != '\n' && original[j] != '\r') ++j;
    Line l;
    l.begin = i;
    l.end = j;
    std::string_view c(cleaned.data() + i, j - i);
    l.clean = std::string(trimView(c));
    if (l.clean.empty()) {
      for (size_t k = i; k < j; ++k) if (hidden[k]) { l.removed = true; break; }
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
    "title", "credit", "author", "authors", "source", "draft date", "date", "contact", "copyright", "notes", "revision",
    "written by", "название", "автор", "авторы", "автор сценария", "источник", "дата", "контакты", "копирайт", "по мотивам",
    "версия"};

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
struct Prefix { std::string_view token; std::string_view kind; };
const std::array<Prefix, 9> kPrefixes = {{{"I/E", "INT/EXT"}, {"E/I", "INT/EXT"}, {"INT", "INT"}, {"EXT", "EXT"}, {"EST", "EXT"},
                                          {"ИНТ", "INT"}, {"НАТ", "EXT"}, {"ЭКСТ", "EXT"}, {"ЭКСТ", "EXT"}}};

// Matches one prefix token at the start of `u`; returns its byte length or 0.
size_t matchToken(std::string_view u, std::string_view* kind) {
  for (const auto& p : kPrefixes) {
    if (text::startsWith(u, p.token)) { *kind = p.kind; return p.token.size(); }
  }
  return 0;
}

const std::array<std::string_view, 40> kTimes = {
    "DAY", "NIGHT", "MORNING", "EVENING", "AFTERNOON", "DUSK", "DAWN", "SUNSET", "SUNRISE", "NOON", "MIDNIGHT",
    "TWILIGHT", "LATE NIGHT", "EARLY MORNING", "MAGIC HOUR", "LATER", "CONTINUOUS", "SAME", "SAME TIME", "MOMENTS LATER",
    "SAME DAY", "NEXT DAY", "NEXT MORNING", "ДЕНЬ", "НОЧЬ", "УТРО", "ВЕЧЕР", "РАССВЕТ", "ЗАКАТ", "СУМЕРКИ", "ПОЛДЕНЬ",
    "ПОЛНОЧЬ", "ПОЗЖЕ", "ТОГДА ЖЕ", "НЕПРЕРЫВНО", "ПРОДОЛЖЕНИЕ", "РАННЕЕ УТРО", "ПОЗДНИЙ ВЕЧЕР", "ГЛУБОКАЯ НОЧЬ",
    "ТО ЖЕ ВРЕМЯ"};

std::string stripParens(std::string_view s) {
  std::string out;
  int depth = 0;
  for (char c : s) {
    if (c == '(') { ++depth; continue; }
    if (c == ')') { if (depth) --depth; continue; }
    if (!depth) out.push_back(c);
  }
  return text::flatten(out);
}

bool isTimeWord(std::string_view upperPart) {
  std::string p = stripParens(upperPart);
  while (!p.empty() && (p.back() == '.' || p.back() == ',')) p.pop_back();
  return std::find(kTimes.begin(), kTimes.end(), p) != kTimes.end();
}

// Splits "HOUSE - KITCHEN - DAY" on spaced dashes and "--".
std::vector<std::string> splitParts(std::string_view s) {
  std::vector<std::string> parts;
  std::string cur;
  size_t i = 0;
  auto dashAt = [&](size_t k) -> size_t {  // byte length of a dash at k, or 0
    if (s[k] == '-') return 1;
    if (s.substr(k, 3) == "\xE2\x80\x93" || s.substr(k, 3) == "\xE2\x80\x94") return 3;
    return 0;
  };
  while (i < s.size()) {
    size_t d = dashAt(i);
    if (d) {
      size_t j = i + d;
      size_t d2 = j < s.size() ? dashAt(j) : 0;
      bool spacedBefore = i > 0 && s[i - 1] == ' ';
      bool spacedAfter = j < s.size() && s[j] == ' ';
      if (d2 || (spacedBefore && spacedAfter) || (d == 3 && (spacedBefore || spacedAfter))) {
        parts.push_back(text::flatten(cur));
        cur.clear();
        i = j + d2;
        continue;
      }
    }
    cur.push_back(s[i]);
    ++i;
  }
  parts.push_back(text::flatten(cur));
  parts.erase(std::remove_if(parts.begin(), parts.end(), [](const std::string& p) { return p.empty(); }), parts.end());
  return parts;
}

bool isTransitionLine(std::string_view t) {
  if (text::hasLower(t) || !text::hasLetter(t)) return false;
  if (text::endsWith(t, "TO:") || text::endsWith(t, "ЗАТЕМНЕНИЕ.") || text::endsWith(t, "ЗТМ.")) return true;
  static const std::array<std::string_view, 16> fixed = {
      "FADE IN:", "FADE OUT.", "FADE OUT:", "FADE OUT", "FADE TO BLACK.", "CUT TO BLACK.", "FADE IN.", "ЗАТЕМНЕНИЕ:",
      "ИЗ ЗАТЕМНЕНИЯ:", "ИЗ ЗАТЕМНЕНИЯ.", "НАПЛЫВ:", "СКЛЕЙКА:", "ПЕРЕХОД:", "ЗТМ", "ЗТМ:", "КОНЕЦ."};
  return std::find(fixed.begin(), fixed.end(), t) != fixed.end();
}

int wrapLines(std::string_view s, size_t width) {
  size_t n = text::length(s);
  return static_cast<int>(std::max<size_t>(1, (n + width - 1) / width));
}

}  // namespace

bool isContinuityTime(std::string_view t) {
  static const std::array<std::string_view, 10> cont = {"CONTINUOUS", "SAME", "SAME TIME", "LATER", "MOMENTS LATER",
                                                        "ПОЗЖЕ", "ТОГДА ЖЕ", "НЕПРЕРЫВНО", "ПРОДОЛЖЕНИЕ", "ТО ЖЕ ВРЕМЯ"};
  return std::find(cont.begin(), cont.end(), t) != cont.end();
}

bool parseHeadingLine(std::string_view line, Heading& out) {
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
        if (out.number.empty()) out.number = std::string(v.substr(0, k));
        v = trimView(v.substr(m));
      } else {
        return false;
      }
    }
    std::string u = text::upper(v);
    std::string_view kind1, kind2;
    size_t n = matchToken(u, &kind1);
    if (!n) return false;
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
  std::vector<std::string> parts = splitParts(text::upper(body));
  if (!parts.empty() && parts.size() > 1 && isTimeWord(parts.back())) {
    out.time_of_day = stripParens(parts.back());
    while (!out.time_of_day.empty() && out.time_of_day.back() == '.') out.time_of_day.pop_back();
    parts.pop_back();
  } else if (!parts.empty()) {
    // "HOUSE (NIGHT)" or "ДВОР, ДЕНЬ"
    std::string& last = parts.back();
    size_t comma = last.rfind(',');
    size_t paren = last.rfind('(');
    if (paren != std::string::npos && isTimeWord(last.substr(paren))) {
      out.time_of_day = stripParens(last.substr(paren));
      last = text::trim(last.substr(0, paren));
    } else if (comma != std::string::npos && isTimeWord(text::trim(last.substr(comma + 1)))) {
      out.time_of_day = text::trim(last.substr(comma + 1));
      while (!out.time_of_day.empty() && out.time_of_day.back() == '.') out.time_of_day.pop_back();
      last = text::trim(last.substr(0, comma));
    }
  }
  std::string loc = text::join(parts, " - ");
  while (!loc.empty() && (loc.back() == '.' || loc.back() == ',' || loc.back() == ' ')) loc.pop_back();
  out.location = text::flatten(loc);
  if (out.location.empty()) out.location = text::flatten(text::upper(heading));
  return true;
}

std::string cueName(std::string_view line, std::string* extension, bool* dual) {
  std::string t = text::trim(line);
  bool d = false;
  if (!t.empty() && t.back() == '^') { d = true; t.pop_back(); t = text::trim(t); }
  bool forced = !t.empty() && t.front() == '@';
  if (forced) t.erase(t.begin());
  std::string ext;
  std::string name;
  int depth = 0;
  for (char c : t) {
    if (c == '(') { if (depth == 0) ext += ext.empty() ? "(" : " ("; else ext.push_back(c); ++depth; continue; }
    if (c == ')') { if (depth) { --depth; ext.push_back(')'); } continue; }
    if (depth) ext.push_back(c); else name.push_back(c);
  }
  name = text::flatten(name);
  if (name.empty() || !text::hasLetter(name) || (!forced && text::hasLower(name))) return {};
  if (text::length(name) > 48) return {};
  char last = name.back();
  if (last == ':' || last == '!' || last == '?' || last == ',' || last == ';') return {};
  if (last == '.' && text::length(name) > 4 && name.find(' ') == std::string::npos) return {};
  if (extension) *extension = ext;
  if (dual) *dual = d;
  return name;
}

ParsedScript parseScreenplay(std::string_view content) {
  ParsedScript script;
  if (text::startsWith(content, "\xEF\xBB\xBF")) content.remove_prefix(3);
  const size_t bomShift = 0;
  (void)bomShift;
  std::vector<Line> lines = splitLines(content);
  script.russian = text::isCyrillic(content.substr(0, std::min<size_t>(content.size(), 20000)));

  size_t i = 0;
  // Title page: a block of "Key: value" lines (with indented continuations) at the top.
  while (i < lines.size() && (lines[i].clean.empty() || lines[i].removed)) ++i;
  if (i < lines.size() && isTitleKeyLine(lines[i].clean, nullptr, nullptr)) {
    std::string key, value;
    while (i < lines.size() && (!lines[i].clean.empty() || lines[i].removed)) {
      if (lines[i].removed) { ++i; continue; }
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
  }

  // Element pass.
  std::vector<ParsedScene> scenes;
  ParsedScene pro;
  pro.prologue = true;
  pro.begin = std::string::npos;
  ParsedScene* cur = &pro;
  bool prevBlank = true;
  bool inDialogue = false;
  size_t lastContentEnd = 0;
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
    if ((!inDialogue || !text::hasLower(t)) && parseHeadingLine(t, h)) {
      if (cur != &pro || !scenes.empty() || true) {
        scenes.emplace_back();
        cur = &scenes.back();
        cur->heading = std::move(h);
        cur->begin = l.begin;
        cur->end = l.end;
      }
      prevBlank = true;  // a heading stands alone
      inDialogue = false;
      continue;
    }
    touch(i);
    if (inDialogue) {
      std::string s = text::stripEmphasis(t);
      if (s.front() == '(' && s.back() == ')') add(Kind::Parenthetical, s, wrapLines(s, 25));
      else add(Kind::Dialogue, s, wrapLines(s, 35));
      prevBlank = false;
      continue;
    }
    if (t[0] == '>') {
      std::string s = text::trim(std::string_view(t).substr(1));
      if (!s.empty() && s.back() == '<') add(Kind::Centered, text::trim(text::stripEmphasis(s.substr(0, s.size() - 1))), 1);
      else add(Kind::Transition, text::stripEmphasis(s), 1);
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
        Element e;
        e.kind = Kind::Cue;
        e.name = name;
        e.extension = ext;
        e.dual = dual;
        e.text = t;
        cur->elements.push_back(std::move(e));
        inDialogue = true;
        prevBlank = false;
        continue;
      }
    }
    (void)raw;
    if (t[0] == '~') add(Kind::Lyric, text::trim(std::string_view(t).substr(1)), 1);
    else add(Kind::Action, text::stripEmphasis(forcedAction ? text::trim(std::string_view(t).substr(1)) : t), wrapLines(t, 60));
    prevBlank = false;
  }
  (void)lastContentEnd;

  bool prologueHasStory = false;
  for (const auto& e : pro.elements) {
    if (e.kind == Kind::Action || e.kind == Kind::Cue || e.kind == Kind::Dialogue || e.kind == Kind::Lyric) prologueHasStory = true;
  }
  if (prologueHasStory || scenes.empty()) {
    if (pro.begin == std::string::npos) { pro.begin = 0; pro.end = 0; }
    if (prologueHasStory || !pro.elements.empty()) script.scenes.push_back(std::move(pro));
  }
  for (auto& s : scenes) script.scenes.push_back(std::move(s));
  return script;
}

}  // namespace quillary::engine
