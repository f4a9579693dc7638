/*
 * Turns a parsed screenplay into scene rows. breakdown goes through the scenes in order: each one
 * gets a title, its slice of the source text, a synopsis from sceneSynopsis, a mood from sceneMood
 * and a length in eighths of a page from sceneEighths. A missing or continuity time of day is
 * filled in from the scene before. When the whole length is known, the eighths become start,
 * duration and end seconds, scaled to fit an optional target runtime. splitRuntime strips that
 * target off the input text, and the other helpers label a scene's place, lighting and speakers.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>

#include "capitals.h"
#include "internal.h"
#include "text.h"
#include "vocab.h"

namespace quillary::engine::detail {

// Only text whose trimmed start is "TARGET FINISHED RUNTIME:" is split; anything else becomes the
// body unchanged, with no seconds.
RuntimeText splitRuntime(std::string_view t, std::string_view marker) {
  RuntimeText out;
  std::string_view head = text::trimView(t);
  constexpr std::string_view kLead = "TARGET FINISHED RUNTIME:";
  if (!text::startsWith(head, kLead)) {
    out.body = std::string(t);
    return out;
  }
  const char* p = head.data() + kLead.size();
  char* endp = nullptr;
  // strtod reads the number right after the label, so " 90 seconds" gives 90; if no number is
  // read, or it is not finite or not positive, seconds stays unset.
  double v = std::strtod(p, &endp);
  if (endp != p && std::isfinite(v) && v > 0) out.seconds = v;
  // The body starts on the line after the marker line.
  size_t m = t.find(marker);
  while (m != std::string_view::npos && m > 0 && t[m - 1] != '\n') m = t.find(marker, m + 1);
  // The marker counts only where it starts a line, so a marker quoted inside a sentence is passed
  // over.
  if (m == std::string_view::npos) {
    // no marker: drop the instruction's lines up to the first empty line
    size_t blank = t.find("\n\n");
    // With no blank line either, the body is empty rather than the instruction text.
    out.body = blank == std::string_view::npos ? std::string() : std::string(t.substr(blank + 2));
    return out;
  }
  // Skips one CRLF or LF after the marker, so the body starts on the next line; anything after the
  // marker on the marker's own line stays in the body.
  size_t start = m + marker.size();
  if (start < t.size() && t[start] == '\r') ++start;
  if (start < t.size() && t[start] == '\n') ++start;
  out.body = std::string(t.substr(start));
  return out;
}

// Adds 2 lines for the heading (none for a prologue), 1 per cue, a dialogue or parenthetical's own
// line count, and lines plus a blank for every other element. Example: heading 2, a 3-line action
// 4, a cue 1, 2 lines of dialogue 3 gives 10 lines, and ceil(80/55) is 2 eighths. A scene never
// gets less than 1.
int sceneEighths(const ParsedScene& s) {
  // About 55 printed lines to a page; each element is followed by a blank line.
  int lines = s.prologue ? 0 : 2;
  for (const auto& e : s.elements) {
    switch (e.kind) {
      case Kind::Cue: lines += 1; break;
      case Kind::Dialogue:
      case Kind::Parenthetical: lines += e.lines; break;
      case Kind::PageBreak: break;
      default: lines += e.lines + 1;
    }
    // The switch adds no blank for dialogue, so it gets one here; a parenthetical inside a speech
    // gets none.
    if (e.kind == Kind::Dialogue) lines += 1;
  }
  int eighths = static_cast<int>(std::ceil(lines * 8.0 / 55.0));
  return std::max(1, eighths);
}

namespace {

// Exact whole-word match only; no prefixes.
bool inWords(std::string_view w, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), w) != list.end();
}

// Word stems that count toward each mood; Calm has none, it is what is left.
struct MoodStems {
  Mood mood;
  std::vector<std::string_view> stems;
};

// The table order is also the tie-break order in sceneMood, and the table is built once on first
// use.
const std::vector<MoodStems>& moodStems() {
  static const std::vector<MoodStems> m = {
      {Mood::Tense, {"gun",       "shoot",      "sniper", "danger",  "threat", "chase",  "run",  "panic",  "terror",
                     "fear",      "afraid",     "alarm",  "urgent",  "blood",  "kill",   "dead", "weapon", "knife",
                     "crosshair", "cross-hair", "scream", "horror",  "slam",   "rattl",  "nerv", "опасн",  "угроз",
                     "погон",     "бежит",      "паник",  "страх",   "боит",   "тревог", "кров", "убий",   "убит",
                     "мёртв",     "оруж",       "нож",    "выстрел", "крич",   "ужас",   "нервн"}},
      {Mood::Comic, {"joke", "laugh", "burp", "silly", "dumb",  "ridiculous", "absurd", "funny", "weird", "giggl",
                     "grin", "mimic", "шутк", "смеш",  "смеёт", "смеет",      "хохо",   "нелеп", "глуп",  "чудак"}},
      {Mood::Joyful,
       {"smile", "happy", "joy",   "gorgeous", "beautiful", "sun",    "cheer", "celebrat", "dance", "sing",   "love",
        "play",  "улыб",  "счаст", "радост",   "солнеч",    "красив", "танц",  "поёт",     "поет",  "праздн", "игра"}},
      {Mood::Melancholic,
       {"sad",  "cry",  "cries", "tear", "sigh", "alone", "lonely", "grief", "funeral", "depress", "loss",
        "miss", "sulk", "груст", "плач", "слёз", "слез",  "вздых",  "одино", "тоск",    "похорон", "скуча"}},
      {Mood::Angry,
       {"angry", "anger", "rage", "furious", "shout", "glare", "smack", "yell", "argu", "hate", "сердит", "злит", "зло",
        "ярост", "гнев", "ругает", "спор", "ненави"}},
      {Mood::Romantic,
       {"kiss", "embrace", "tender", "caress", "darling", "romanc", "целу", "обним", "нежн", "любим", "роман"}},
      {Mood::Mysterious, {"dark",   "shadow", "silent", "whisper", "fog",     "mist",  "strange", "secret",
                          "myster", "glow",   "magic",  "темн",    "тень",    "тени",  "тишин",   "шёпот",
                          "шепч",   "туман",  "странн", "тайн",    "загадоч", "магич", "свет"}},
  };
  return m;
}

}  // namespace

// Each word adds at most one point to a mood (the first stem that matches ends that mood's
// search), but one word can score for several moods.
Mood sceneMood(std::string_view body) {
  std::vector<std::string> ws = text::words(text::lower(body));
  const auto& m = moodStems();
  std::array<int, kMoodLabels.size()> score{};
  auto scoreOf = [&](Mood mood) -> int& { return score[static_cast<size_t>(mood)]; };
  for (const auto& w : ws) {
    for (const auto& entry : m) {
      for (auto stem : entry.stems) {
        // A stem shorter than 4 letters matches only words at most 3 letters longer: "sun" takes
        // "sunny" but not "sunflowers", "run" takes "runs" but not "runway's".
        if (text::startsWith(w, stem) && (stem.size() >= 4 || w.size() <= stem.size() + 3)) {
          ++scoreOf(entry.mood);
          break;
        }
      }
    }
  }
  // a death in the scene rules out a light mood: it reads as grief or danger
  static const std::initializer_list<std::string_view> death = {
      "dies",  "died",   "dead",    "death", "dying",  "corpse",  "funeral", "killed", "murdered",
      "grave", "coffin", "body",    "умер",  "умерла", "умирает", "смерть",  "смерти", "мёртв",
      "мертв", "труп",   "похорон", "гроб",  "могил",  "убит",    "убита"};
  bool dying = false;
  for (const auto& w : ws) {
    for (auto d : death)
      if (w == d || (text::isCyrillic(d) && text::startsWith(w, d))) {
        dying = true;
        break;
      }
    if (dying) break;
  }
  // A death adds 2 to Melancholic and rules out every other mood; Tense wins when its score is at
  // least as high. Example: 3 tense hits and no melancholic ones give 3 against 2, so Tense.
  if (dying) {
    scoreOf(Mood::Melancholic) += 2;
    return scoreOf(Mood::Tense) >= scoreOf(Mood::Melancholic) ? Mood::Tense : Mood::Melancholic;
  }
  // the first of the table wins a tie
  Mood best = m.front().mood;
  // best starts at Tense and changes only on a strictly higher score, so ties go to the earlier
  // entry.
  for (const auto& entry : m)
    if (scoreOf(entry.mood) > scoreOf(best)) best = entry.mood;
  // When no stem matched at all, the scene is Calm.
  return scoreOf(best) == 0 ? Mood::Calm : best;
}

std::string displayName(std::string_view upperName) { return text::titleCase(upperName); }

// The name is lowercased and searched in text that must already be lowercase. A hit counts only
// when the character before it is not a letter and no letters follow it, or at most three follow
// and the first of them is Cyrillic.
bool mentions(std::string_view lowerText, std::string_view name) {
  std::string n = text::lower(name);
  if (n.empty()) return false;
  size_t pos = 0;
  while ((pos = lowerText.find(n, pos)) != std::string_view::npos) {
    bool startOk = pos == 0;
    if (!startOk) {
      // previous code point must not be a letter
      size_t k = pos - 1;
      while (k > 0 && (static_cast<unsigned char>(lowerText[k]) & 0xC0) == 0x80) --k;
      std::u32string prev = text::decode(lowerText.substr(k, pos - k));
      startOk = prev.empty() || !text::isLetterCp(prev[0]);
    }
    size_t after = pos + n.size();
    if (startOk) {
      // allow up to three letters of a word ending ("Матроскина", "Steel's")
      std::u32string rest = text::decode(lowerText.substr(after, std::min<size_t>(12, lowerText.size() - after)));
      size_t letters = 0;
      while (letters < rest.size() && text::isLetterCp(rest[letters])) ++letters;
      // Example: name "матроскин" in "матроскина" leaves one Cyrillic letter, so it matches;
      // "steel" in "steelman" leaves Latin letters, so that hit is rejected and the search goes
      // on.
      if (letters == 0 || (letters <= 3 && text::isCyrillicCp(rest[0]))) return true;
    }
    // Resumes after the rejected hit, so a later clean occurrence can still match.
    pos = after;
  }
  return false;
}

// Lists the speakers of the scene's cues once each, in order of first line, under their display
// names.
std::vector<std::string> sceneCast(const ParsedScene& s) {
  std::vector<std::string> names, keys;
  auto addName = [&](const std::string& n) {
    // "MRS. O'HARA" and "MRS OHARA (CONT'D)" are one person in the frame
    std::string k = characterKey(n);
    // Two spellings with the same characterKey keep only the first one seen.
    if (std::find(keys.begin(), keys.end(), k) != keys.end()) return;
    keys.push_back(k);
    names.push_back(displayName(n));
  };
  std::string action;
  for (const auto& e : s.elements) {
    if (e.kind == Kind::Cue)
      for (const auto& n : cueSpeakers(e.name)) addName(n);
    if (e.kind == Kind::Action) action += text::lower(e.text) + "\n";
  }
  (void)action;
  return names;
}

// The place name, then its interior/exterior reading, time of day and period in brackets.
// Continuity times such as LATER are left out, and the place stands alone when there is nothing to
// add.
std::string placeLabel(const Heading& h, bool ru) {
  std::string place = displayName(h.location);
  std::vector<std::string> bits;
  if (h.int_ext == "INT")
    bits.push_back(ru ? "интерьер" : "interior");
  else if (h.int_ext == "EXT")
    bits.push_back(ru ? "натура" : "exterior");
  else if (h.int_ext == "INT/EXT")
    bits.push_back(ru ? "интерьер и натура" : "interior and exterior");
  if (!h.time_of_day.empty() && !isContinuityTime(h.time_of_day)) bits.push_back(text::lower(h.time_of_day));
  if (!h.period.empty()) bits.push_back(text::lower(h.period));  // "1973" belongs to the picture
  if (bits.empty()) return place;
  return place + " (" + text::join(bits, ", ") + ")";
}

// The base light depends on the time class and on EXT alone, so INT/EXT is lit as an interior. Up
// to two named light sources are then added, in table order, each at most once.
std::string lightingFor(const Heading& h, std::string_view low, bool ru) {
  std::string_view cls = timeClass(h.time_of_day);
  bool night = cls == "night", dusk = cls == "dusk", dawn = cls == "dawn", morning = cls == "morning";
  bool ext = h.int_ext == "EXT";
  std::string base;
  if (night)
    base = ext ? (ru ? "ночная натура, лунный свет и уличные фонари"
                     : "night exterior, moonlight and practical street lights")
               : (ru ? "ночной интерьер, тёплые практические лампы, глубокие тени"
                     : "night interior, warm practical lamps, deep shadows");
  else if (dusk)
    base = ru ? "низкое тёплое солнце, длинные тени" : "low warm sun, long shadows";
  else if (dawn)
    base = ru ? "холодный предрассветный свет" : "cool pre-dawn light";
  else if (morning)
    base = ext ? (ru ? "мягкий утренний солнечный свет" : "soft morning sunlight")
               : (ru ? "утренний свет из окна" : "morning window light");
  else if (ext)
    base = ru ? "естественный дневной свет" : "natural daylight";
  else
    base = ru ? "мягкий свет из окна и практические источники" : "soft window light and practicals";
  // Light sources named in the scene, as words: a "SCREEN DOOR" lights nothing, a gun that
  // "fires" makes no firelight.
  struct Cue {
    std::string_view en, ru;
    bool (*names)(const std::vector<std::string>& ws, size_t k);
  };
  static const std::array<Cue, 6> cues = {{
      {"candlelight", "свет свечей",
       [](const auto& ws, size_t k) { return text::startsWith(ws[k], "candle") || text::startsWith(ws[k], "свеч"); }},
      {"neon glow", "неоновое свечение",
       [](const auto& ws, size_t k) { return text::startsWith(ws[k], "neon") || text::startsWith(ws[k], "неон"); }},
      {"firelight", "отсветы огня",
       [](const auto& ws, size_t k) {
         return inWords(ws[k], {"fireplace", "firelight", "campfire", "bonfire", "hearth", "flame", "flames", "костёр",
                                "костер", "камин", "пламя", "огонь"});
       }},
      {"screen glow", "свет экрана",
       [](const auto& ws, size_t k) {
         // "screen" followed by door, play, writer or test names no screen, so a SCREEN DOOR adds
         // no glow.
         bool screen = ws[k] == "screen" || ws[k] == "screens";
         bool door = k + 1 < ws.size() && inWords(ws[k + 1], {"door", "doors", "play", "writer", "test"});
         return (screen && !door) || inWords(ws[k], {"monitor", "monitors", "laptop", "tv", "television"}) ||
                text::startsWith(ws[k], "экран");
       }},
      {"red indicator light", "красный индикатор",
       [](const auto& ws, size_t k) { return ws[k] == "red" && k + 1 < ws.size() && ws[k + 1] == "light"; }},
      {"soft glow", "мягкое свечение",
       [](const auto& ws, size_t k) {
         return inWords(ws[k], {"glow", "glows", "glowing", "светится", "сияние"});
       }},
  }};
  const std::vector<std::string> ws = text::words(std::string(low));
  std::vector<std::string> extra;
  // The table order decides which two sources are kept when a scene names more.
  for (const auto& c : cues) {
    for (size_t k = 0; k < ws.size(); ++k)
      if (c.names(ws, k)) {
        extra.emplace_back(ru ? c.ru : c.en);
        break;
      }
    if (extra.size() >= 2) break;
  }
  if (!extra.empty()) base += ", " + text::join(extra, ", ");
  return base;
}

// Uses the first two sentences of the first action, then the first sentence of the last action if
// it is different, then a line about who speaks. If all of that is empty, it falls back to the
// first element with text, and then to the location; the result is clipped to 320.
std::string sceneSynopsis(const ParsedScene& s, bool ru) {
  std::vector<std::string> acts;
  std::vector<std::string> speakers;
  for (const auto& e : s.elements) {
    if (e.kind == Kind::Action) acts.push_back(e.text);
    if (e.kind == Kind::Cue) {
      std::string d = displayName(e.name);
      if (std::find(speakers.begin(), speakers.end(), d) == speakers.end()) speakers.push_back(d);
    }
  }
  std::vector<std::string> picked;
  if (!acts.empty()) {
    auto first = text::sentences(acts.front());
    for (size_t k = 0; k < first.size() && k < 2; ++k) picked.push_back(first[k]);
    if (acts.size() > 1) {
      auto last = text::sentences(acts.back());
      if (!last.empty() && std::find(picked.begin(), picked.end(), last.front()) == picked.end())
        picked.push_back(last.front());
    }
  }
  std::string syn = text::join(picked, " ");
  if (!speakers.empty()) {
    std::string who;
    if (speakers.size() == 1)
      who = speakers[0] + (ru ? " говорит." : " speaks.");
    else {
      // Only the first four speakers are named: with A through E this gives "A, B, C and D talk."
      std::vector<std::string> head(speakers.begin(), speakers.begin() + std::min<size_t>(speakers.size(), 4));
      std::string last = head.back();
      head.pop_back();
      who = text::join(head, ", ") + (ru ? " и " : " and ") + last + (ru ? " разговаривают." : " talk.");
    }
    syn = syn.empty() ? who : syn + " " + who;
  }
  if (syn.empty()) {
    for (const auto& e : s.elements)
      if (!e.text.empty() && e.kind != Kind::PageBreak) {
        syn = text::sentenceEnd(e.text);
        break;
      }
  }
  if (syn.empty() && !s.heading.location.empty())
    syn = (ru ? "Место действия: " : "At ") + displayName(s.heading.location) + ".";
  return text::clip(syn, 320);
}

// Each row's seconds follow from its eighths at 7.5 seconds an eighth, scaled so the rows add up
// to the target when one is given.
std::vector<Scene> breakdown(const ParsedScript& script, std::string_view content, bool ru,
                             std::optional<double> target) {
  std::vector<Scene> rows;
  std::vector<int> eighths;
  std::string lastTime;
  int n = 0;
  for (const auto& ps : script.scenes) {
    Scene row;
    row.scene_number = ++n;
    if (ps.prologue) {
      // A prologue is titled SCENE 1 when it is the only scene, since there is nothing for it to
      // precede.
      row.title = script.scenes.size() == 1 ? (ru ? "СЦЕНА 1" : "SCENE 1") : (ru ? "ПРОЛОГ" : "PROLOGUE");
    } else {
      row.title = ps.heading.text;
    }
    // ps.begin and ps.end are offsets into content, so content must be the text the script was
    // parsed from.
    row.script_text = text::trim(content.substr(ps.begin, ps.end - ps.begin));
    row.synopsis = sceneSynopsis(ps, ru);
    // the heading's notes ("THE STORM", "FUNERAL") count toward the mood like the action does
    std::string all = text::join(ps.heading.notes, "\n") + "\n";
    for (const auto& e : ps.elements) {
      all += e.text;
      all += '\n';
    }
    row.mood = label(sceneMood(all), ru);
    // a heading without a time, or with "LATER"/"CONTINUOUS", keeps the time of the scene before
    std::string tod = ps.heading.time_of_day;
    // Example: NIGHT, then LATER, then no time all read NIGHT. A first scene with no time, or a
    // prologue, stays empty, and LATER with nothing before it stays LATER.
    if ((tod.empty() && !ps.prologue) || isContinuityTime(tod)) tod = lastTime.empty() ? tod : lastTime;
    // Only a real time of day becomes the one carried forward.
    if (!tod.empty() && !isContinuityTime(tod)) lastTime = tod;
    row.time_of_day = tod;
    eighths.push_back(sceneEighths(ps));
    rows.push_back(std::move(row));
  }
  double total = 0;
  for (int e : eighths) total += e * 7.5;  // one page is about a minute
  // Example: 16 eighths make 120 seconds; a target of 90 gives a scale of 0.75. Without a target,
  // or with no length, the scale is 1.
  double scale = (target && *target > 0 && total > 0) ? *target / total : 1.0;
  double start = 0;
  for (size_t k = 0; k < rows.size(); ++k) {
    double d = std::round(eighths[k] * 7.5 * scale * 100.0) / 100.0;
    // The last scene takes whatever is left of the target, so the end matches it exactly. Example:
    // three 7.5-second scenes with a target of 10 get 3.33, 3.33 and 3.34; the last never drops
    // below 0.01.
    if (k + 1 == rows.size() && target && *target > 0)
      d = std::max(0.01, std::round((*target - start) * 100.0) / 100.0);
    rows[k].start_seconds = std::round(start * 100.0) / 100.0;
    rows[k].duration_seconds = d;
    rows[k].end_seconds = std::round((start + d) * 100.0) / 100.0;
    // start adds up the rounded durations, so each scene starts where the one before it ended.
    start += d;
  }
  return rows;
}

}  // namespace quillary::engine::detail
