// The production breakdown sheet of each scene: what a crew has to bring to
// shoot it (cast, extras, props, wardrobe, vehicles, animals, effects…), how
// long it runs on the page in eighths, and whether it is inside or outside,
// by day or by night. Read from the scene's own text, with the cast of the
// whole screenplay so that a nickname counts as its person.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillary::engine {

// The categories of a sheet, in the order a sheet lists them: "cast",
// "background", "props", "wardrobe", "makeup_hair", "vehicles", "animals",
// "special_effects", "stunts", "sound", "set_dressing".
const std::vector<std::string>& breakdownCategories();
bool isBreakdownCategory(std::string_view category);

struct BreakdownElement {
  std::string category;  // one of breakdownCategories()
  std::string name;      // as the screenplay's language writes it: "Brick", "revolver", "пистолет"
};

struct BreakdownSheet {
  int scene_number = 0;
  std::string int_ext;                     // "INT", "EXT", "INT/EXT" or empty
  std::string day_night;                   // "DAY", "NIGHT", "DAWN", "DUSK" or empty
  std::string location;                    // the place of the heading, upper case
  int eighths = 1;                         // page length in eighths of a page
  std::vector<BreakdownElement> elements;  // by category order, then by first mention
};

// One stored scene: its number and its text as sliced from the screenplay
// (the heading first, where it has one).
struct BreakdownScene {
  int scene_number = 0;
  std::string text;
};

// A sheet for every scene, in the order given.
std::vector<BreakdownSheet> productionBreakdown(const std::vector<BreakdownScene>& scenes);

// "DAY" for "MORNING", "УТРО" or "AFTERNOON"; "NIGHT" for "НОЧЬ"; empty for a time
// that names no light ("LATER", "CONTINUOUS").
std::string dayNight(std::string_view timeOfDay);

}  // namespace quillary::engine
