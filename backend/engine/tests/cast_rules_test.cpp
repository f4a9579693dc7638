// The cast is people: passages written the way professional screenplays are,
// each with the people it must find and the capitals it must leave out; the
// shots put only people in frame and lay voices over the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "common.h"
#include "engine.h"

using namespace quillary::engine;

namespace {

// Runs extraction on a fresh built-in engine and keeps only the names. Tests can then compare the
// whole cast as a set, whatever the order. A failed run records a test failure and yields an empty
// set.
std::set<std::string> castOf(const std::string& screenplay) {
  auto r = makeBuiltInEngine()->extractCharacters({screenplay, "en"});
  EXPECT_TRUE(r.ok());
  std::set<std::string> names;
  if (r.ok())
    for (const auto& c : r.value()) names.insert(c.name);
  return names;
}

// The returned pointer points into list, so it is valid only while that vector lives. nullptr
// means the name is absent, which tests assert directly.
const Character* find(const std::vector<Character>& list, const std::string& name) {
  auto it = std::find_if(list.begin(), list.end(), [&](const Character& c) { return c.name == name; });
  return it == list.end() ? nullptr : &*it;
}

}  // namespace

// Every passage gets the same scene heading before it and a JOE cue after it. That makes Joe part
// of each expected cast, and any other name must come from the action's capitals. Names come back
// in title case without the age: "MARGARET HALE (60s)" becomes "Margaret Hale".
TEST(CastRules, PeopleOnlyFromCapitals) {
  struct Case {
    const char* rule;
    const char* action;
    std::set<std::string> people;  // the whole cast the passage gives (JOE speaks in each)
  };
  const Case cases[] = {
      {"direction", "PULL BACK to reveal the empty street. HOLD ON the door. Joe waits.", {"Joe"}},
      {"direction mid-sentence", "We STAY BEHIND as Joe walks off. VERY CLOSE on the lock.", {"Joe"}},
      {"sound", "Joe SCREAMS OUT. The phone RINGS. BANG! A door SLAMS.", {"Joe"}},
      {"action in a run", "A CLOWN YANKS OFF his wig. Joe laughs.", {"Joe", "Clown"}},
      {"prop and sign", "A FOR SALE sign. TWO OVERSIZED HANDS painted on a board. A SPINNING PINWHEEL.", {"Joe"}},
      {"vehicle", "Joe climbs out of HIS CAR. A PICKUP TRUCK idles.", {"Joe"}},
      {"crowd", "VARIOUS TOWNFOLK mill about. THE CROWD cheers for Joe.", {"Joe"}},
      {"age", "MARGARET HALE (60s) waters the roses.", {"Joe", "Margaret Hale"}},
      {"person noun", "A TRAPEZE ARTIST chalks her hands.", {"Joe", "Trapeze Artist"}},
      {"pronoun back", "OKAFOR checks the chart. She frowns.", {"Joe", "Okafor"}},
      {"title of a card", "TITLE OVER: \"Harlan County, 1977\"", {"Joe"}},
  };
  for (const auto& c : cases) {
    // The blank lines keep the action paragraph apart from the cue, so "JOE" followed by "Well."
    // reads as a dialogue block and not as more action.
    std::string screenplay = std::string("INT. ROOM - DAY\n\n") + c.action + "\n\nJOE\nWell.\n";
    EXPECT_EQ(castOf(screenplay), c.people) << c.rule << ": " << c.action;
  }
}

