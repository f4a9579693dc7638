// Screenplay text pasted from printed pages: page furniture is not content.
#include <gtest/gtest.h>

#include <algorithm>

#include "common.h"
#include "engine.h"
#include "parser.h"
#include "text.h"

using namespace quillary::engine;

namespace {

// A skeleton of a parse used to compare two renderings of the same script by structure and speech,
// ignoring layout.
struct Shape {
  std::vector<std::string> headings;  // location per scene ("" for a prologue)
  std::vector<std::string> cues;      // every cue in order
  std::vector<std::string> dialogue;  // every speech in order
};

// Walks every scene of the parse. A prologue adds an empty heading so it still takes a position,
// which makes the comparison fail if only one version has a prologue.
Shape shapeOf(const std::string& s) {
  ParsedScript ps = parseScreenplay(s);
  Shape out;
  for (const auto& sc : ps.scenes) {
    out.headings.push_back(sc.prologue ? "" : sc.heading.location);
    for (const auto& e : sc.elements) {
      if (e.kind == Kind::Cue) out.cues.push_back(e.name);
      if (e.kind == Kind::Dialogue) out.dialogue.push_back(e.text);
    }
  }
  return out;
}

// Gives the engine's view of the cast, upper-cased and sorted, so two inputs compare equal
// whatever the listing order or casing. EXPECT is used because ASSERT cannot appear in a function
// that returns a value; on failure an empty list is returned.
std::vector<std::string> speakers(const std::string& s) {
  auto chars = makeBuiltInEngine()->extractCharacters({s, "en"});
  EXPECT_TRUE(chars.ok());
  std::vector<std::string> names;
  if (chars.ok())
    for (const auto& c : chars.value()) names.push_back(text::upper(c.name));
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// The printed copy must parse to the same headings, cues and speeches as the Fountain source and
// give the same scene titles and times. Each scene's script_text must also appear verbatim in the
// printed text, so scenes are slices of the input rather than rebuilt text.
TEST(PrintedText, BreaksDownLikeItsFountainOriginal) {
  const std::string fountain = qtest::readFile(qtest::fixtures() / "the_library_freak-out.fountain");
  const std::string printed = qtest::readFile(qtest::fixtures() / "the_library_freak-out.printed.txt");
  ASSERT_FALSE(printed.empty());
  Shape a = shapeOf(fountain), b = shapeOf(printed);
  EXPECT_EQ(b.headings, a.headings);
  EXPECT_EQ(b.cues, a.cues);
  EXPECT_EQ(b.dialogue, a.dialogue);  // a speech split by (MORE)/(CONT'D) reads as one
  EXPECT_EQ(speakers(printed), speakers(fountain));

  auto engine = makeBuiltInEngine();
  auto fs = engine->scriptToScenes({fountain, "en", std::nullopt});
  auto ps = engine->scriptToScenes({printed, "en", std::nullopt});
  ASSERT_TRUE(fs.ok());
  ASSERT_TRUE(ps.ok());
  ASSERT_EQ(ps.value().size(), fs.value().size());
  for (size_t k = 0; k < ps.value().size(); ++k) {
    EXPECT_EQ(ps.value()[k].title, fs.value()[k].title);
    EXPECT_EQ(ps.value()[k].time_of_day, fs.value()[k].time_of_day);
    EXPECT_NE(printed.find(ps.value()[k].script_text), std::string::npos);
  }
  ParsedScript title = parseScreenplay(printed);
  ASSERT_FALSE(title.title_page.empty());
  // The title page is read from the printed text as well, with the title pair first.
  EXPECT_EQ(title.title_page.front(), (std::pair<std::string, std::string>{"title", "THE LIBRARY FREAK-OUT"}));
}

// Each case is a small script with its expected headings, cues and speeches. Anything missing from
// these lists, such as page numbers, CONTINUED lines and transitions, must have been dropped or
// merged into a neighbouring element.
TEST(PrintedText, PageFurnitureAndLayout) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> headings;
    std::vector<std::string> cues;
    std::vector<std::string> dialogue;
  };
  const std::vector<Case> cases = {
      {"page numbers in their printed forms",
       "INT. HOUSE - DAY\n\nAnna waits.\n\n12.\n\nShe sits.\n\nPage 3 of 90\n\nANNA\nHello.\n\n- 4 -\n\nStr. 5\n",
       {"HOUSE"},
       {"ANNA"},
       {"Hello."}},
      {"a number spoken under a cue stays, and so does a year",
       "INT. HOUSE - DAY\n\nBOB\n12.\n\n1973.\n\nAnna nods.\n",
       {"HOUSE"},
       {"BOB"},
       {"12."}},
      {"CONTINUED lines in every form",
       "INT. HOUSE - DAY\n\nAnna waits.\n\n(CONTINUED)\n\n12 CONTINUED: 12\n\nCONTINUED: "
       "(2)\n\nANNA\nHello.\n\nПРОДОЛЖЕНИЕ:\n",
       {"HOUSE"},
       {"ANNA"},
       {"Hello."}},
      {"scene numbers on both sides",
       "12 INT. HOUSE - DAY 12\n\nAnna waits.\n\n12A. EXT. GARDEN - NIGHT 12A.\n\nRain.\n\nINT. FLAT 4 - DAY "
       "13\n\nDust.\n",
       {"HOUSE", "GARDEN", "FLAT 4"},
       {},
       {}},
      {"(MORE) and the repeated cue join one speech",
       "INT. HOUSE - DAY\n\nANNA\nI was going to say\n(MORE)\n\n2.\n\nANNA (CONT'D)\nsomething else.\n\nBOB\nWhat?\n",
       {"HOUSE"},
       {"ANNA", "BOB"},
       {"I was going to say something else.", "What?"}},
      {"Russian (ДАЛЬШЕ) and (ПРОД.)",
       "ИНТ. КУХНЯ - УТРО\n\nМАША\nЯ хотела сказать\n(ДАЛЬШЕ)\n\n- 2 -\n\nМАША (ПРОД.)\nсовсем другое.\n",
       {"КУХНЯ"},
       {"МАША"},
       {"Я хотела сказать совсем другое."}},
      {"a new speaker after (MORE) is a new speech",
       "INT. HOUSE - DAY\n\nANNA\nWait\n(MORE)\n\nBOB (CONT'D)\nNo.\n",
       {"HOUSE"},
       {"ANNA", "BOB"},
       {"Wait", "No."}},
      {"a note and FADE IN: before the first heading make no scene",
       "Note: cast young actors.\n\nFADE IN:\n\nINT. HOUSE - DAY\n\nDust.\n",
       {"HOUSE"},
       {},
       {}},
      {"a bold note before the first heading makes no scene",
       "**A note to the reader,\nover two lines.**\n\nINT. HOUSE - DAY\n\nDust.\n",
       {"HOUSE"},
       {},
       {}},
      {"indentation without blank lines",
       "      INT. HOUSE - DAY\n"
       "      Anna sits by the window and waits for news.\n"
       "                            ANNA\n"
       "                (quietly)\n"
       "                Is he late?\n"
       "                            BOB\n"
       "                Always.\n"
       "      She laughs and turns away from him.\n"
       "                            ANNA\n"
       "                Then we wait.\n"
       "      He sits down at the table beside her.\n"
       "                                                    CUT TO:\n"
       "      EXT. GARDEN - NIGHT\n"
       "      Rain falls on the roses and the path.\n",
       {"HOUSE", "GARDEN"},
       {"ANNA", "BOB", "ANNA"},
       {"Is he late?", "Always.", "Then we wait."}},
  };
  // The case name is streamed so a failure names the layout that broke.
  for (const auto& c : cases) {
    Shape s = shapeOf(c.text);
    EXPECT_EQ(s.headings, c.headings) << c.name;
    EXPECT_EQ(s.cues, c.cues) << c.name;
    EXPECT_EQ(s.dialogue, c.dialogue) << c.name;
  }
  // a lone year is a caption, not a page number
  ParsedScript year = parseScreenplay("INT. HOUSE - DAY\n\n1973.\n\nAnna nods.\n\n14.\n");
  std::vector<std::string> action;
  for (const auto& e : year.scenes.at(0).elements)
    if (e.kind == Kind::Action) action.push_back(e.text);
  EXPECT_EQ(action, (std::vector<std::string>{"1973.", "Anna nods."}));
}

