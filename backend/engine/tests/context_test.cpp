// A scene storyboarded and prompted with its whole screenplay and the project's
// character bible: what other scenes say about its people and its time of day.
#include <gtest/gtest.h>

#include <set>

#include "common.h"
#include "engine.h"

using namespace quillary::engine;

namespace {

const std::string kDinerText =
    "INT. DINER - NIGHT\n\n"
    "A greasy diner. BRICK BRADDOCK (50s), a retired detective in a leather jacket, drinks coffee.\n\n"
    "MAYA (30s), a waitress, refills his cup.\n\n"
    "BRICK\nThanks.\n\n"
    "EXT. PARKING LOT - LATER\n\n"
    "Rain on the asphalt. Brick walks to his car.\n\n"
    "INT. CAR - CONTINUOUS\n\n"
    "Braddock sits behind the wheel, motionless.\n\n"
    "Maya knocks on the window. She holds out his hat.\n\n"
    "MAYA\nYou forgot this.\n";

const auto kDiner = std::make_shared<const std::string>(kDinerText);

Scene thirdScene() {
  Scene row;  // as a client may have stored it: no time of day of its own
  row.scene_number = 3;
  row.title = "INT. CAR - CONTINUOUS";
  row.script_text = kDinerText.substr(kDinerText.find("INT. CAR"));
  return row;
}

const Shot* shotWith(const std::vector<Shot>& shots, const std::string& words) {
  for (const auto& s : shots)
    if (s.action.find(words) != std::string::npos) return &s;
  ADD_FAILURE() << "no shot shows " << words;
  return nullptr;
}

std::set<std::string> who(const Shot* s) {
  return s ? std::set<std::string>(s->characters_visible.begin(), s->characters_visible.end())
           : std::set<std::string>{};
}

}  // namespace

TEST(Context, WholeScreenplayGivesCastAliasesAndTime) {
  auto engine = makeBuiltInEngine();
  const Scene row = thirdScene();
  // alone, the scene does not know who Braddock is, nor that it is night
  auto alone = engine->sceneToStoryboard({row.script_text, "en", row}).value();
  EXPECT_EQ(who(shotWith(alone, "Braddock sits")), std::set<std::string>{});
  EXPECT_EQ(alone.front().lighting.find("night"), std::string::npos) << alone.front().lighting;

  auto shots = engine->sceneToStoryboard({row.script_text, "en", row, kDiner, {}}).value();
  EXPECT_EQ(who(shotWith(shots, "Braddock sits")), std::set<std::string>{"Brick"});  // an alias from scene 1
  EXPECT_EQ(who(shotWith(shots, "She holds out his hat")),
            (std::set<std::string>{"Brick", "Maya"}));                                           // he is in the car
  EXPECT_NE(shots.front().lighting.find("night"), std::string::npos) << shots.front().lighting;  // carried from scene 1
  EXPECT_EQ(shots.front().location, "Car (interior, night)");

  // the prompt describes him as scene 1 introduced him, and lights a shot without lighting for the night
  Shot shot = *shotWith(shots, "Braddock sits");
  auto bare = engine->shotPrompts({shot.storyboard_text, shot, row}).value();
  auto full = engine->shotPrompts({shot.storyboard_text, shot, row, kDiner, {}}).value();
  EXPECT_EQ(bare.image_prompt.find("retired detective"), std::string::npos) << bare.image_prompt;
  EXPECT_NE(full.image_prompt.find("Brick (a man, 50s, a retired detective, wearing a leather jacket)"),
            std::string::npos)
      << full.image_prompt;
  shot.lighting.clear();
  auto dark = engine->shotPrompts({shot.storyboard_text, shot, row, kDiner, {}}).value();
  EXPECT_NE(dark.image_prompt.find("Lighting: night interior"), std::string::npos) << dark.image_prompt;
  EXPECT_NE(dark.negative_prompt.find("daylight"), std::string::npos) << dark.negative_prompt;

  // the row's own time wins over the carried one; a scene the screenplay no longer holds still gets the cast
  Scene dawn = row;
  dawn.time_of_day = "DAWN";
  auto early = engine->sceneToStoryboard({row.script_text, "en", dawn, kDiner, {}}).value();
  EXPECT_EQ(early.front().location, "Car (interior, dawn)");
  Scene edited = row;
  edited.script_text = "INT. CAR - CONTINUOUS\n\nBraddock starts the engine.\n";
  auto moved = engine->sceneToStoryboard({edited.script_text, "en", edited, kDiner, {}}).value();
  EXPECT_EQ(who(shotWith(moved, "Braddock starts")), std::set<std::string>{"Brick"});
}