// The joined cue "ADULT THOMAS AND ELAINE" must not become a character of its own. Each person's
// age comes from the parentheses at their introduction: 28, 8 and 40s.
TEST(CastRules, JoinedCueIsTwoSpeakersAndAgesAreLinked) {
  const std::string screenplay =
      "INT. CHURCH - DAY\n\nADULT THOMAS (28), in a grey tuxedo, waits. ELAINE (27), the bride, walks up the aisle. "
      "She smiles.\n\nADULT THOMAS AND ELAINE\n(together)\nI do.\n\n"
      "EXT. FAIR - DAY (1977)\n\nYOUNG THOMAS (8) runs ahead. He waves.\n\nYOUNG THOMAS\nDad!\n\n"
      "INT. KITCHEN - DAY\n\nTHOMAS (40s) sits.\n\nTHOMAS\nMom?\n";
  auto r = makeBuiltInEngine()->extractCharacters({screenplay, "en"});
  ASSERT_TRUE(r.ok());
  const auto& bible = r.value();
  EXPECT_EQ(find(bible, "Adult Thomas And Elaine"), nullptr);
  const Character* elaine = find(bible, "Elaine");
  ASSERT_NE(elaine, nullptr);
  EXPECT_EQ(elaine->appearance.gender, "Female");  // "the bride", "She"
  struct Age {
    const char* name;
    const char* age;
  };
  // Ages are compared as the literal strings from the parentheses, so "40s" keeps its suffix.
  for (const Age& a : {Age{"Adult Thomas", "28"}, Age{"Young Thomas", "8"}, Age{"Thomas", "40s"}}) {
    const Character* c = find(bible, a.name);
    ASSERT_NE(c, nullptr) << a.name;
    EXPECT_EQ(c->appearance.approximate_age, a.age) << a.name;
    EXPECT_EQ(c->appearance.gender, "Male") << a.name;  // the younger forms share Thomas's gender
  }
  // Only the prefixed form carries the note linking it to the base name. The bare "Thomas" is the
  // base and must not describe itself as another age.
  EXPECT_NE(find(bible, "Young Thomas")->description.find("The same person as Thomas at another age."),
            std::string::npos);
  EXPECT_EQ(find(bible, "Thomas")->description.find("at another age"), std::string::npos);
  // the joined line is spoken by both, in one two-shot
  auto shots =
      makeBuiltInEngine()->sceneToStoryboard({screenplay.substr(0, screenplay.find("EXT. FAIR")), "en", std::nullopt});
  // The storyboard is given only the church scene, cut at "EXT. FAIR", so the two-shot check sees
  // just the wedding.
  ASSERT_TRUE(shots.ok());
  // both is OR-ed over every shot, so one shot is enough. That shot must hold the line and show
  // exactly Adult Thomas and Elaine, compared as sets so order does not matter.
  bool both = false;
  for (const auto& s : shots.value())
    both |= s.dialogue.find("I do.") != std::string::npos &&
            std::set<std::string>(s.characters_visible.begin(), s.characters_visible.end()) ==
                std::set<std::string>{"Adult Thomas", "Elaine"};
  EXPECT_TRUE(both);
}

// The scene mixes a parenthetical, an off-screen voice and a closing transition. Every shot is
// checked against all of them, not just the one that matches.
TEST(CastRules, ShotsKeepVoicesOverThePictureAndAnglesApart) {
  const std::string scene =
      "INT. HOSPITAL ROOM - NIGHT\n\nWalter lies propped on pillows. Thomas sits beside him.\n\n"
      "WALTER\n(hoarse)\nSell the truck.\n\nTHOMAS\nDad.\n\nWALTER\nYour mother won't. You will.\n\n"
      "ELAINE (V.O.)\nHe never sold it.\n\nFADE OUT.\n";
  auto r = makeBuiltInEngine()->sceneToStoryboard({scene, "en", std::nullopt});
  ASSERT_TRUE(r.ok());
  bool voiceLaid = false;
  for (const auto& s : r.value()) {
    EXPECT_EQ(s.dialogue.find("V.O."), std::string::npos) << "a voice-over line is no line to lip-sync";
    // The camera angle and the shot size must never come out as the same text in one shot.
    EXPECT_NE(s.camera_angle, s.shot_size) << s.action;
    EXPECT_EQ(s.action.find("FADE"), std::string::npos) << "a transition is no shot";
    EXPECT_NE(s.emotion, "hoarse") << "a parenthetical is a delivery note";
    for (const auto& n : s.characters_visible) EXPECT_NE(n, "Elaine") << "a voice is not in frame";
    // The voice-over line must still reach some shot, through its audio notes instead of its
    // dialogue.
    voiceLaid |= s.audio_notes.find("He never sold it.") != std::string::npos;
  }
  EXPECT_TRUE(voiceLaid);
}

