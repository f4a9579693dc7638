// Place and character names: headings and cues reduced to what they name.
#pragma once

#include <string>
#include <string_view>

namespace quillary::engine {

// One dash-separated part at the end of a heading, read as a time of day or a
// writer's note ("LATER", "VARIOUS SHOTS", "1973") rather than part of the place.
struct TailPart {
  enum Kind { None, Time, Note, TimeAndNote } kind = None;
  std::string time;     // canonical time of day: "NIGHT", "DAY TO NIGHT", "CONTINUOUS"; empty for a note
  bool period = false;  // names a year or decade
};
TailPart classifyTail(std::string_view partUpper);

bool isContinuityTime(std::string_view timeOfDay);  // CONTINUOUS, SAME, LATER, ПОЗЖЕ…
// "night", "dusk", "dawn", "morning", "day" or "" for a time of day.
const char* timeClass(std::string_view timeOfDay);

// Latin look-alike letters in a mostly Cyrillic name made Cyrillic ("МАШA" -> "МАША").
std::string unifyScript(std::string_view name);
// Spelling variants of one place share a key: case, hyphen or blank, punctuation, a leading THE.
std::string locationKey(std::string_view location);
// Spelling variants of one speaker share a key: case, punctuation, "#" or "№" before a number.
std::string characterKey(std::string_view name);
// A cue's name without extensions written outside brackets ("CONT'D", "ПРОД.") or a final colon.
std::string normaliseCueName(std::string_view name);
// Upper-case labels such as SUPER or ТИТР that end in a colon without being a speaker.
bool isCueStopWord(std::string_view upperName);

}  // namespace quillary::engine
