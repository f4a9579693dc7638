/*
 * Tests productionBreakdown, which takes numbered scene texts and returns one sheet per scene
 * holding heading facts, a length in eighths of a page and categorised elements. Two helpers
 * reduce a sheet to one category's element names and run a single scene. The cases cover each
 * listed category in English and Russian, heading parsing, length, deduplication, exclusion of
 * dialogue, capitalised words, short names across scenes, inflection boundaries and empty input. A
 * final case runs a shared screenplay when the file exists.
 */
#include "production_breakdown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common.h"

namespace {

using namespace quillary::engine;

// Keeps the sheet's order, so tests can assert exact lists and duplicates would show up.
std::vector<std::string> namesIn(const BreakdownSheet& sheet, const std::string& category) {
  std::vector<std::string> out;
  for (const auto& e : sheet.elements)
    if (e.category == category) out.push_back(e.name);
  return out;
}

// Runs a one-scene breakdown numbered 1. The size check records a failure, and the empty-sheet
// fallback stops callers from indexing an empty vector.
BreakdownSheet sheetOf(const std::string& text) {
  auto sheets = productionBreakdown({{1, text}});
  EXPECT_EQ(sheets.size(), 1u);
  return sheets.empty() ? BreakdownSheet{} : sheets[0];
}

// Names are matched exactly, so expected is the normalised form the sheet reports. For example,
// raincoat is reported as coat, falls as fall, падает as падение, and cast names in title case.
struct CategoryCase {
  const char* category;
  const char* passage;
  const char* expected;  // one element of that category the passage must give
};

// One short passage per category, in English and in Russian.
const CategoryCase kCategoryCases[] = {
    {"cast", "INT. KITCHEN - DAY\n\nMARTA pours coffee.\n\nMARTA\nYou're late.\n", "Marta"},
    {"cast", "ИНТ. КУХНЯ - ДЕНЬ\n\nМАРТА наливает кофе.\n\nМАРТА\nТы опоздал.\n", "Марта"},
    {"background", "EXT. SQUARE - DAY\n\nA crowd gathers around the fountain.\n", "crowd"},
    {"background", "НАТ. ПЛОЩАДЬ - ДЕНЬ\n\nВокруг фонтана собирается толпа.\n", "толпа"},
    {"props", "INT. OFFICE - NIGHT\n\nShe opens the drawer and takes out a revolver.\n", "revolver"},
    {"props", "ИНТ. КАБИНЕТ - НОЧЬ\n\nОна открывает ящик и достаёт пистолет.\n", "пистолет"},
    {"wardrobe", "INT. HALL - DAY\n\nHe buttons his wet raincoat.\n", "coat"},
    {"wardrobe", "ИНТ. ПРИХОЖАЯ - ДЕНЬ\n\nОн застёгивает мокрое пальто.\n", "пальто"},
    {"makeup_hair", "INT. BATHROOM - NIGHT\n\nA fresh scar runs down his cheek.\n", "scar"},
    {"makeup_hair", "ИНТ. ВАННАЯ - НОЧЬ\n\nНа щеке свежий шрам.\n", "шрам"},
    {"vehicles", "EXT. ROAD - DAY\n\nAn old taxi stops at the curb.\n", "taxi"},
    {"vehicles", "НАТ. ДОРОГА - ДЕНЬ\n\nУ обочины останавливается старое такси.\n", "такси"},
    {"animals", "EXT. YARD - DAY\n\nA dog barks at the gate.\n", "dog"},
    {"animals", "НАТ. ДВОР - ДЕНЬ\n\nУ калитки лает собака.\n", "собака"},
    {"special_effects", "EXT. FIELD - NIGHT\n\nThick smoke drifts over the grass.\n", "smoke"},
    {"special_effects", "НАТ. ПОЛЕ - НОЧЬ\n\nНад травой стелется густой дым.\n", "дым"},
    {"stunts", "EXT. ROOF - NIGHT\n\nHe slips and falls off the edge.\n", "fall"},
    {"stunts", "НАТ. КРЫША - НОЧЬ\n\nОн оступается и падает с края.\n", "падение"},
    {"sound", "INT. BAR - NIGHT\n\nMusic plays from an old jukebox.\n", "music"},
    {"sound", "ИНТ. БАР - НОЧЬ\n\nИз старого автомата играет музыка.\n", "музыка"},
    {"set_dressing", "INT. BEDROOM - DAY\n\nShe sits on the unmade bed.\n", "bed"},
    {"set_dressing", "ИНТ. СПАЛЬНЯ - ДЕНЬ\n\nОна садится на неубранную кровать.\n", "кровать"},
};

// SCOPED_TRACE attaches the passage to every failure inside the iteration.
TEST(ProductionBreakdown, EachCategoryIsFoundInBothLanguages) {
  for (const auto& c : kCategoryCases) {
    SCOPED_TRACE(c.passage);
    auto names = namesIn(sheetOf(c.passage), c.category);
    EXPECT_NE(std::find(names.begin(), names.end(), c.expected), names.end())
        << "missing " << c.expected << " under " << c.category;
  }
}

// Time words are reduced to a small set: EVENING becomes DUSK, УТРО becomes DAY, and CONTINUOUS
// leaves day_night empty. ИНТ and НАТ map to INT and EXT.
TEST(ProductionBreakdown, HeadingGivesInteriorAndLight) {
  struct Case {
    const char* heading;
    const char* int_ext;
    const char* day_night;
    const char* location;
  };
  const Case cases[] = {
      {"INT. GARAGE - DAY", "INT", "DAY", "GARAGE"},         {"EXT. PIER - NIGHT", "EXT", "NIGHT", "PIER"},
      {"INT./EXT. CAR - EVENING", "INT/EXT", "DUSK", "CAR"}, {"EXT. BEACH - DAWN", "EXT", "DAWN", "BEACH"},
      {"ИНТ. КВАРТИРА - УТРО", "INT", "DAY", "КВАРТИРА"},    {"НАТ. ПРИЧАЛ - НОЧЬ", "EXT", "NIGHT", "ПРИЧАЛ"},
      {"INT. HALLWAY - CONTINUOUS", "INT", "", "HALLWAY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heading);
    // A one-line action is appended so each heading has a body.
    auto sheet = sheetOf(std::string(c.heading) + "\n\nShe waits.\n");
    EXPECT_EQ(sheet.int_ext, c.int_ext);
    EXPECT_EQ(sheet.day_night, c.day_night);
    EXPECT_EQ(sheet.location, c.location);
  }
}

// A one-line scene gets the minimum of 1 eighth. Sixty action paragraphs must exceed 16 eighths,
// which is two full pages.
TEST(ProductionBreakdown, PageLengthGrowsWithTheScene) {
  std::string shortScene = "INT. ROOM - DAY\n\nShe waits.\n";
  std::string longScene = "INT. ROOM - DAY\n\n";
  for (int i = 0; i < 60; ++i) longScene += "She paces from the window to the door and back again.\n\n";
  auto sheets = productionBreakdown({{1, shortScene}, {2, longScene}});
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].eighths, 1);
  // sixty paragraphs of action are more than two pages
  EXPECT_GT(sheets[1].eighths, 16);
  // scene_number is carried over from the input pair, not recounted.
  EXPECT_EQ(sheets[1].scene_number, 2);
}

