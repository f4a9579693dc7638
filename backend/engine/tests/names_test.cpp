// Headings -> place names, cues -> character names, sentence splitting and
// multi-byte text: the rules a reader can check line by line.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "common.h"
#include "engine.h"
#include "parser.h"
#include "text.h"

using namespace quillary::engine;

namespace {

// Walks the string one encoded character at a time and returns false on the first malformed
// sequence. For "ё" (0xD1 0x91) the lead byte gives one continuation byte, that byte passes the
// 10xxxxxx check, and i advances by two.
bool validUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Number of continuation bytes implied by the lead byte: 0 for ASCII, 1, 2 or 3 for the
    // multi-byte lead patterns, and -1 for a stray continuation byte or a lead of 0xF8 and above.
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    // Rejects bad leads, the two-byte leads 0xC0 and 0xC1, and sequences that would run past the
    // end. The extra term keeps a single ASCII byte from tripping the bound, so a lone "\xD0"
    // fails here because i + 1 equals the size.
    if (extra < 0 || (extra == 1 && c < 0xC2) || i + extra >= s.size() + (extra ? 0 : 1)) return false;
    for (int k = 1; k <= extra; ++k)
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

// Text outside «…», “…” and [[…]]: what the engine wrote in its own words.
std::string ownWords(const std::string& s) {
  std::string out;
  int depth = 0;
  for (size_t i = 0; i < s.size();) {
    // compare with a length that reaches past the end compares only the remaining bytes, so a
    // marker cut off at the end never matches.
    auto at = [&](std::string_view m) { return s.compare(i, m.size(), m) == 0; };
    for (std::string_view open : {"«", "\u201C", "[["})
      if (at(open)) {
        ++depth;
        i += open.size();
        // Jumps past the single-byte copy below, so a marker's bytes are never copied even at
        // depth zero.
        goto next;
      }
    for (std::string_view close : {"»", "\u201D", "]]"})
      if (at(close)) {
        if (depth) --depth;
        i += close.size();
        goto next;
      }
    if (!depth) out.push_back(s[i]);
    ++i;
  next:;
  }
  return out;
}

// Only ASCII letters count. Every byte of a multi-byte UTF-8 character is 0x80 or above, so
// Cyrillic, Greek or accented text never matches.
bool hasLatin(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// Extracts locations with an empty language and returns their upper-cased names, sorted so
// comparisons ignore case and output order.
std::vector<std::string> locationNames(const std::string& script) {
  auto r = makeBuiltInEngine()->extractLocations({script, ""});
  // EXPECT rather than ASSERT because ASSERT_* can only be used in functions returning void. On
  // failure the empty vector still makes the caller's comparison fail.
  EXPECT_TRUE(r.ok());
  std::vector<std::string> out;
  if (r.ok())
    for (const auto& l : r.value()) out.push_back(text::upper(l.name));
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(Names, HeadingsToPlaceTimeAndNotes) {
  struct Case {
    const char* line;
    const char* place;
    const char* time;
    const char* note;
  };
  const Case cases[] = {
      // time of day, the rarer forms and their notes
      {"INT. BIG TOP - DAY [LATER]", "BIG TOP", "DAY", ""},
      {"EXT. HARBOUR - NIGHT [CONTINUOUS]", "HARBOUR", "NIGHT", ""},
      {"EXT. HARBOUR - [CONTINUOUS]", "HARBOUR", "CONTINUOUS", ""},
      {"INT. KITCHEN - DAY [FLASHBACK]", "KITCHEN", "DAY", "FLASHBACK"},
      {"EXT. PIER - NIGHT / LATER", "PIER", "NIGHT", ""},
      {"INT. CABIN - [THE NEXT] MORNING", "CABIN", "MORNING", "THE NEXT"},
      {"EXT. DECK - NIGHT - [THE STORM]", "DECK", "NIGHT", "THE STORM"},
      {"EXT. ROAD - PRE-DAWN", "ROAD", "PRE-DAWN", ""},
      {"INT. DINER - ANOTHER DAY", "DINER", "DAY", ""},
      {"EXT. FIELD - DAY TO NIGHT", "FIELD", "DAY TO NIGHT", ""},
      {"INT. NEWSROOM - PRESENT DAY", "NEWSROOM", "DAY", ""},
      {"INT. GARAGE - DAY [STORY VERSION]", "GARAGE", "DAY", "STORY VERSION"},
      {"INT. HOUSE - KITCHEN - MOMENTS LATER", "HOUSE - KITCHEN", "MOMENTS LATER", ""},
      {"INT. HOUSE - BEDROOM - CONTINUOUS", "HOUSE - BEDROOM", "CONTINUOUS", ""},
      {"EXT. MOTEL - LATER THAT NIGHT", "MOTEL", "NIGHT", ""},
      {"EXT. BEACH - MAGIC HOUR", "BEACH", "MAGIC HOUR", ""},
      {"EXT. FIELD - DAY/NIGHT", "FIELD", "DAY/NIGHT", ""},
      {"EXT. FIELD - NIGHT/LATER", "FIELD", "NIGHT", ""},
      {"EXT. BEACH - LATE NIGHT", "BEACH", "LATE NIGHT", ""},
      {"INT. OFFICE (NIGHT)", "OFFICE", "NIGHT", ""},
      // period and shot notes
      {"INT. DISCO [MID/LATE '70S]", "DISCO", "", "MID/LATE '70S"},
      {"EXT. DINER - NIGHT (1973)", "DINER", "NIGHT", "1973"},
      {"EXT. CITY - VARIOUS SHOTS - DAY", "CITY", "DAY", "VARIOUS SHOTS"},
      {"INT. TRUCK / DRIVING", "TRUCK", "", "DRIVING"},
      {"EXT/INT. VAN - MOVING - NIGHT", "VAN", "NIGHT", "MOVING"},
      {"EXT. TOWN - SERIES OF SHOTS", "TOWN", "", "SERIES OF SHOTS"},
      // what stays: sub-locations, abbreviations, names that look like notes only in part
      {"INT. LIBRARY - ARCHIVE - NIGHT", "LIBRARY - ARCHIVE", "NIGHT", ""},
      {"EXT. ST. MARY'S CHURCH - DAY", "ST. MARY'S CHURCH", "DAY", ""},
      {"INT. HOSPITAL - DAY ROOM - NIGHT", "HOSPITAL - DAY ROOM", "NIGHT", ""},
      {"INT. HOUSE - BACK PORCH - DUSK", "HOUSE - BACK PORCH", "DUSK", ""},
      {"EXT. APARTMENT 12 - NIGHT", "APARTMENT 12", "NIGHT", ""},
      // Russian
      {"ИНТ. КВАРТИРА - КУХНЯ - УТРО", "КВАРТИРА - КУХНЯ", "УТРО", ""},
      {"ИНТ. КВАРТИРА. КУХНЯ. УТРО.", "КВАРТИРА - КУХНЯ", "УТРО", ""},
      {"НАТ. ДВОР, ДЕНЬ", "ДВОР", "ДЕНЬ", ""},
      {"НАТ. ПРИЧАЛ - ПОЗДНИЙ ВЕЧЕР", "ПРИЧАЛ", "ПОЗДНИЙ ВЕЧЕР", ""},
      {"ИНТ. ВАГОН - НОЧЬ (ВОСПОМИНАНИЕ)", "ВАГОН", "НОЧЬ", "ВОСПОМИНАНИЕ"},
      {"НАТ. ДОРОГА - РАННЕЕ УТРО [В ДВИЖЕНИИ]", "ДОРОГА", "РАННЕЕ УТРО", "В ДВИЖЕНИИ"},
      {"ИНТ. ДАЧА - КУХНЯ - ПОЗЖЕ", "ДАЧА - КУХНЯ", "ПОЗЖЕ", ""},
      {"ИНТ. ЦЕХ - НЕСКОЛЬКО МИНУТ СПУСТЯ", "ЦЕХ", "ПОЗЖЕ", ""},
      {"НАТ. УЛ. ЛЕНИНА - ДЕНЬ", "УЛ. ЛЕНИНА", "ДЕНЬ", ""},
      {"ИНТ. ШКОЛА - КЛАСС - ДЕНЬ (1983)", "ШКОЛА - КЛАСС", "ДЕНЬ", "1983"},
      // no prefix: upper-case parts that end in a time of day, optionally numbered
      {"КВАРТИРА. КУХНЯ. УТРО.", "КВАРТИРА - КУХНЯ", "УТРО", ""},
      {"12. ПОДЪЕЗД. НОЧЬ.", "ПОДЪЕЗД", "НОЧЬ", ""},
  };
  for (const auto& c : cases) {
    Heading h;
    // ASSERT stops the test at the first line that fails to parse, since the field checks below
    // would only add noise.
    ASSERT_TRUE(parseHeadingLine(c.line, h)) << c.line;
    EXPECT_EQ(h.location, c.place) << c.line;
    EXPECT_EQ(h.time_of_day, c.time) << c.line;
    // An empty note string has '\0' as its first character, so such cases skip the note check.
    if (*c.note) {
      // A note may land in the notes list or in the period field. Either satisfies this loop, so
      // the period field is pinned separately below.
      bool found = std::find(h.notes.begin(), h.notes.end(), c.note) != h.notes.end() || h.period == c.note;
      EXPECT_TRUE(found) << c.line << " lacks the note " << c.note;
    }
  }
  // lines that only look like dotted headings
  for (const char* line : {"КВАРТИРА. КУХНЯ.", "BANG. BANG.", "Квартира. Кухня. Утро.", "HE WAITS. LATER."}) {
    // Each of these must be rejected outright; the Heading it would fill is never inspected.
    Heading h;
    EXPECT_FALSE(parseHeadingLine(line, h)) << line;
  }
  Heading h;
  // Pins that the parenthesised year goes to period specifically, which the loop above cannot tell
  // apart from a plain note.
  ASSERT_TRUE(parseHeadingLine("EXT. DINER - NIGHT (1973)", h));
  EXPECT_EQ(h.period, "1973");
}

TEST(Names, SpellingVariantsMergeAndSubLocationsStayApart) {
  // Four spellings of the big top, two of the bar and two of the fir trees (Ё against Е),
  // sub-locations under HOUSE, a standalone KITCHEN, CITY with and without a shot note, and the
  // same flat in dotted and dashed form.
  const std::string s =
      "EXT. BIG-TOP - NIGHT\n\nLights.\n\n"
      "EXT. BIG TOP - NIGHT\n\nA crowd.\n\n"
      "INT. THE BIG TOP - DAY [LATER]\n\nSawdust.\n\n"
      "INT. BIG TOP - NIGHT - [THE STORM]\n\nWind.\n\n"
      "INT. JOE'S BAR - NIGHT\n\nNeon.\n\n"
      "INT. JOES BAR. - LATER\n\nGlasses.\n\n"
      "INT. HOUSE - KITCHEN - DAY\n\nA kettle.\n\n"
      "INT. HOUSE - BEDROOM - NIGHT\n\nA bed.\n\n"
      "INT. HOUSE - DAY\n\nA hall.\n\n"
      "INT. KITCHEN - DAY\n\nAnother kitchen.\n\n"
      "EXT. CITY - VARIOUS SHOTS - DAY\n\nTraffic.\n\n"
      "INT. CITY - DAY\n\nA lobby.\n\n"
      "ИНТ. КВАРТИРА. КУХНЯ. УТРО.\n\nЧайник.\n\n"
      "ИНТ. КВАРТИРА - КУХНЯ - ВЕЧЕР\n\nЛампа.\n\n"
      "НАТ. ЁЛКИ - ДЕНЬ\n\nСнег.\n\n"
      "НАТ. ЕЛКИ - НОЧЬ\n\nТишина.\n";
  // the spelling used most names the place
  std::vector<std::string> expected = {
      "BIG TOP",          "CITY", "HOUSE", "HOUSE - BEDROOM", "HOUSE - KITCHEN", "JOE'S BAR", "KITCHEN",
      "КВАРТИРА - КУХНЯ", "ЁЛКИ"};
  // locationNames returns a sorted vector, so the expectation must be sorted the same way before
  // comparing.
  std::sort(expected.begin(), expected.end());
  // CITY appears once even though one heading carries VARIOUS SHOTS: the shot note is stripped
  // before places are merged. KITCHEN stays separate from HOUSE - KITCHEN.
  EXPECT_EQ(locationNames(s), expected);
  auto r = makeBuiltInEngine()->extractLocations({s, "en"});
  ASSERT_TRUE(r.ok());
  for (const auto& l : r.value()) {
    if (text::upper(l.name) == "BIG TOP") {
      // The merged big top is seen at NIGHT, NIGHT, DAY, NIGHT; keeping first appearances without
      // repeats gives "NIGHT, DAY".
      EXPECT_EQ(l.time_of_day, "NIGHT, DAY");  // every time the place is seen, once each
      // All four big-top headings merge into one place, so its continuity text mentions four
      // scenes.
      EXPECT_NE(l.continuity_rules.find("4 scene"), std::string::npos) << l.continuity_rules;
    }
    // The dotted УТРО heading and the dashed ВЕЧЕР heading are one place, and its times keep that
    // order.
    if (text::upper(l.name) == "КВАРТИРА - КУХНЯ") EXPECT_EQ(l.time_of_day, "УТРО, ВЕЧЕР");
  }
}

TEST(Names, TimeOfDayInformsScenesAndCarriesForward) {
  const std::string s =
      "INT. NEWSROOM - PRE-DAWN\n\nPhones ring.\n\n"
      "INT. NEWSROOM\n\nStill ringing.\n\n"
      "EXT. ROOF - NIGHT / LATER\n\nWind.\n\n"
      "INT. CAR - MOVING\n\nWipers.\n\n"
      "EXT. CEMETERY - DAY [THE FUNERAL]\n\nMourners stand in the rain.\n\n"
      "КВАРТИРА. КУХНЯ. УТРО.\n\nЧайник.\n\n"
      "ИНТ. КОРИДОР\n\nТишина.\n";
  // The third argument is left empty, so scenes are built from the script alone.
  auto r = makeBuiltInEngine()->scriptToScenes({s, "en", std::nullopt});
  ASSERT_TRUE(r.ok());
  const auto& v = r.value();
  ASSERT_EQ(v.size(), 7u);
  std::vector<std::string> times;
  for (const auto& sc : v) times.push_back(sc.time_of_day);
  // Headings without a time inherit the previous one: NEWSROOM keeps PRE-DAWN, CAR - MOVING keeps
  // NIGHT, КОРИДОР keeps УТРО. "NIGHT / LATER" reduces to NIGHT.
  EXPECT_EQ(times, (std::vector<std::string>{"PRE-DAWN", "PRE-DAWN", "NIGHT", "NIGHT", "DAY", "УТРО", "УТРО"}));
  EXPECT_EQ(v[4].mood, "melancholic");  // the funeral note and the rain, not the sunlight of "DAY"
  // the storyboard of a heading without a time lights it by the carried time
  auto shots = makeBuiltInEngine()->sceneToStoryboard({v[3].script_text, "en", v[3]});
  ASSERT_TRUE(shots.ok());
  ASSERT_FALSE(shots.value().empty());
  EXPECT_NE(shots.value()[0].location.find("night"), std::string::npos) << shots.value()[0].location;
  EXPECT_NE(shots.value()[0].lighting.find("night"), std::string::npos) << shots.value()[0].lighting;
  // the period of a heading stays in the place the prompt describes
  const std::string period = "INT. DINER - NIGHT (1973)\n\nA waitress pours coffee.\n";
  auto ps = makeBuiltInEngine()->scriptToScenes({period, "en", std::nullopt});
  ASSERT_TRUE(ps.ok());
  auto pshots = makeBuiltInEngine()->sceneToStoryboard({ps.value()[0].script_text, "en", ps.value()[0]});
  ASSERT_TRUE(pshots.ok());
  // Pins the full location phrasing: title-cased place, then interior, time and period in
  // parentheses.
  EXPECT_EQ(pshots.value()[0].location, "Diner (interior, night, 1973)");
}

TEST(Names, CuesToCharacterNames) {
  struct Case {
    const char* cue;
    const char* name;
  };
  const Case cases[] = {
      {"STEEL (CONT'D)", "STEEL"},
      {"STEEL (V.O.)", "STEEL"},
      {"STEEL (O.S.) (CONT'D)", "STEEL"},
      {"STEEL (PRE-LAP)", "STEEL"},
      {"STEEL CONT'D", "STEEL"},
      {"STEEL (CONT’D)", "STEEL"},
      {"STEEL ^", "STEEL"},
      {"@McCLANE", "McCLANE"},
      {"GUARD #2", "GUARD #2"},
      {"GUARD # 2 (O.S.)", "GUARD #2"},
      {"YOUNG BRICK", "YOUNG BRICK"},
      {"DR. KIM", "DR. KIM"},
      {"MRS. O'HARA (INTO PHONE)", "MRS. O'HARA"},
      {"STEEL:", "STEEL"},
      {"МАТРОСКИН (сердито)", "МАТРОСКИН"},
      {"ВЕРА (З.К.)", "ВЕРА"},
      {"ВЕРА (ПРОД.)", "ВЕРА"},
      {"ВЕРА ПРОД.", "ВЕРА"},
      {"СЕРГЕЙ:", "СЕРГЕЙ"},
      {"ДЯДЯ ФЁДОР:", "ДЯДЯ ФЁДОР"},
      {"МАШA", "МАША"},  // a Latin A at the end
      {"ОХРАННИК №2", "ОХРАННИК №2"},
      {"МОЛОДОЙ ПАВЕЛ", "МОЛОДОЙ ПАВЕЛ"},
  };
  // Covers extensions in parentheses or bare, a curly apostrophe, the ^ dual marker, the @ force
  // prefix, spaced numbering, a trailing colon, a lower-case Russian parenthetical and a Latin
  // letter inside a Cyrillic name.
  for (const auto& c : cases) EXPECT_EQ(cueName(c.cue), c.name) << c.cue;
  // Labels ending in a colon, mixed-case words and bare exclamations must yield an empty name,
  // meaning "not a cue".
  for (const char* notCue :
       {"SUPER:", "TITLE CARD:", "CLOSE ON:", "INTERCUT WITH:", "THE SIGN READS:", "ТИТР:", "Steel", "WHAT?!", "BANG!"})
    EXPECT_EQ(cueName(notCue), "") << notCue;
}

TEST(Names, CueVariantsMakeOneCharacterEach) {
  const std::string s =
      "INT. YARD - DAY\n\n"
      "STEEL\nMorning.\n\n"
      "STEEL (CONT'D)\nStill morning.\n\n"
      "STEEL (V.O.)\nLater, I knew.\n\n"
      "BRICK ^\nMorning!\n\n"
      "YOUNG BRICK (O.S.)\nDad?\n\n"
      "GUARD #1\nHalt.\n\n"
      "GUARD #2 (PRE-LAP)\nWho goes there?\n\n"
      "GUARD 2\nMe.\n\n"
      "MRS. O'HARA\nTea?\n\n"
      "MRS OHARA (CONT'D)\nMilk?\n\n"
      "MRS. O'HARA\nSugar?\n\n"
      "SUPER:\nTen years later.\n\n"
      "ИНТ. КУХНЯ - УТРО\n\n"
      "СЕРГЕЙ:\nДоброе утро.\n"
      "МАША:\nДоброе.\n\n"
      "СЕРГЕЙ (тихо): Чай будешь?\n"
      "МАША: Буду.\n\n"
      "ТИТР: Десять лет спустя.\n";
  // The script mixes English cues on their own line with Russian cues that end in a colon, some
  // with the speech on the same line, plus SUPER: and ТИТР: labels that must not become
  // characters.
  auto r = makeBuiltInEngine()->extractCharacters({s, ""});
  ASSERT_TRUE(r.ok());
  std::vector<std::string> names;
  // Names are upper-cased and sorted, so the check ignores case and output order.
  for (const auto& c : r.value()) names.push_back(text::upper(c.name));
  std::sort(names.begin(), names.end());
  // spelling variants are one person, named as the writer spelled them most
  EXPECT_EQ(names, (std::vector<std::string>{"BRICK", "GUARD #1", "GUARD #2", "MRS. O'HARA", "STEEL", "YOUNG BRICK",
                                             "МАША", "СЕРГЕЙ"}));
  // The Russian heading follows the English block directly, giving exactly two scenes; the Russian
  // dialogue is in the second.
  ParsedScript ps = parseScreenplay(s);
  ASSERT_EQ(ps.scenes.size(), 2u);
  std::vector<std::string> speech;
  for (const auto& e : ps.scenes[1].elements)
    if (e.kind == Kind::Dialogue) speech.push_back(e.text);
  // Speech after "СЕРГЕЙ (тихо):" on the cue line is split off as its own dialogue element,
  // matching the two-line form above it.
  EXPECT_EQ(speech, (std::vector<std::string>{"Доброе утро.", "Доброе.", "Чай будешь?", "Буду."}));
}

TEST(Names, SentencesKeepAbbreviations) {
  struct Case {
    const char* text;
    std::vector<std::string> sentences;
  };
  const std::vector<Case> cases = {
      {"Dr. Kim enters. She sits.", {"Dr. Kim enters.", "She sits."}},
      {"Mr. and Mrs. Smith wave. St. Mary's bells ring.", {"Mr. and Mrs. Smith wave.", "St. Mary's bells ring."}},
      {"He reads No. 5 aloud. Then stops.", {"He reads No. 5 aloud.", "Then stops."}},
      {"Tools, e.g. a hammer, lie around. J. R. Hartley waits.",
       {"Tools, e.g. a hammer, lie around.", "J. R. Hartley waits."}},
      {"He waits... then leaves. Gone!", {"He waits... then leaves.", "Gone!"}},
      {"Проф. Иванов входит. Т.е. почти бежит.", {"Проф. Иванов входит.", "Т.е. почти бежит."}},
      {"На ул. Ленина тихо. Идёт снег.", {"На ул. Ленина тихо.", "Идёт снег."}},
  };
  // Each period after a known abbreviation or single initial must not end the sentence, while an
  // ellipsis followed by more text stays inside one sentence.
  for (const auto& c : cases) EXPECT_EQ(text::sentences(c.text), c.sentences) << c.text;
}

TEST(Names, MultiByteTextSurvivesEveryStringOperation) {
  // Mixes 2-byte Cyrillic, Greek and accented Latin, 3-byte CJK, dash and ellipsis, 4-byte emoji
  // and guillemets, so any byte-level cut or case change is likely to split a character.
  const std::string mixed = "Ёжик 🦔 идёт — «Ωμέγα» 東京 café. Ёлка горит…";
  EXPECT_TRUE(validUtf8(text::upperFirst("ёжик")));
  // Ё is two bytes, so upper-casing only the first byte would corrupt it; the exact result is
  // pinned.
  EXPECT_EQ(text::upperFirst("ёжик"), "Ёжик");
  EXPECT_EQ(text::lowerFirst("Ёжик"), "ёжик");
  EXPECT_EQ(text::lowerFirst(""), "");
  // Every length from 1 to 39 must produce a valid result, so no cut lands inside a character.
  for (size_t n = 1; n < 40; ++n) EXPECT_TRUE(validUtf8(text::clip(mixed, n))) << n;
  for (const auto& s : {text::upper(mixed), text::lower(mixed), text::titleCase(mixed), text::capitalize(mixed),
                        text::transliterate(mixed), text::flatten(mixed), text::sentenceEnd(mixed)})
    EXPECT_TRUE(validUtf8(s)) << s;
  for (const auto& s : text::sentences(mixed)) EXPECT_TRUE(validUtf8(s)) << s;
  for (const auto& w : text::words(mixed)) EXPECT_TRUE(validUtf8(w)) << w;
  // a broken byte in the input is replaced, never passed on
  EXPECT_TRUE(validUtf8(text::upperFirst("\xD0")));
  // The stray 0xD0 sits inside the clipped region, so the clip must replace it, not copy it.
  EXPECT_TRUE(validUtf8(text::clip(std::string("абв\xD0 где ёжз ийк"), 5)));

  // an idea through the whole writer: every field valid, in both project languages
  auto engine = makeBuiltInEngine();
  // One Russian idea and one English idea with Cyrillic, CJK and emoji, each written in both
  // languages.
  for (const char* idea :
       {"Ёжик 🦔 ищет дом в лесу, но зима наступает быстрее. Ёлка "
        "горит.",
        "Éloïse, a 東京 courier, must deliver one last parcel before dawn — «срочно»."}) {
    for (const char* lang : {"ru", "en"}) {
      // 3600 seconds is more than the story's beats fill: the runtime note is written too
      for (double seconds : {300.0, 3600.0}) {
        auto r = engine->ideaToScript({idea, "Ёжик", lang, seconds});
        ASSERT_TRUE(r.ok());
        // Only the longer runtime is checked for a [[ note in the content.
        if (seconds > 300) EXPECT_NE(r.value().content.find("[["), std::string::npos);
        for (const auto* f : {&r.value().logline, &r.value().synopsis, &r.value().content, &r.value().title})
          EXPECT_TRUE(validUtf8(*f)) << lang << ": " << *f;
        // The generated screenplay is parsed again, so the writer's output must also survive the
        // scene splitter.
        auto scenes = engine->scriptToScenes({r.value().content, lang, std::nullopt});
        ASSERT_TRUE(scenes.ok());
        for (const auto& sc : scenes.value()) EXPECT_TRUE(validUtf8(sc.synopsis + sc.title + sc.mood));
      }
    }
  }
}

TEST(Names, AnIdeaInTheOtherLanguageIsQuotedNotSpliced) {
  auto engine = makeBuiltInEngine();
  const std::string en = "A retired ferry captain takes one last night crossing, but the storm will not wait.";
  // An English idea written as a Russian script.
  auto ru = engine->ideaToScript({en, "Паром", "ru", 300.0});
  ASSERT_TRUE(ru.ok());
  const auto& s = ru.value();
  // ownWords drops everything inside «…», “…” and [[…]], so any Latin letter left was written by
  // the engine itself.
  EXPECT_FALSE(hasLatin(ownWords(s.logline))) << s.logline;  // the English words appear only inside «…»
  // The whole idea appears verbatim, wrapped in guillemets.
  EXPECT_NE(s.logline.find("«" + en + "»"), std::string::npos) << s.logline;
  EXPECT_FALSE(hasLatin(ownWords(s.synopsis))) << s.synopsis;
  // the screenplay keeps the idea as a note of its own; its action and dialogue are Russian
  std::string body = s.content.substr(s.content.find("ИЗ ЗАТЕМНЕНИЯ"));
  EXPECT_FALSE(hasLatin(ownWords(body))) << body.substr(0, 600);
  // The idea is still in the body, inside markers that ownWords strips, as the line above
  // confirms.
  EXPECT_NE(body.find(en), std::string::npos);

  const std::string rus = "Старый паромщик совершает последний ночной рейс, но шторм не будет ждать.";
  auto enS = engine->ideaToScript({rus, "Ferry", "en", 300.0});
  ASSERT_TRUE(enS.ok());
  // The reverse direction: a Russian idea in an English script must leave no Cyrillic outside
  // quotes or notes.
  EXPECT_FALSE(qtest::hasCyrillic(ownWords(enS.value().logline))) << enS.value().logline;
  EXPECT_FALSE(qtest::hasCyrillic(ownWords(enS.value().content.substr(enS.value().content.find("FADE IN")))));

  // in its own language the idea is part of the logline, with a whole first letter
  const std::string ruIdea = "Ёжик ищет дом, но зима наступает быстрее.";
  auto same = engine->ideaToScript({ruIdea, "Ёжик", "ru", 300.0});
  ASSERT_TRUE(same.ok());
  EXPECT_TRUE(validUtf8(same.value().logline));
  // The idea's final period becomes a comma, so the logline continues the sentence, and the
  // leading Ё stays whole.
  EXPECT_NE(same.value().logline.find("Ёжик ищет дом, но зима наступает быстрее,"), std::string::npos)
      << same.value().logline;
  // An idea starting with a different word and an empty title; only encoding validity is checked.
  auto lower = engine->ideaToScript({"Когда-то Ёжик ищет дом, но зима близко.", "", "ru", 300.0});
  ASSERT_TRUE(lower.ok());
  EXPECT_TRUE(validUtf8(lower.value().logline));
}

TEST(Names, MultiByteScreenplayThroughThePipeline) {
  // Long multi-byte paragraphs put every clip and slice of the pipeline on a
  // character boundary test; the JSON writer throws on a broken sequence.
  std::string longRu, longMixed;
  // Forty repeats make the text long enough that the pipeline's clipping and slicing take effect.
  for (int i = 0; i < 40; ++i)
    longRu +=
        "Ёжик 🦔 несёт яблоко через мокрый лес, где шуршит листва. ";
  for (int i = 0; i < 30; ++i) longMixed += "Ωμέγα 東京 café — «ёлка» ✨ ";
  const std::string s =
      "ИНТ. КВАРТИРА. КУХНЯ. УТРО.\n\n"
      "СЕРГЕЙ (50 лет, в ватнике 🧥) стоит у окна. " +
      longRu +
      "\n\n"
      "СЕРГЕЙ:\n" +
      longMixed +
      "\n\n"
      "МАША: Ёлки-палки! " +
      longMixed +
      "\n\n"
      "НАТ. ДВОР, НОЧЬ\n\n" +
      longMixed + " Др. Ёлкин ждёт. Т.е. стоит.\n";
  auto engine = makeBuiltInEngine();
  for (const char* lang : {"ru", "en"}) {
    // Collects every scene, shot, prompt, translation, character and location for one dump, so any
    // invalid string anywhere is caught.
    nlohmann::json all = nlohmann::json::array();
    auto scenes = engine->scriptToScenes({s, lang, std::nullopt});
    ASSERT_TRUE(scenes.ok());
    ASSERT_EQ(scenes.value().size(), 2u);
    // The time of day comes from the Russian heading regardless of the requested output language.
    EXPECT_EQ(scenes.value()[0].time_of_day, "УТРО");
    for (const auto& sc : scenes.value()) {
      all.push_back(sc);
      auto shots = engine->sceneToStoryboard({sc.script_text, lang, sc});
      ASSERT_TRUE(shots.ok());
      for (const auto& sh : shots.value()) {
        all.push_back(sh);
        // Each shot is fed to prompt building and then translation, chaining the outputs as the
        // pipeline does.
        auto p = engine->shotPrompts({sh.storyboard_text, sh, sc});
        ASSERT_TRUE(p.ok());
        all.push_back(p.value());
        auto t = engine->translatePrompt({p.value().image_prompt, sh});
        ASSERT_TRUE(t.ok());
        all.push_back(t.value().final_prompt_ru);
      }
    }
    auto chars = engine->extractCharacters({s, lang});
    ASSERT_TRUE(chars.ok());
    for (const auto& c : chars.value()) all.push_back(c);
    auto locs = engine->extractLocations({s, lang});
    ASSERT_TRUE(locs.ok());
    for (const auto& l : locs.value()) all.push_back(l);
    std::string dumped;
    // nlohmann::json's dump throws a type_error on invalid UTF-8 under its default error handler,
    // so a broken string fails here.
    EXPECT_NO_THROW(dumped = all.dump()) << lang;
    EXPECT_TRUE(validUtf8(dumped));
  }
}
