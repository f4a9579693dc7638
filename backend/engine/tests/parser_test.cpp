/*
 * Runs whole screenplays through the built-in engine and checks scene, speaker and location counts
 * against hand-counted tables, then pins heading forms, Fountain markup and prologue handling one
 * case at a time. Each table row is an Expect, and checkScript is the single place that turns a
 * row into assertions: scenes from scriptToScenes, sorted upper-cased names from
 * extractCharacters, and distinct names from extractLocations. Rows in kScripts are checked
 * against the shared directory, which may be absent and then skips, and against optional fixture
 * copies. Rows in kOwn must exist as fixtures, so a missing file fails instead of passing
 * silently.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "common.h"
#include "engine.h"
#include "parser.h"
#include "text.h"

using namespace quillary::engine;

namespace {

// One hand-counted expectation per screenplay file.
struct Expect {
  const char* file;
  // Count of scene headings. checkScript expects this many scenes, plus one when prologue is set.
  size_t headings;
  bool prologue;                      // text before the first heading holds action or dialogue
  // Must be sorted and upper-case, since checkScript compares it to sorted, upper-cased names.
  std::vector<std::string> speakers;  // the bible: speakers, and the silent introduced in capitals or named animals
  // Exact number of locations returned; checkScript also requires them to differ after
  // upper-casing.
  size_t locations;
};

// Figures from the shared material's README (headings, speakers), counted by hand for prologues and locations.
const std::vector<Expect> kScripts = {
    // ".SNIPER SCOPE POV" is a shot inside Brick's pool scene, not a scene or a place of its own
    {"brick_and_steel.fountain", 7, false, {"BRICK", "COGNITO", "DAN", "HANDSOME MAN", "JACK", "MINION", "STEEL"}, 7},
    {"my_living_memory.fountain",
     9,
     false,
     {"BETTY", "BURTON", "CONDUCTOR", "HARRY", "JOE", "KATE", "MATTHEW", "MESSAGE MACHINE"},
     7},
    {"printing_trouble.fountain", 29, false, {"DONNA", "INTERCOM", "MIKE", "MINA", "PRINTER"}, 7},
    {"the_library_freak-out.fountain",
     3,
     false,
     {"CHALF", "CHARYA", "NAR", "PATRON FIVE", "PATRON ONE", "PATRON TWO", "PATRONS THREE AND FOUR", "THRAIN", "YOR"},
     1},
    {"ru_prostokvashino.txt",
     2,
     false,
     {"ДЯДЯ ФЁДОР", "МАТРОСКИН", "МУРКА", "ШАРИК"},
     2},  // Мурка the cow never speaks
    {"ru_cyrillic_lorem.fountain", 2, false, {"МАША"}, 2},
};

void checkScript(const std::string& content, const Expect& x) {
  auto engine = makeBuiltInEngine();
  // The empty language asks for no particular output language; only structure is checked.
  auto scenes = engine->scriptToScenes({content, "", std::nullopt});
  ASSERT_TRUE(scenes.ok()) << x.file;
  EXPECT_EQ(scenes.value().size(), x.headings + (x.prologue ? 1 : 0)) << x.file;
  for (const auto& s : scenes.value()) {
    // every scene text is an exact slice of the screenplay, so edits can find it
    EXPECT_NE(content.find(s.script_text), std::string::npos) << x.file << " scene " << s.scene_number;
    EXPECT_FALSE(s.script_text.empty());
  }
  auto chars = engine->extractCharacters({content, ""});
  ASSERT_TRUE(chars.ok());
  std::vector<std::string> names;
  for (const auto& c : chars.value()) names.push_back(text::upper(c.name));
  std::sort(names.begin(), names.end());
  // Exact equality, so an extra character from a variant spelling fails as surely as a missing
  // one.
  EXPECT_EQ(names, x.speakers) << x.file;
  auto locs = engine->extractLocations({content, ""});
  ASSERT_TRUE(locs.ok());
  std::set<std::string> distinct;
  for (const auto& l : locs.value()) distinct.insert(text::upper(l.name));
  EXPECT_EQ(locs.value().size(), x.locations) << x.file;
  // A set smaller than the list means two locations differ only in case, which means a merge was
  // missed.
  EXPECT_EQ(distinct.size(), locs.value().size()) << x.file;
}

}  // namespace

TEST(SharedScreenplays, ScenesCharactersAndLocations) {
  auto dir = qtest::sharedData() / "screenplays";
  // The shared directory is optional, so its absence skips the test instead of failing it.
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "shared screenplays not present at " << dir;
  for (const auto& x : kScripts) checkScript(qtest::readFile(dir / x.file), x);
}

// Written for these tests, counted by hand (see fixtures/README.md): every heading
// form and cue variant the engine has to file under one place or one person.
const std::vector<Expect> kOwn = {
    {"en_night_ferry.fountain",
     24,
     false,
     {"AMOS", "DOCKHAND", "ELSIE", "FATHER", "GIRL", "HARBOURMASTER", "PASSENGER #1", "PASSENGER #2", "RADIO", "TOMAS",
      "YOUNG ELSIE"},
     11},
    {"ru_parom.fountain", 7, false, {"ВОДИТЕЛЬ", "МАША", "МОЛОДОЙ СЕРГЕЙ", "ОХРАННИК №1", "ОХРАННИК №2", "СЕРГЕЙ"}, 4},
    {"ru_dacha.fountain", 4, false, {"ВЕРА", "ПАВЕЛ"}, 3},
};

// Fixture copies of the shared scripts are checked only when present; the kOwn files are required
// and fail the test if missing.
TEST(FixtureScreenplays, FreeCopiesParseTheSame) {
  for (const auto& x : kScripts) {
    auto p = qtest::fixtures() / x.file;
    if (std::filesystem::exists(p)) checkScript(qtest::readFile(p), x);
  }
  for (const auto& x : kOwn) {
    auto p = qtest::fixtures() / x.file;
    ASSERT_TRUE(std::filesystem::exists(p)) << p;
    checkScript(qtest::readFile(p), x);
  }
}

TEST(FixtureScreenplays, PlacesAndTimesOfTheFerry) {
  auto engine = makeBuiltInEngine();
  const std::string s = qtest::readFile(qtest::fixtures() / "en_night_ferry.fountain");
  auto locs = engine->extractLocations({s, "en"});
  ASSERT_TRUE(locs.ok());
  std::vector<std::string> names;
  for (const auto& l : locs.value()) names.push_back(l.name);
  std::sort(names.begin(), names.end());
  // Names are compared as returned, so this also pins their title case and the " - " join of
  // sub-locations.
  EXPECT_EQ(names, (std::vector<std::string>{"Ferry - Deck", "Ferry - Engine Room", "Ferry - Passenger Cabin",
                                             "Ferry - Wheelhouse", "Harbour", "Harbour Office", "Island Cafe",
                                             "Island Pier", "Lighthouse", "Lighthouse - Lamp Room", "Open Sea"}));
  auto scenes = engine->scriptToScenes({s, "en", std::nullopt});
  ASSERT_TRUE(scenes.ok());
  std::vector<std::string> times;
  for (const auto& sc : scenes.value()) times.push_back(sc.time_of_day);
  // Twenty-four times for the twenty-four headings in kOwn; the file has no prologue, so scenes
  // and headings line up one to one.
  EXPECT_EQ(times, (std::vector<std::string>{"PRE-DAWN", "PRE-DAWN", "DAY",     "DAY",     "DAY",   "DAY TO NIGHT",
                                             "NIGHT",    "NIGHT",    "NIGHT",   "NIGHT",   "NIGHT", "NIGHT",
                                             "NIGHT",    "NIGHT",    "DAY",     "NIGHT",   "NIGHT", "NIGHT",
                                             "DAWN",     "MORNING",  "MORNING", "MORNING", "DAY",   "DAY"}));
  const std::string ru = qtest::readFile(qtest::fixtures() / "ru_parom.fountain");
  auto rs = engine->scriptToScenes({ru, "ru", std::nullopt});
  ASSERT_TRUE(rs.ok());
  times.clear();
  for (const auto& sc : rs.value()) times.push_back(sc.time_of_day);
  // Seven times for the seven headings of the Russian fixture.
  EXPECT_EQ(times, (std::vector<std::string>{"УТРО", "УТРО", "ДЕНЬ", "ДЕНЬ", "ВЕЧЕР", "НОЧЬ", "НОЧЬ"}));
}

TEST(Parser, HeadingForms) {
  struct Case {
    const char* line;
    bool ok;
    const char* ie;
    const char* loc;
    const char* tod;
    const char* num;
  };
  // Covers lower case, double-dash and en-dash separators, the I/E, EST, ИНТ and НАТ prefixes
  // mapped to INT, EXT or INT/EXT, a leading "12." or trailing "#12#" scene number, and a forced
  // heading starting with a dot, which has no prefix.
  const Case cases[] = {
      {"INT. KITCHEN - NIGHT", true, "INT", "KITCHEN", "NIGHT", ""},
      {"int. kitchen - day", true, "INT", "KITCHEN", "DAY", ""},
      {"EXT. LIBRARY--DAY", true, "EXT", "LIBRARY", "DAY", ""},
      {"INT./EXT. CAR - MOVING", true, "INT/EXT", "CAR", "", ""},  // a shot note, not part of the place
      {"I/E TRUCK - DUSK", true, "INT/EXT", "TRUCK", "DUSK", ""},
      {"EST. CITY SKYLINE - NIGHT", true, "EXT", "CITY SKYLINE", "NIGHT", ""},
      {"INT. HOUSE - KITCHEN - CONTINUOUS", true, "INT", "HOUSE - KITCHEN", "CONTINUOUS", ""},
      {"EXT. OLD TRAIN STATION", true, "EXT", "OLD TRAIN STATION", "", ""},
      {".SNIPER SCOPE POV", true, "", "SNIPER SCOPE POV", "", ""},
      {"12. INT. OFFICE - DAY", true, "INT", "OFFICE", "DAY", "12"},
      {"ИНТ. КУХНЯ В ПРОСТОКВАШИНО - УТРО", true, "INT", "КУХНЯ В ПРОСТОКВАШИНО", "УТРО", ""},
      {"НАТ. ДВОР – ДЕНЬ #12#", true, "EXT", "ДВОР", "ДЕНЬ", "12"},
      {"ИНТ./НАТ. ВЕРАНДА - ВЕЧЕР", true, "INT/EXT", "ВЕРАНДА", "ВЕЧЕР", ""},
      {"INTERCOM", false, "", "", "", ""},
      {"EXTRA PEOPLE WAIT", false, "", "", "", ""},
      {"...go home...", false, "", "", "", ""},
      {"Интересно, что дальше", false, "", "", "", ""},
  };
  for (const auto& c : cases) {
    Heading h;
    // ASSERT_EQ because a wrong verdict makes the field checks meaningless; rejected lines skip
    // them.
    ASSERT_EQ(parseHeadingLine(c.line, h), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(h.int_ext, c.ie) << c.line;
    EXPECT_EQ(h.location, c.loc) << c.line;
    EXPECT_EQ(h.time_of_day, c.tod) << c.line;
    EXPECT_EQ(h.number, c.num) << c.line;
  }
}

TEST(Parser, FountainFeaturesWithCrlfAndTabs) {
  const std::string s =
      "Title: Test\r\nAuthor: Someone\r\n\r\n"
      "FADE IN:\r\n\r\n"
      "/* INT. CUT SCENE - DAY\r\n\r\nGONE\r\nNever said. */\r\n\r\n"
      "INT. FLAT - NIGHT\r\n\r\n"
      "ANNA (30s), in a red coat, paces. [[a note]]\r\n\r\n"
      "\t\t\tANNA (V.O.)\r\n\t\t(quietly)\r\n\tWhere is he?\r\n\r\n"
      "BORIS\r\nHere.\r\n\r\n"
      "ANNA ^\r\nFinally.\r\n\r\n"
      "===\r\n\r\n"
      "> THE END <\r\n\r\n"
      "@McCLANE\r\nYippee.\r\n\r\n"
      "ANNA (CONT'D)\r\n~La la la\r\n\r\n"
      "> SMASH CUT TO:\r\n";
  ParsedScript ps = parseScreenplay(s);
  ASSERT_EQ(ps.scenes.size(), 1u);
  EXPECT_EQ(ps.title_page.size(), 2u);
  std::vector<std::string> cues;
  int centered = 0, transitions = 0, parens = 0, pageBreaks = 0;
  bool dual = false;
  for (const auto& e : ps.scenes[0].elements) {
    if (e.kind == Kind::Cue) {
      cues.push_back(e.name);
      dual |= e.dual;
    }
    centered += e.kind == Kind::Centered;
    transitions += e.kind == Kind::Transition;
    parens += e.kind == Kind::Parenthetical;
    pageBreaks += e.kind == Kind::PageBreak;
  }
  // The ANNA (V.O.), ANNA ^ and ANNA (CONT'D) cues all reduce to ANNA, and @McCLANE keeps its
  // mixed case.
  EXPECT_EQ(cues, (std::vector<std::string>{"ANNA", "BORIS", "ANNA", "McCLANE", "ANNA"}));
  EXPECT_TRUE(dual);
  EXPECT_EQ(centered, 1);
  // Only "> SMASH CUT TO:" counts as a transition; "> THE END <" is the centered line.
  EXPECT_EQ(transitions, 1);
  EXPECT_EQ(parens, 1);
  EXPECT_EQ(pageBreaks, 1);
  auto chars = makeBuiltInEngine()->extractCharacters({s, "en"});
  ASSERT_TRUE(chars.ok());
  ASSERT_EQ(chars.value().size(), 3u);  // the boneyard's GONE never speaks
  EXPECT_EQ(chars.value()[0].name, "Anna");
  // Age and wardrobe come from the action line that introduces ANNA, the parenthesised "30s" and
  // the clause after it.
  EXPECT_EQ(chars.value()[0].appearance.approximate_age, "30s");
  EXPECT_EQ(chars.value()[0].wardrobe.wardrobe, "in a red coat");
}