// A title block is followed by pages that each start with a running header and a page number. The
// header lines must vanish, the three action paragraphs must stay, and the opening block must
// become title and author without forming a prologue scene.
TEST(PrintedText, HeadersFootersAndTitlePage) {
  std::string s =
      "\n\n                    NIGHT SHIFT\n\n                        by\n\n                   Dana Roe\n\n\n\n\n"
      "      NIGHT SHIFT - Pink Revision\n                                                          2.\n\n"
      "      INT. DINER - NIGHT\n\n      Dana wipes the counter.\n\n"
      "      NIGHT SHIFT - Pink Revision\n                                                          3.\n\n"
      "      The door opens.\n\n"
      "      NIGHT SHIFT - Pink Revision\n                                                          4.\n\n"
      "      A man comes in.\n";
  ParsedScript ps = parseScreenplay(s);
  ASSERT_EQ(ps.scenes.size(), 1u);
  EXPECT_FALSE(ps.scenes[0].prologue);
  std::vector<std::string> action;
  for (const auto& e : ps.scenes[0].elements)
    if (e.kind == Kind::Action) action.push_back(e.text);
  EXPECT_EQ(action, (std::vector<std::string>{"Dana wipes the counter.", "The door opens.", "A man comes in."}));
  EXPECT_EQ(ps.title_page,
            (std::vector<std::pair<std::string, std::string>>{{"title", "NIGHT SHIFT"}, {"author", "Dana Roe"}}));
}
