// Shared pieces of the built-in engine's modules.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine.h"
#include "parser.h"
#include "vocab.h"

namespace quillary::engine::detail {

// ---- breakdown ----
struct RuntimeText {
  std::string body;               // the screenplay or idea without the instruction
  std::optional<double> seconds;  // from "TARGET FINISHED RUNTIME: N seconds"
};
// Splits the runtime instruction off a request text; `marker` is
// "SCREENPLAY:" or "USER IDEA:".
RuntimeText splitRuntime(std::string_view text, std::string_view marker);
int sceneEighths(const ParsedScene& scene);  // length in eighths of a page
Mood sceneMood(std::string_view text);
std::string sceneSynopsis(const ParsedScene& scene, bool ru);
std::vector<Scene> breakdown(const ParsedScript& script, std::string_view content, bool ru,
                             std::optional<double> targetSeconds);
std::string displayName(std::string_view upperName);  // "DICK STEEL" -> "Dick Steel"
// Speaking characters of a scene and other names its action mentions, display form.
std::vector<std::string> sceneCast(const ParsedScene& scene);
bool mentions(std::string_view lowerText, std::string_view name);  // word-start match, Russian endings allowed
std::string lightingFor(const Heading& h, std::string_view lowerText, bool ru);
std::string placeLabel(const Heading& h, bool ru);  // "Brick's Pool (exterior, day)"

// ---- cast ----
struct NameHit {  // a mention of a person: where, how long, whose, which of their forms
  size_t pos = 0, len = 0, person = 0, form = 0;
};
struct CastMember {
  std::string key;                 // characterKey of the name
  std::string name;                // display form: "Brick", "Handsome Man"
  std::vector<std::string> forms;  // lower-case forms that name the person in action
  char gender = 0;                 // 'm', 'f' or 0 when the text does not say
  std::string kind;                // "cat", "dog"… for an animal, else empty
  std::string descriptor;          // the writer's introduction: "retired police detective"
  std::string age;                 // "40", "30s"
  bool speaks = false;
  bool introduced = false;  // named in capitals in the action, or a named animal
  std::string sameAs;       // "Thomas" for "Young Thomas": the same person at another age
  std::string stage;        // "young", "adult", "old" for such a form
};
struct Cast {
  static constexpr size_t npos = static_cast<size_t>(-1);
  std::vector<CastMember> members;
  size_t find(std::string_view name) const;
  std::vector<size_t> named(std::string_view lowerText) const;  // members a text names, in order of mention
  std::vector<std::pair<size_t, size_t>> positions(std::string_view lowerText) const;  // (byte position, member)
  std::vector<NameHit> hits(std::string_view lowerText) const;                         // every mention, by position
};
// Speakers, people introduced in capitals and named animals; aliases merged.
Cast buildCast(const std::vector<const ParsedScene*>& scenes);
// Follows a scene sentence by sentence: who is named, who the pronouns point at, who is on stage.
struct Presence {
  const Cast* cast = nullptr;
  std::vector<size_t> recent;   // most recently named last
  std::vector<size_t> onStage;  // named or speaking so far, not yet gone
  void note(size_t member);
  std::vector<size_t> resolve(std::string_view sentence);
  std::vector<std::string> names(const std::vector<size_t>& members) const;
};
// Mentions of several people whose names share words ("Patron One" and "Patron Two",
// "Anna" and "Young Anna"): a mention counts for a person only where no longer name of
// someone else covers it. `forms[i]` are person i's lower-case forms, the full name first.
std::vector<NameHit> nameHits(std::string_view lowerText,
                              const std::vector<std::vector<std::string>>& forms);  // by position
// Lower-case forms of each name: the full name, then each word of it that no other name
// shares and that is no age word or person noun on its own ("young", "patron").
std::vector<std::vector<std::string>> nameForms(const std::vector<std::string>& names);
// Gender a Russian past-tense verb agrees with: 'f' for "вошла", "улыбнулась"; 'm' for
// "вошёл", "улыбнулся"; 0 for anything else.
char pastTenseGender(std::string_view lowerWord);
// Votes of the verbs next to each mention of a person: "Анна вошла", "вошла Анна",
// "Анна тихо вошла". `text` is `lowerText` as written (for capitals), or empty.
char verbGender(std::string_view lowerText, std::string_view text, const std::vector<NameHit>& hits, size_t person);
std::string animalKind(std::string_view lowerWord);  // "cat" for "кот", "cats"; empty otherwise
char pronounGender(std::string_view lowerWord);      // 'm', 'f', 'p' (plural) or 0
bool personWord(std::string_view lowerWord);         // "man", "guard", "женщина"…

// Whether a clause after a name (its words, lower case) tells what the person does rather
// than how they look.
bool actionStarts(const std::vector<std::string>& lowerWords);
// Single words of a name that another name shares are no forms of it ("anna" for YOUNG ANNA).
void pruneSharedForms(Cast& cast);
// People of the project's character bible: missing ones join the cast, and what the
// screenplay leaves open (gender, age, kind, a short description) is filled in.
void addBible(Cast& cast, const std::vector<Character>& characters);

// ---- whole-screenplay context ----
// A person as they are in one scene: from their introduction or the description
// nearest before the scene in story order, not from the whole screenplay.
struct PersonState {
  std::string name;      // display name, as in the cast
  char gender = 0;       // 'm', 'f', or 0 where the text does not say
  std::string age;       // "17", "late 20s"; empty where unknown
  std::string look;      // appearance from the person's own introduction or description
  std::string wardrobe;  // what they wear in this scene, where the text says
};
struct SceneContext {
  Cast cast;         // the scene's people as the whole screenplay and the bible know them
  std::string time;  // the time of day the screenplay gives the scene, carried from before; may be empty
  std::string era;   // "1977", "present day"… from headings, supers and title cards; empty where nothing says
  std::vector<PersonState> people;  // the scene's cast members as they are in this scene
};
// `parsed`: the scene parsed from `sceneText`, or null to parse it only when needed.
// Without a screenplay the cast is the scene's own (plus the bible). The answer stays
// valid until the next call on the same thread.
const SceneContext& sceneContext(const ParsedScene* parsed, std::string_view sceneText, const std::optional<Scene>& row,
                                 const std::shared_ptr<const std::string>& screenplay,
                                 const std::vector<Character>& characters);

// ---- storyboard and prompts ----
// `known`: the cast from the context, or null for the scene's own.
std::vector<Shot> storyboard(const ParsedScene& scene, const Scene& row, bool ru, const Cast* known = nullptr);
ShotPrompts shotPrompts(const Shot& shot, const std::optional<Scene>& scene, std::string_view text,
                        const Cast* known = nullptr);

// ---- bibles ----
std::vector<Character> extractCharacters(const ParsedScript& script, bool ru);
std::vector<Location> extractLocations(const ParsedScript& script, bool ru);

// ---- styles ----
std::string styleFromText(std::string_view input);
struct ImageStats {
  int width = 0, height = 0;
  double meanLuma = 0;                 // 0..1
  double contrast = 0;                 // standard deviation of luma, 0..0.5
  double saturation = 0;               // mean HSV saturation, 0..1
  double warmth = 0;                   // mean (R - B), -1..1
  double shadows = 0, highlights = 0;  // share of pixels below 0.15 / above 0.85 luma
  double range = 0;                    // luma spread between the 1st and 99th percentile
  struct Swatch {
    int r, g, b;
    double share;
    std::string name;
  };
  std::vector<Swatch> palette;  // dominant colours, largest first
};
bool decodeImage(std::string_view bytes, std::vector<unsigned char>& rgb, int& w, int& h, std::string& error);
ImageStats analyseImage(const std::vector<unsigned char>& rgb, int w, int h);
std::string styleFromImage(const ImageStats& stats, std::string_view direction);

// ---- idea and translation ----
Screenplay writeScreenplay(std::string_view idea, std::string_view title, bool ru, std::optional<double> seconds);
// Glossary clause by clause; a clause with a word the engine does not know keeps the
// original text (or, with `dropUnknown`, is left out). `names` are kept as written.
std::string ruToEn(std::string_view text, const std::vector<std::string>& names = {}, bool dropUnknown = false);
std::string enToRu(std::string_view text);  // glossary phrases, longest first
// The engine's own terms (vocab.h, lighting, composition) as a stored row has them,
// in the other language; termEn answers empty for words that are no term.
std::string termEn(std::string_view term);    // a term in either language -> English
std::string termRu(std::string_view termEn);  // English term -> Russian
std::string translatePrompt(std::string_view promptEn, const std::optional<Shot>& shot);

}  // namespace quillary::engine::detail