TEST(Parser, PrologueRules) {
  auto engine = makeBuiltInEngine();
  struct Case {
    const char* text;
    size_t scenes;
    const char* firstTitle;
  };
  const Case cases[] = {
      {"Title: X\n\nFADE IN:\n\n[[note]]\n\nINT. ROOM - DAY\n\nA chair.", 1, "INT. ROOM - DAY"},
      {"A storm rolls in.\n\nINT. ROOM - DAY\n\nA chair.", 2, "PROLOGUE"},
      {"JOHN\nHello?\n\nEXT. FIELD - DAY\n\nGrass.", 2, "PROLOGUE"},
      {"Just some text with no headings.\n\nMARY\nAnd a line.", 1, "SCENE 1"},
  };
  for (const auto& c : cases) {
    auto r = engine->scriptToScenes({c.text, "en", std::nullopt});
    ASSERT_TRUE(r.ok()) << c.text;
    ASSERT_EQ(r.value().size(), c.scenes) << c.text;
    EXPECT_EQ(r.value()[0].title, c.firstTitle);
    // The slice rule holds for prologue and headingless scenes too.
    for (const auto& s : r.value()) EXPECT_NE(std::string(c.text).find(s.script_text), std::string::npos);
  }
  // Input with nothing but spaces and newlines is an error, not an empty scene list.
  auto empty = engine->scriptToScenes({"  \n\n ", "en", std::nullopt});
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().code, "EMPTY_INPUT");
}
