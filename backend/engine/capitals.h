// What a run of words in capitals names in a screenplay's action: a person, a
// crowd, a prop, a vehicle, a sound or action, a camera or editing direction,
// or a part of the place. The cast keeps only people; a breakdown of props,
// vehicles and sounds can read the same answers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillary::engine {

enum class SpanKind {
  Person,     // "HANDSOME MAN", "DR. OKAFOR"
  Group,      // "THE CROWD", "VARIOUS TOWNFOLK"
  Prop,       // "TWO OVERSIZED HANDS", "HIS REVOLVER", a sign such as "FOR SALE"
  Vehicle,    // "HIS CAR", "A PICKUP TRUCK"
  Sound,      // "BANG", "SCREAMS OUT", "RINGS THE DOORBELL"
  Direction,  // "PULL BACK", "HOLD ON", "TITLE OVER", "SNIPER SCOPE POV"
  Place,      // "UNDER THE TABLE", "BACKSTAGE": a part of the current place
  Unknown,    // a name-like run the words alone do not settle ("BRICK BRADDOCK")
};
const char* spanKindName(SpanKind kind);  // "person", "group"…

// `span` as written in capitals; `before` is the text just before it (the end of its
// sentence so far), which tells "his CAR" and "she SCREAMS OUT" apart from a name.
SpanKind classifySpan(std::string_view span, std::string_view before = {});

// The word (0-based) of a span in capitals where an action or a sound begins: 2 for
// "A CLOWN YANKS OFF", 1 for "STEEL SCREAMS"; npos where none does.
size_t actionStart(std::string_view span);

// A word for a sound, in lower case: "bang", "rings", "взрыв".
bool soundWord(std::string_view lowerWord);

// Gender a person noun gives: 'm' ("man", "bride" is 'f'), '?' for a person of either
// gender ("nurse", "clown"), 0 for a word that names no person.
char personNounGender(std::string_view lowerWord);

// A line in capitals standing alone inside a scene that names an angle, a subject or a
// part of the current place ("ANGLE ON THOMAS", "UNDER THE BLEACHERS", "BACK TO SCENE",
// "YEARS LATER"): a beat of the scene, not a new scene.
bool secondaryHeading(std::string_view line);

// A heading that names a sequence of its own rather than a beat: "OPENING TITLES",
// "MONTAGE", "DREAM SEQUENCE".
bool sequenceHeading(std::string_view line);

// The speakers of one cue: "ADULT THOMAS AND ELAINE" is two, "PATRONS THREE AND FOUR" one.
std::vector<std::string> cueSpeakers(std::string_view cueName);

// "YOUNG THOMAS" is Thomas at another age: the base name and the age word
// ("THOMAS", "young"); empty for other names.
struct AgeForm {
  std::string base;   // upper case, as written
  std::string stage;  // "young", "adult", "old"…
};
AgeForm ageForm(std::string_view upperName);

}  // namespace quillary::engine