// The revolver is mentioned twice but listed once, and the car and the dog, named only in
// dialogue, give no elements.
TEST(ProductionBreakdown, DialogueNamesNoElementsAndRepeatsAreListedOnce) {
  auto sheet = sheetOf(
      "INT. KITCHEN - DAY\n\nMARTA lifts the revolver. The revolver is cold.\n\nMARTA\nWhere is the car? And the "
      "dog?\n");
  EXPECT_EQ(namesIn(sheet, "props"), std::vector<std::string>{"revolver"});
  EXPECT_TRUE(namesIn(sheet, "vehicles").empty());
  EXPECT_TRUE(namesIn(sheet, "animals").empty());
  EXPECT_EQ(namesIn(sheet, "cast"), std::vector<std::string>{"Marta"});
}

// Capitals alone do not make cast. HIS PICKUP TRUCK becomes the vehicle "pickup truck", THE CROWD
// becomes background "crowd", and only JOE, who speaks, is cast.
TEST(ProductionBreakdown, WordsInCapitalsFollowTheirKind) {
  auto sheet = sheetOf(
      "EXT. STREET - NIGHT\n\nJOE stands by HIS PICKUP TRUCK. A GUNSHOT rings out. THE CROWD scatters.\n\nJOE\nRun!\n");
  auto cast = namesIn(sheet, "cast");
  EXPECT_EQ(cast, std::vector<std::string>{"Joe"});
  auto vehicles = namesIn(sheet, "vehicles");
  EXPECT_NE(std::find(vehicles.begin(), vehicles.end(), "pickup truck"), vehicles.end());
  auto crowd = namesIn(sheet, "background");
  EXPECT_NE(std::find(crowd.begin(), crowd.end(), "crowd"), crowd.end());
  // elements are listed in the order of the sheet's categories
  const auto& order = breakdownCategories();
  // rank is the category's index in breakdownCategories, or the list size if the category is
  // absent.
  auto rank = [&](const BreakdownElement& e) {
    return std::find(order.begin(), order.end(), e.category) - order.begin();
  };
  EXPECT_TRUE(std::is_sorted(sheet.elements.begin(), sheet.elements.end(),
                             [&](const auto& a, const auto& b) { return rank(a) < rank(b); }));
}

