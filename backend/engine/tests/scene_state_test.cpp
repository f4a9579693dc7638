// Each scene knows its era and its people as they are in it: age, look and
// wardrobe from the description nearest before it, a flashback from its own.
#include <gtest/gtest.h>

#include <memory>

#include "common.h"
#include "engine.h"
#include "internal.h"

using namespace quillary::engine;

namespace {

const detail::PersonState* person(const detail::SceneContext& ctx, const std::string& name) {
  for (const auto& p : ctx.people)
    if (p.name == name) return &p;
  return nullptr;
}

// The context of the scene whose heading is `title` in the fixture feature.
const detail::SceneContext& sceneOf(const std::shared_ptr<const std::string>& screenplay, const std::string& title) {
  ParsedScript ps = parseScreenplay(*screenplay);
  for (const auto& s : ps.scenes)
    if (s.heading.text == title) {
      std::string_view text = std::string_view(*screenplay).substr(s.begin, s.end - s.begin);
      return detail::sceneContext(nullptr, text, std::nullopt, screenplay, {});
    }
  ADD_FAILURE() << "no scene " << title;
  static detail::SceneContext none;
  return none;
}

}  // namespace

TEST(SceneState, ErasAndAgesFollowTheStory) {
  auto screenplay = std::make_shared<const std::string>(qtest::readFile(qtest::fixtures() / "en_pinwheel.fountain"));
  struct Row {
    const char* heading;
    const char* era;
    const char* name;
    const char* age;
    const char* wearing;  // words of the wardrobe, or "" for none said in the scene
  };
  const Row rows[] = {
      {"EXT. HALVERSON FARMHOUSE - PORCH - DAY", "present day", "Thomas", "40s", "navy suit"},
      {"FLASHBACK - EXT. COUNTY FAIRGROUND - DAY (1977)", "1977", "Walter", "30s", "denim shirt"},
      {"FLASHBACK - EXT. COUNTY FAIRGROUND - DAY (1977)", "1977", "Young Thomas", "8", "striped T-shirt"},
      // the mother in the 1977 delivery room is the young mother, not the old woman of the present
      {"INT. COUNTY HOSPITAL - DELIVERY ROOM - NIGHT (1977)", "1977", "Ruth", "30s", ""},
      {"INT. HALVERSON FARMHOUSE - KITCHEN - DAY", "present day", "Ruth", "70s", ""},
      {"INT. ST. BRIDGET'S CHURCH - DAY", "1997", "Walter", "50s", ""},
      {"INT. ST. BRIDGET'S CHURCH - DAY", "1997", "Adult Thomas", "28", "grey tuxedo"},
      {"INT. COUNTY HOSPITAL - ROOM 214 - NIGHT", "years later", "Walter", "70s", "hospital gown"},
      {"INT. COUNTY HOSPITAL - ROOM 214 - NIGHT", "years later", "Thomas", "40s", ""},
  };
  for (const Row& r : rows) {
    const auto& ctx = sceneOf(screenplay, r.heading);
    EXPECT_EQ(ctx.era, r.era) << r.heading;
    const detail::PersonState* p = person(ctx, r.name);
    ASSERT_NE(p, nullptr) << r.name << " in " << r.heading;
    EXPECT_EQ(p->age, r.age) << r.name << " in " << r.heading;
    if (*r.wearing)
      EXPECT_NE(p->wardrobe.find(r.wearing), std::string::npos) << r.name << " wears '" << p->wardrobe << "'";
    else
      EXPECT_EQ(p->wardrobe, "") << r.name << " in " << r.heading;
  }
}

TEST(SceneState, NothingSaidLeavesTheEraOpen) {
  auto screenplay = std::make_shared<const std::string>(
      "INT. KITCHEN - DAY\n\nANNA (30s), in a red coat, makes tea.\n\nANNA\nMilk?\n\n"
      "INT. HALL - DAY\n\nAnna hangs up the coat.\n\nANNA\nDone.\n");
  const auto& kitchen = sceneOf(screenplay, "INT. KITCHEN - DAY");
  EXPECT_EQ(kitchen.era, "");
  ASSERT_NE(person(kitchen, "Anna"), nullptr);
  EXPECT_EQ(person(kitchen, "Anna")->gender, 0);  // nothing says
  EXPECT_EQ(person(kitchen, "Anna")->wardrobe, "a red coat");
  const auto& hall = sceneOf(screenplay, "INT. HALL - DAY");
  ASSERT_NE(person(hall, "Anna"), nullptr);
  EXPECT_EQ(person(hall, "Anna")->age, "30s");
  EXPECT_EQ(person(hall, "Anna")->wardrobe, "");  // what she wore in another scene is not said here
}

// What someone does after their name is no part of how they look.
TEST(SceneState, TheLookStopsWhereTheActionStarts) {
  auto screenplay = std::make_shared<const std::string>(
      "EXT. PATIO - DAY\n\nBut BRICK BRADDOCK, retired police detective, is sitting quietly, contemplating -- "
      "something.\n\nBRICK\nQuiet.\n\n"
      "INT. GARAGE - DAY\n\nCOGNITO, the criminal mastermind, is SLAMMED against the wall. It's Brick and STEEL, "
      "roughing up their favorite suspect.\n\nSTEEL\nTalk.\n\nCOGNITO\nNever.\n\n"
      "INT. HALL - NIGHT\n\nMAYA, tall, and wearing a red coat, waits.\n\nMAYA\nLate again.\n");
  struct Row {
    const char* heading;
    const char* name;
    const char* look;
    const char* wardrobe;
  };
  const Row rows[] = {
      {"EXT. PATIO - DAY", "Brick", "retired police detective", ""},
      {"INT. GARAGE - DAY", "Cognito", "the criminal mastermind", ""},
      {"INT. GARAGE - DAY", "Steel", "", ""},
      {"INT. HALL - NIGHT", "Maya", "tall", "wearing a red coat"},
  };
  for (const Row& r : rows) {
    const detail::PersonState* p = person(sceneOf(screenplay, r.heading), r.name);
    ASSERT_NE(p, nullptr) << r.name;
    EXPECT_EQ(p->look, r.look) << r.name;
    EXPECT_EQ(p->wardrobe, r.wardrobe) << r.name;
  }
}

// Light sources are named as words: a screen door or a gun that fires lights nothing.
TEST(SceneState, LightSourcesAreWordsNotParts) {
  Heading day;
  day.int_ext = "EXT";
  day.time_of_day = "DAY";
  const std::pair<const char*, const char*> rows[] = {
      {"the screen door slides open.", "natural daylight"},
      {"he fires twice. the firearm jams.", "natural daylight"},
      {"a laptop screen lights her face.", "natural daylight, screen glow"},
      {"logs crackle in the fireplace.", "natural daylight, firelight"},
      {"candles everywhere.", "natural daylight, candlelight"},
      {"на столе светится экран ноутбука.", "natural daylight, screen glow, soft glow"},
  };
  for (const auto& [text, light] : rows) EXPECT_EQ(detail::lightingFor(day, text, false), light) << text;
}
