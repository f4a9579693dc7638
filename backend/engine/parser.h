// Screenplay parser: Fountain and the usual plain-text layout, English and
// Russian. Scenes keep byte offsets into the original text so that a scene's
// text is always an exact slice of the screenplay.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillary::engine {

enum class Kind { Action, Cue, Dialogue, Parenthetical, Transition, Centered, Lyric, PageBreak };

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
  std::string location;     // normalised place name, upper case
  std::string time_of_day;  // last part when it names a time ("DAY", "НОЧЬ"), upper case
  std::string number;       // "#12#" scene number, without the hashes
  bool forced = false;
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
bool parseHeadingLine(std::string_view line, Heading& out);
// A cue's name with "@", "^" and every "(...)" removed; empty when the line is no cue shape.
std::string cueName(std::string_view line, std::string* extension = nullptr, bool* dual = nullptr);
bool isContinuityTime(std::string_view timeOfDay);  // CONTINUOUS, SAME, LATER…

}  // namespace quillary::engine
