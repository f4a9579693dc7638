// Screenplay parser: Fountain and the usual plain-text layout, English and
// Russian. Scenes keep byte offsets into the original text so that a scene's
// text is always an exact slice of the screenplay.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "names.h"

namespace quillary::engine {

// `Shot`: a secondary heading inside a scene ("ANGLE ON THOMAS", "UNDER THE TABLE",
// "YEARS LATER"): a beat of the scene that names an angle, a subject or a part of the place.
enum class Kind { Action, Cue, Dialogue, Parenthetical, Transition, Centered, Lyric, PageBreak, Shot };

struct Element {
  Kind kind = Kind::Action;
  std::string text;       // emphasis removed, lines joined by blanks
  std::string name;       // cue: the character's name, extensions removed
  std::string extension;  // cue: "(V.O.)" and the like, as written
  bool dual = false;      // cue: second half of dual dialogue
  int lines = 1;          // printed lines the element takes (for timing)
};

struct Heading {
  std::string text;         // the heading as written, scene number and forcing dot removed
  std::string int_ext;      // "INT", "EXT", "INT/EXT" or empty
  std::string location;     // the place alone, upper case: no time of day, notes or brackets
  std::string time_of_day;  // canonical time named by the heading ("DAY", "PRE-DAWN", "НОЧЬ", "LATER"), upper case
  std::string number;       // "#12#" scene number, without the hashes
  std::vector<std::string> notes;  // the writer's notes kept out of the name: "FLASHBACK", "VARIOUS SHOTS", "THE STORM"
  std::string period;              // a year or decade note: "1973", "MID/LATE '70S"
  bool forced = false;
  bool flashback = false;  // "FLASHBACK - EXT. FAIR - DAY", "INT. BARN - DAY (FLASHBACK)"
};

struct ParsedScene {
  bool prologue = false;  // text before the first heading (or a text without headings)
  Heading heading;
  size_t begin = 0, end = 0;  // [begin, end) in the original text, trimmed
  std::vector<Element> elements;
};

struct ParsedScript {
  std::vector<std::pair<std::string, std::string>> title_page;  // key (lower case), value
  std::vector<ParsedScene> scenes;
  bool russian = false;
};

ParsedScript parseScreenplay(std::string_view content);
// A heading: "INT. PLACE - TIME", its Russian forms, a forced ".PLACE", or an upper-case
// "PLACE. SUB-PLACE. TIME." line (optionally numbered) that ends in a time of day.
bool parseHeadingLine(std::string_view line, Heading& out);
// A cue's name with "@", "^", every "(...)", extensions and a final colon removed; empty
// when the line is no cue shape.
std::string cueName(std::string_view line, std::string* extension = nullptr, bool* dual = nullptr);
// "СЕРГЕЙ: Привет." on one line: the speaker's name and the line; false for other text.
bool inlineCue(std::string_view line, std::string& name, std::string& speech);

}  // namespace quillary::engine
