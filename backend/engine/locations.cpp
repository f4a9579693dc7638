// The location bible: each place of the screenplay once, under the spelling the
// writer used most, with its look, light, mood and continuity, and a labelled
// prompt for its reference image.
#include <algorithm>
#include <unordered_map>
#include <map>

#include "capitals.h"
#include "internal.h"
#include "text.h"
#include "vocab.h"

namespace quillary::engine::detail {
namespace {

// Each word after the first that matches the list, whatever its case, is lowered. The first word
// keeps whatever text::titleCase gave it.
std::string placeName(const std::string& upperLoc) {
  static const std::vector<std::string> small = {"in", "of", "the", "at", "on", "and", "a",   "to",
                                                 "в",  "на", "у",   "и",  "с",  "за",  "под", "перед"};
  std::string t = text::titleCase(upperLoc);
  std::vector<std::string> parts;
  std::string cur;
  // The split is on single spaces by hand, so a double space leaves an empty part and is joined
  // back as two spaces.
  for (char c : t) {
    if (c == ' ') {
      parts.push_back(cur);
      cur.clear();
    } else
      cur.push_back(c);
  }
  parts.push_back(cur);
  for (size_t k = 1; k < parts.size(); ++k) {
    std::string l = text::lower(parts[k]);
    if (std::find(small.begin(), small.end(), l) != small.end()) parts[k] = l;
  }
  return text::join(parts, " ");
}

// Weather only where the text states it, word by word: "rain" is no "train", "snow" no "snow cone".
const char* weatherOf(const std::string& low) {
  // Groups are checked in order and the first hit wins, so a text naming both rain and snow
  // reports Rain.
  static const std::vector<std::pair<std::vector<std::string_view>, const char*>> w = {
      {{"rain", "rains", "raining", "rainy", "storm", "stormy", "downpour", "thunderstorm", "drizzle", "дождь", "дождя",
        "ливень", "гроза"},
       "Rain"},
      {{"snow", "snowing", "snowy", "snowfall", "blizzard", "снег", "снега", "метель"}, "Snow"},
      {{"fog", "foggy", "mist", "misty", "туман"}, "Fog"},
      {{"overcast", "cloudy", "пасмурно", "облачно"}, "Overcast"},
      {{"sunny", "sunshine", "cloudless", "ясно", "солнечно"}, "Clear"}};
  // Comparison is word against word on the lowered text, so only the listed forms match. A Russian
  // form missing from a list is not recognised.
  std::vector<std::string> ws = text::words(low);
  for (const auto& [stems, r] : w)
    for (auto s : stems) {
      // The word after a hit is checked against the object words. A hit that is the last word has
      // no follower and counts.
      auto at = std::find(ws.begin(), ws.end(), s);
      // "snow cone", "rain check", "storm door" name things, not the weather
      if (at != ws.end() && !(at + 1 != ws.end() && (at[1] == "cone" || at[1] == "check" || at[1] == "door" ||
                                                     at[1] == "globe" || at[1] == "boots" || at[1] == "coat")))
        return r;
    }
  // These phrases are checked only after every listed word has failed, so they decide only when no
  // weather word was found.
  if (low.find("clear sky") != std::string::npos || low.find("sun is shining") != std::string::npos) return "Clear";
  return "";
}

// Unlike weatherOf, the stems here go to text::containsLower rather than to a whole-word
// comparison. The first group with a hit wins.
const char* seasonOf(const std::string& low) {
  static const std::vector<std::pair<std::vector<std::string_view>, const char*>> w = {
      {{"winter", "зим"}, "Winter"},
      {{"spring", "весн"}, "Spring"},
      {{"summer", "летн", "лето"}, "Summer"},
      {{"autumn", "осен"}, "Autumn"}};
  for (const auto& [stems, r] : w)
    for (auto s : stems)
      if (text::containsLower(low, s)) return r;
  return "";
}

}  // namespace

// Places are gathered in first-seen order and ranked by scene count. Each Location is then built
// from the action text of its own scenes, and its sort_order is its rank.
std::vector<Location> extractLocations(const ParsedScript& script, bool ru) {
  struct Info {
    std::string key;
    std::vector<std::string> kinds, times;
    std::vector<const ParsedScene*> scenes;
    std::vector<std::pair<std::string, int>> spellings;  // as written, with counts, first seen first
  };
  std::map<std::string, Info> info;
  std::vector<std::string> order;
  std::string lastTime;  // a heading without a time keeps the time of the scene before
  for (const auto& s : script.scenes) {
    // Prologue scenes are skipped entirely: they neither create a place nor pass a time on to the
    // next heading.
    if (s.prologue) continue;
    std::string t = s.heading.time_of_day;
    // Example: headings DAY, CONTINUOUS, CONTINUOUS record DAY for all three. A time only goes
    // into lastTime when it is not a continuity time.
    if (t.empty() || isContinuityTime(t))
      t = lastTime;
    else
      lastTime = t;
    // spelling variants of one place ("BIG-TOP", "THE BIG TOP") share a key
    std::string key = locationKey(s.heading.location);
    // A location that gives an empty key, such as one made only of punctuation, uses its heading
    // text as the key instead.
    if (key.empty()) key = s.heading.location;
    // try_emplace creates the Info once per key. order keeps the first-met sequence, which
    // std::map alone would replace with sorted key order.
    auto [it, fresh] = info.try_emplace(key);
    if (fresh) {
      it->second.key = key;
      order.push_back(key);
    }
    Info& in = it->second;
    // Spellings are counted after unifyScript, so a name that mixes look-alike Latin capitals into
    // Cyrillic tallies together with its all-Cyrillic form.
    std::string written = unifyScript(s.heading.location);
    auto sp = std::find_if(in.spellings.begin(), in.spellings.end(), [&](const auto& p) { return p.first == written; });
    if (sp == in.spellings.end())
      in.spellings.emplace_back(written, 1);
    else
      ++sp->second;
    // INT/EXT values and times are each kept once, in first-seen order. They are later joined with
    // "/" and ", ".
    if (!s.heading.int_ext.empty() && std::find(in.kinds.begin(), in.kinds.end(), s.heading.int_ext) == in.kinds.end())
      in.kinds.push_back(s.heading.int_ext);
    if (!t.empty() && std::find(in.times.begin(), in.times.end(), t) == in.times.end()) in.times.push_back(t);
    in.scenes.push_back(&s);
  }
  std::vector<std::string> ranked = order;
  // stable_sort keeps script order among places with the same scene count. operator[] only reaches
  // keys that already exist.
  std::stable_sort(ranked.begin(), ranked.end(), [&](const std::string& a, const std::string& b) {
    return info[a].scenes.size() > info[b].scenes.size();
  });
  std::vector<std::string> cueNames;  // every speaker once
  for (const auto& sc : script.scenes)
    for (const auto& el : sc.elements)
      if (el.kind == Kind::Cue && std::find(cueNames.begin(), cueNames.end(), el.name) == cueNames.end())
        cueNames.push_back(el.name);
  // a place is described by sentences about it, never by the people in it or what they do
  std::vector<std::string> speakers;  // lower case, for the sentences that name them
  // A cue may yield several speakers. All are lowered so they can be compared with lowered
  // sentences.
  for (const auto& cn : cueNames)
    for (const auto& n : cueSpeakers(cn)) speakers.push_back(text::lower(n));
  auto aboutPlace = [&](const std::string& sen) {
    // A sentence with no lowercase letter is treated as a card, not as description.
    if (!text::hasLower(sen)) return false;  // "PRESENT DAY." is a card
    std::string l = text::lower(sen);
    for (std::string_view card : {"super", "title", "chyron", "insert", "титр"})
      if (text::startsWith(l, card)) return false;
    for (const auto& n : speakers)
      if (mentions(l, n)) return false;
    // Any pronoun or person word, any word starting with "baby", and "people" or "crowd" each
    // disqualify the whole sentence.
    for (const auto& w : text::words(l))
      if (pronounGender(w) || personWord(w) || text::startsWith(w, "baby") || w == "people" || w == "crowd")
        return false;
    return true;
  };
  // The memo is shared across all places, so classifySpan runs only once for each distinct word in
  // capitals.
  std::unordered_map<std::string, bool> thingWords;  // a word in capitals: a prop or vehicle?
  std::vector<Location> out;
  for (size_t r = 0; r < ranked.size(); ++r) {
    const Info& in = info[ranked[r]];
    Location loc;
    // the spelling the writer used most, the first one on a tie; "THE HARBOUR" counts
    // for "HARBOUR" when the writer also wrote it without the article
    auto bare = [&](const std::string& w) {
      if (!text::startsWith(w, "THE ")) return w;
      std::string b = w.substr(4);
      for (const auto& sp : in.spellings)
        if (sp.first == b) return b;
      return w;
    };
    // Example: spellings THE HARBOUR ×2 and HARBOUR ×1 tally as HARBOUR ×3. If HARBOUR had never
    // been written bare, THE HARBOUR would stay as it is.
    std::vector<std::pair<std::string, int>> tally;
    for (const auto& [w, n] : in.spellings) {
      std::string b = bare(w);
      auto t = std::find_if(tally.begin(), tally.end(), [&](const auto& p) { return p.first == b; });
      if (t == tally.end())
        tally.emplace_back(b, n);
      else
        t->second += n;
    }
    // tally is never empty, because every Info received a spelling in the same iteration that
    // created it. Only a strictly higher count replaces best, so the first spelling wins ties.
    const std::string* best = &tally.front().first;
    int bestCount = tally.front().second;
    for (const auto& [w, n] : tally)
      if (n > bestCount) {
        best = &w;
        bestCount = n;
      }
    loc.name = placeName(*best);
    std::string all;
    for (const auto* s : in.scenes)
      for (const auto& e : s->elements) {
        if (e.kind != Kind::Action) continue;
        all += e.text + "\n";
      }
    std::string low = text::lower(all);
    std::vector<std::string> placeSents;
    std::vector<std::string> sentencesOfAll = text::sentences(all);
    // The description takes at most two place sentences, and only from the first 24 sentences of
    // the place's action text.
    for (size_t k = 0; k < sentencesOfAll.size() && k < 24 && placeSents.size() < 2; ++k)
      if (aboutPlace(sentencesOfAll[k])) placeSents.push_back(sentencesOfAll[k]);
    std::string desc = text::join(placeSents, " ");
    std::string kind = text::join(in.kinds, "/");
    // A join of exactly "INT" or "EXT" gets one word. Any other non-empty join, for example
    // "INT/EXT" or "EXT/INT", reads as both.
    std::string kindWords = kind == "INT"   ? (ru ? "интерьер" : "interior")
                            : kind == "EXT" ? (ru ? "натура" : "exterior")
                            : kind.empty()  ? ""
                                            : (ru ? "интерьер и натура" : "interior and exterior");
    // Without a place sentence the description falls back to the name plus the kind word, for
    // example "Harbour, exterior.". Otherwise the description is clipped to 320.
    loc.description =
        desc.empty() ? loc.name + (kindWords.empty() ? "" : ", " + kindWords) + "." : text::clip(desc, 320);
    std::string arch;
    // Only the first matching stem of each sentence is tested. If that sentence is about people,
    // the search moves on to the next sentence. The first place sentence found in script order
    // settles the architecture.
    for (const auto& s : sentencesOfAll) {
      std::string sl = text::lower(s);
      for (auto k : {"building",  "wall",  "window", "door",    "glass", "steel",   "stone", "wood",   "brick",
                     "desk",      "table", "shelf",  "shelves", "tree",  "grass",   "sky",   "street", "fortress",
                     "cathedral", "floor", "roof",   "pool",    "fence", "kitchen", "стен",  "окн",    "двер",
                     "стол",      "забор", "крыш",   "дерев",   "улиц",  "пол",     "дом"}) {
        if (text::containsLower(sl, k)) {
          // a sentence about someone is no description of the place
          if (aboutPlace(s)) arch = text::clip(s, 220);
          break;
        }
      }
      if (!arch.empty()) break;
    }
    loc.architecture_or_nature = arch.empty() ? kindWords : arch;
    // Lighting uses the first scene's heading but the lowered action text of all the place's
    // scenes.
    Heading h = in.scenes.front()->heading;
    loc.lighting = lightingFor(h, low, ru);
    Mood mood = sceneMood(all);
    loc.atmosphere = ru ? "атмосфера: " + label(mood, true) : label(mood, false) + " atmosphere";
    loc.time_of_day = text::join(in.times, ", ");
    loc.visual_style = (kindWords.empty() ? "" : kindWords + ", ") + loc.lighting;
    std::vector<std::string> colours;
    // Colours are collected in list order, not text order, with one word per stem and at most four
    // in all. A word such as "reddish" is kept as written because it starts with "red".
    for (auto c : {"sky blue", "red",   "green", "blue",   "gold",   "golden", "black",   "white", "brown",
                   "pink",     "grey",  "gray",  "orange", "yellow", "purple", "rainbow", "красн", "зелён",
                   "син",      "золот", "чёрн",  "бел",    "коричн", "розов",  "сер"}) {
      for (const auto& w : text::words(low)) {
        if (text::startsWith(w, c) && std::find(colours.begin(), colours.end(), w) == colours.end()) {
          colours.push_back(w);
          break;
        }
      }
      if (colours.size() >= 4) break;
    }
    // With no colour word, the palette depends only on whether any of the place's times is classed
    // as night.
    bool night = std::any_of(in.times.begin(), in.times.end(),
                             [](const std::string& t) { return std::string_view(timeClass(t)) == "night"; });
    if (!colours.empty())
      loc.color_palette = text::join(colours, ", ");
    else
      loc.color_palette = night ? (ru ? "глубокие синие тени и тёплые янтарные источники"
                                      : "deep blue shadows and warm amber practicals")
                                : (ru ? "естественные дневные тона" : "natural daylight tones");
    std::vector<std::string> props;
    for (const auto* s : in.scenes)
      for (const auto& e : s->elements) {
        if (e.kind != Kind::Action) continue;
        for (const auto& w : text::words(e.text)) {
          // Prop candidates are action words of at least four characters written wholly in
          // capitals, such as "SHOTGUN". Tokens with no letter are skipped.
          if (text::length(w) < 4 || text::hasLower(w) || !text::hasLetter(w)) continue;
          // props and vehicles only: no people, sounds, directions or crowds
          auto known = thingWords.find(w);
          if (known == thingWords.end()) {
            SpanKind k = classifySpan(w);
            // The memo stores whether classifySpan read the word as a prop or a vehicle. Any other
            // kind is rejected for every later place too.
            known = thingWords.emplace(w, k == SpanKind::Prop || k == SpanKind::Vehicle).first;
          }
          if (!known->second) continue;
          bool isChar = false;
          // This is a substring test: an action word "BOAT" would be dropped as a character if
          // some cue were "BOATMAN".
          for (const auto& cn : cueNames)
            if (cn.find(w) != std::string::npos) {
              isChar = true;
              break;
            }
          if (!isChar && std::find(props.begin(), props.end(), w) == props.end() && props.size() < 4)
            props.push_back(w);
        }
      }
    std::string times = loc.time_of_day.empty() ? "" : (ru ? ", время: " : ", time: ") + loc.time_of_day;
    // The continuity line is built from the scene count, the kind in brackets, the times, a fixed
    // instruction, and up to four props in brackets.
    loc.continuity_rules = (ru ? "В " + text::countedRu(in.scenes.size(), "сцене", "сценах", "сценах")
                               : "Seen in " + text::counted(in.scenes.size(), "scene", "scenes")) +
                           (kind.empty() ? "" : " (" + kind + ")") + times +
                           (ru ? "; сохранять планировку, реквизит и направление света"
                               : "; keep layout, props and light direction consistent") +
                           (props.empty() ? "" : " (" + text::join(props, ", ") + ")") + ".";
    loc.sort_order = static_cast<int>(r);

    // The reference prompt uses English labels. A Cyrillic name, times and details go through
    // ruToEn, and the atmosphere and lighting are rebuilt in English when ru is set.
    std::string en = text::isCyrillic(loc.name) ? ruToEn(loc.name) : loc.name;
    // A written INT/EXT, or more than one kind across scenes, is stated as "INT and EXT".
    std::string space = kind.empty() ? "" : (kind == "INT/EXT" || in.kinds.size() > 1 ? "INT and EXT" : kind);
    std::vector<std::string> timesEn;
    for (const auto& t : in.times)
      timesEn.push_back(text::capitalize(text::isCyrillic(t) ? ruToEn(text::lower(t)) : t));
    std::vector<std::string> details;
    // Fields with identical text appear only once in Details.
    for (const auto* v : {&loc.description, &loc.architecture_or_nature, &loc.color_palette})
      if (!v->empty() && std::find(details.begin(), details.end(), *v) == details.end()) details.push_back(*v);
    std::string detailsEn;
    for (const auto& d : details) detailsEn += (detailsEn.empty() ? "" : "; ") + (text::isCyrillic(d) ? ruToEn(d) : d);
    std::string atmoEn = label(mood, false) + " atmosphere";
    std::string lightEn = ru ? lightingFor(h, low, false) : loc.lighting;
    // Weather and Season stay empty when the text names none, and Style ends with nothing after
    // its label.
    loc.master_prompt = "Location: " + en + "\nSpace INT/EXT: " + space +
                        "\nTime of day: " + text::join(timesEn, ", ") + "\nWeather: " + weatherOf(low) +
                        "\nAtmosphere: " + atmoEn + "\nDetails: " + detailsEn + "\nSeason: " + seasonOf(low) +
                        "\nLighting: " + lightEn + "\nAngle: Eye-level establishing view\nStyle:";
    out.push_back(std::move(loc));
  }
  return out;
}

}  // namespace quillary::engine::detail