TEST(ProductionBreakdown, ANicknameCountsAsItsPersonAcrossScenes) {
  // introduced by full name in one scene, named by the first name in the next
  auto sheets = productionBreakdown({{1, "INT. BAR - NIGHT\n\nBRICK BRADDOCK drinks alone.\n\nBRICK\nAnother.\n"},
                                     {2, "EXT. ALLEY - NIGHT\n\nBrick staggers out.\n"}});
  ASSERT_EQ(sheets.size(), 2u);
  auto second = namesIn(sheets[1], "cast");
  ASSERT_EQ(second.size(), 1u);
  // Scene 2's cast name must equal scene 1's whatever its form, so the full name and the first
  // name resolve to one person.
  EXPECT_EQ(second[0], namesIn(sheets[0], "cast").at(0));
}

TEST(ProductionBreakdown, InflectionsDoNotReachOtherWords) {
  // "машинально" is no car, "рано" no wound, "кровать" no blood
  auto sheet = sheetOf("ИНТ. КОМНАТА - УТРО\n\nОн машинально встаёт рано и смотрит на кровать.\n");
  EXPECT_TRUE(namesIn(sheet, "vehicles").empty());
  EXPECT_TRUE(namesIn(sheet, "makeup_hair").empty());
  // Only the exact noun counts as set dressing.
  EXPECT_EQ(namesIn(sheet, "set_dressing"), std::vector<std::string>{"кровать"});
}

// An empty text still gets a sheet with the minimum of one eighth and no elements. Text without a
// heading leaves int_ext empty while its objects are still found.
TEST(ProductionBreakdown, EmptyAndHeadinglessTextsStillGetASheet) {
  auto sheets = productionBreakdown({{1, ""}, {2, "She waits by the car."}});
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].eighths, 1);
  EXPECT_TRUE(sheets[0].elements.empty());
  EXPECT_EQ(sheets[1].int_ext, "");
  EXPECT_EQ(namesIn(sheets[1], "vehicles"), std::vector<std::string>{"car"});
}

TEST(ProductionBreakdown, SharedScreenplayKeepsEveryScene) {
  auto path = qtest::sharedData() / "screenplays" / "brick_and_steel.fountain";
  // The test skips rather than fails when the shared data file is not present.
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "shared data absent";
  std::string content = qtest::readFile(path);
  // the stored scenes are slices from each heading to the next
  std::vector<BreakdownScene> scenes;
  // The first slice starts at the first line beginning with EXT.; each later slice starts at the
  // nearer following EXT. or INT. line. std::min works with npos because npos is the largest
  // size_t, so a kind that is not found never wins.
  size_t pos = content.find("\nEXT.");
  for (int n = 1; pos != std::string::npos; ++n) {
    size_t next = std::min(content.find("\nEXT.", pos + 1), content.find("\nINT.", pos + 1));
    // pos + 1 skips the newline, and the last slice runs to the end of the file.
    scenes.push_back({n, content.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1)});
    pos = next;
  }
  ASSERT_GT(scenes.size(), 3u);
  auto sheets = productionBreakdown(scenes);
  ASSERT_EQ(sheets.size(), scenes.size());
  int withCast = 0;
  for (const auto& s : sheets) {
    // Every slice begins with a heading, so each sheet must report an interior or exterior value.
    EXPECT_FALSE(s.int_ext.empty());
    for (const auto& e : s.elements) EXPECT_TRUE(isBreakdownCategory(e.category)) << e.category;
    // The bool adds 0 or 1, counting the sheets that list any cast.
    withCast += !namesIn(s, "cast").empty();
  }
  EXPECT_GT(withCast, 0);
}

}  // namespace