TEST(Context, CharacterBibleFillsWhatTheScreenplayLeavesOpen) {
  auto engine = makeBuiltInEngine();
  const std::string scene = "INT. HALL - DAY\n\nA long hall.\n\nKate waits by the door. She checks her watch.\n";
  Character kate;
  kate.name = "Kate";
  kate.appearance.gender = "Female";
  kate.appearance.approximate_age = "30s";
  kate.appearance.hair = "short red hair";
  kate.wardrobe.wardrobe = "a green raincoat";
  Character rex;
  rex.name = "Rex";
  rex.appearance.body_type = "animal: dog";

  auto alone = engine->sceneToStoryboard({scene, "en", std::nullopt}).value();
  EXPECT_EQ(who(shotWith(alone, "Kate waits")), std::set<std::string>{});
  auto shots = engine->sceneToStoryboard({scene, "en", std::nullopt, nullptr, {kate, rex}}).value();
  const Shot* waits = shotWith(shots, "Kate waits");
  EXPECT_EQ(who(waits), std::set<std::string>{"Kate"});
  ASSERT_NE(waits, nullptr);
  Scene row;
  row.title = "INT. HALL - DAY";
  row.script_text = scene;
  auto p = engine->shotPrompts({waits->storyboard_text, *waits, row, nullptr, {kate, rex}}).value();
  EXPECT_NE(p.image_prompt.find("Kate (a woman, 30s, short red hair, a green raincoat)"), std::string::npos)
      << p.image_prompt;
  EXPECT_EQ(p.image_prompt.find("Rex"), std::string::npos);

  // an animal of the bible is drawn as one
  Shot dog;
  dog.action = "Rex sleeps under the bench.";
  dog.characters_visible = {"Rex"};
  auto d = engine->shotPrompts({dog.action, dog, row, nullptr, {kate, rex}}).value();
  EXPECT_NE(d.image_prompt.find("Rex (a dog)"), std::string::npos) << d.image_prompt;
  EXPECT_NE(d.negative_prompt.find("people in frame"), std::string::npos) << d.negative_prompt;

  // a bible from Russian text keeps its words; the screenplay's own introduction wins over it
  Character brick;
  brick.name = "Brick";
  brick.appearance.approximate_age = "60";
  brick.appearance.hair = "седые волосы";
  Shot sits =
      *shotWith(engine->sceneToStoryboard({thirdScene().script_text, "en", thirdScene(), kDiner, {brick}}).value(),
                "Braddock sits");
  auto b = engine->shotPrompts({sits.storyboard_text, sits, thirdScene(), kDiner, {brick}}).value();
  EXPECT_NE(b.image_prompt.find("Brick (a man, 50s, a retired detective, wearing a leather jacket)"), std::string::npos)
      << b.image_prompt;
}

// The screenplays of the quality table, each scene storyboarded with its whole screenplay and
// bible: people the scene names only by an alias, or introduced elsewhere, are in frame.
TEST(Context, QualityRowsWithTheWholeScreenplay) {
  struct Row {
    int scene;
    const char* inFrame;
  };
  struct Case {
    std::filesystem::path file;
    const char* language;
    std::vector<Row> rows;
  };
  const Case cases[] = {
      {qtest::sharedData() / "screenplays/my_living_memory.fountain",
       "en",
       {{1, "Joe, Kate, Matthew"},
        {4, "Burton, Kate, Matthew"},
        {9, "Harry, Kate"}}},  // KATE looks in on them in scene 1
      {qtest::fixtures() / "en_night_ferry.fountain",
       "en",
       {{1, "Elsie"},         // the MARGARET ANN is a ferry, never a person
        {10, "Amos, Girl"},   // "Amos grabs the Girl": both introduced in other scenes
        {15, "Young Elsie"},  // not the older Elsie
        {22, "Elsie, Girl"}}},
      {qtest::fixtures() / "ru_dacha.fountain", "ru", {{1, "Вера"}, {3, "Павел"}}},
  };
  auto engine = makeBuiltInEngine();
  for (const auto& c : cases) {
    if (!std::filesystem::exists(c.file)) continue;
    const auto screenplay = std::make_shared<const std::string>(qtest::readFile(c.file));
    auto scenes = engine->scriptToScenes({*screenplay, c.language, std::nullopt}).value();
    auto bible = engine->extractCharacters({*screenplay, c.language}).value();
    for (const Row& r : c.rows) {
      const Scene& scene = scenes.at(r.scene - 1);
      auto shots = engine->sceneToStoryboard({scene.script_text, c.language, scene, screenplay, bible});
      ASSERT_TRUE(shots.ok());
      std::set<std::string> seen;
      for (const auto& s : shots.value()) seen.insert(s.characters_visible.begin(), s.characters_visible.end());
      std::string got;
      for (const auto& n : seen) got += (got.empty() ? "" : ", ") + n;
      EXPECT_EQ(got, r.inFrame) << c.file.filename() << " scene " << r.scene;
    }
  }
}