// The leading dot of ".BACKSTAGE" forces a heading, as Fountain does. Even so, none of the
// headings inside the tent may split the scene or add a location: exactly two scenes and two
// places come back.
TEST(CastRules, SecondaryHeadingsAreBeatsOfTheScene) {
  const std::string screenplay =
      "INT. CIRCUS TENT - NIGHT\n\nCanvas glowing red and gold.\n\nUP ON THE CATWALK\n\n"
      "A TRAPEZE ARTIST waits on the platform.\n\nUNDER THE BLEACHERS\n\nTOMMY (8) crawls among the shells.\n\n"
      ".BACKSTAGE\n\nA CLOWN lights a cigarette.\n\nCLOWN\nDon't tell the boss.\n\nANGLE ON TOMMY\n\n"
      "He grins.\n\nBACK TO SCENE\n\nThe crowd gasps.\n\nEXT. FAIRGROUND - NIGHT\n\nRain.\n";
  auto scenes = makeBuiltInEngine()->scriptToScenes({screenplay, "en", std::nullopt});
  ASSERT_TRUE(scenes.ok());
  ASSERT_EQ(scenes.value().size(), 2u);
  auto places = makeBuiltInEngine()->extractLocations({screenplay, "en"});
  ASSERT_TRUE(places.ok());
  EXPECT_EQ(places.value().size(), 2u);
  // The stored first scene is passed along with its text, so the storyboard sees the scene as
  // scriptToScenes returned it.
  auto shots = makeBuiltInEngine()->sceneToStoryboard({scenes.value()[0].script_text, "en", scenes.value()[0]});
  ASSERT_TRUE(shots.ok());
  bool underBleachers = false;
  for (const auto& s : shots.value()) {
    // rfind at position 0 is a starts-with test. Some shot's action must begin with the heading
    // recast in sentence case.
    underBleachers |= s.action.rfind("Under the bleachers", 0) == 0;
    // A heading must never stand alone, in capitals, as the whole action of a shot.
    EXPECT_NE(s.action, "UP ON THE CATWALK");
  }
  EXPECT_TRUE(underBleachers);
}

// The same screenplay is stored in four renderings. Each must give nine scenes and the same
// thirteen people, and the later ones must match the first's scene titles and location names.
TEST(CastRules, EveryTextFormGivesTheSameBreakdown) {
  struct Form {
    const char* file;
    const char* what;
  };
  const Form forms[] = {
      {"en_pinwheel.fountain", "Fountain"},
      {"en_pinwheel.converted.fountain", "Fountain converted from a document, secondary headings forced"},
      {"en_pinwheel.printed.txt",
       "text extracted from a PDF: columns, scene and page numbers, (MORE)/(CONT'D), "
       "headings broken over two lines"},
      {"en_pinwheel.plain.txt", "plain text without markup"},
  };
  const std::set<std::string> people = {"Thomas",     "Young Thomas", "Adult Thomas",   "Ruth",  "Young Ruth",
                                        "Walter",     "Barker",       "Trapeze Artist", "Clown", "Nurse",
                                        "Dr. Okafor", "Danny",        "Elaine"};
  auto engine = makeBuiltInEngine();
  std::vector<std::string> firstTitles;
  std::set<std::string> firstPlaces;
  for (const Form& f : forms) {
    std::string content = qtest::readFile(qtest::fixtures() / f.file);
    auto scenes = engine->scriptToScenes({content, "en", std::nullopt});
    ASSERT_TRUE(scenes.ok()) << f.what;
    std::vector<std::string> titles;
    for (const auto& s : scenes.value()) titles.push_back(s.title);
    // The count is checked for every form, because the first form is also the one the others are
    // held to.
    EXPECT_EQ(titles.size(), 9u) << f.what;
    EXPECT_EQ(castOf(content), people) << f.what;
    auto places = engine->extractLocations({content, "en"});
    ASSERT_TRUE(places.ok());
    std::set<std::string> names;
    for (const auto& l : places.value()) names.insert(l.name);
    // The first form only sets the reference. Titles are compared as an ordered vector, so scene
    // order must match too, while places are compared as a set.
    if (firstTitles.empty()) {
      firstTitles = titles;
      firstPlaces = names;
      continue;
    }
    EXPECT_EQ(titles, firstTitles) << f.what;
    EXPECT_EQ(names, firstPlaces) << f.what;
  }
}
