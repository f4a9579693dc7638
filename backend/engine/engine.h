// The AI engine interface used by the server functions, and the built-in
// engine that implements it offline and deterministically.
//
// Every task takes a plain request struct and answers a Result: either the
// value or an Error with an upper-case code. No exception crosses this
// interface. Output structs carry exactly the row columns the functions
// store; ids, project/script/scene ids and timestamps are the caller's.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillary::engine {

struct Error {
  std::string code;     // e.g. "EMPTY_INPUT", "INVALID_REFERENCE_IMAGE"
  std::string message;  // human-readable detail, English
};

template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error error) : v_(std::move(error)) {}
  bool ok() const { return std::holds_alternative<T>(v_); }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<T>(v_); }
  const T& value() const& { return std::get<T>(v_); }
  // On a temporary the value is moved out, so `for (x : f().value())` is safe.
  T value() && { return std::get<T>(std::move(v_)); }
  const Error& error() const { return std::get<Error>(v_); }

 private:
  std::variant<T, Error> v_;
};

// ---- rows -----------------------------------------------------------------

// A row of `scenes` (without ids).
struct Scene {
  int scene_number = 0;
  std::string title;  // the heading as written ("INT. GARAGE - DAY")
  std::string synopsis;
  std::string script_text;  // verbatim slice of the screenplay content
  std::string mood;
  std::string time_of_day;  // "DAY", "NIGHT", "УТРО"… as the heading says; may be empty
  double start_seconds = 0;
  double end_seconds = 0;
  double duration_seconds = 0;
  std::string status = "generated";
};

// A row of `shots` (without ids). The prompt parts are filled by shot_prompts.
struct Shot {
  int shot_number = 0;
  double start_seconds = 0;
  double end_seconds = 0;
  double duration_seconds = 0;
  std::string shot_size;
  std::string camera_angle;
  std::string camera_movement;
  std::string composition;
  std::vector<std::string> characters_visible;
  std::string action;
  std::string location;
  std::string lighting;
  std::string emotion;
  std::string dialogue;
  std::string audio_notes;
  std::string continuity_notes;
  std::string storyboard_text;
  std::string image_prompt;
  std::string video_prompt;
  std::string negative_prompt;
  std::string image_prompt_ru;
  std::string video_prompt_ru;
  std::string negative_prompt_ru;
  std::string final_prompt_en;
  std::string final_prompt_ru;
  std::string status = "generated";
};

struct CharacterAppearance {  // JSON column `appearance`
  std::string gender;         // "Female", "Male" or empty
  std::string approximate_age;
  std::string body_type;
  std::string face;
  std::string hair;
  std::string eyes;
  std::string skin;
  std::string distinguishing_features;
};
struct CharacterPersonality {  // JSON column `personality`
  std::string activity;
  std::string traits;
};
struct CharacterWardrobe {  // JSON column `wardrobe`
  std::string wardrobe;
  std::string footwear;
  std::string accessories;
};

// A row of `characters` (without ids).
struct Character {
  std::string name;
  std::string role;  // "lead", "supporting" or "minor"
  std::string description;
  CharacterAppearance appearance;
  CharacterPersonality personality;
  CharacterWardrobe wardrobe;
  std::string master_prompt;  // every CHARACTER_LABELS label; "Style:" left empty
  bool approved = false;
  int sort_order = 0;
};

// A row of `locations` (without ids).
struct Location {
  std::string name;
  std::string description;
  std::string visual_style;
  std::string architecture_or_nature;
  std::string lighting;
  std::string atmosphere;
  std::string time_of_day;  // times seen in the headings, joined by ", "
  std::string color_palette;
  std::string continuity_rules;
  std::string master_prompt;  // every LOCATION_LABELS label; "Style:" left empty
  bool approved = false;
  int sort_order = 0;
};

// ---- requests and answers ------------------------------------------------------

// idea_to_script. `text` is the request text as sent (it may start with the
// runtime instruction and "USER IDEA:"); `target_runtime_seconds` wins over
// the instruction when both are given.
struct ScreenplayRequest {
  std::string text;
  std::string title;
  std::string language = "ru";  // "ru" or "en"; "auto" or empty: the idea's own language
  std::optional<double> target_runtime_seconds;
};
struct Screenplay {  // fields of the first `scripts` row, plus the project's logline
  std::string title;
  std::string logline;
  std::string synopsis;
  std::string content;  // Fountain
  std::string language;
};

// script_to_scenes. `text` as the client sends it: the screenplay, or the
// runtime preamble followed by "SCREENPLAY:" and the screenplay.
// `language` "ru" or "en" as the project asks; "auto" or empty: the screenplay's own
// (the same for the requests below).
struct BreakdownRequest {
  std::string text;
  std::string language = "en";
  std::optional<double> target_runtime_seconds;  // overrides the preamble
};

// scene_to_storyboard. `scene` is the stored scene row when there is one
// (its heading, start and duration place the shots in the film).
// `screenplay` (the whole screenplay the scene is part of; shared, so the
// requests for the scenes and shots of one screenplay need not copy it) and
// `characters` (the project's character rows) are optional: with them the
// people introduced in other scenes, their aliases and descriptions, and a time
// of day carried from the scenes before are known to a scene that does not say
// them itself.
struct StoryboardRequest {
  std::string text;
  std::string language = "en";
  std::optional<Scene> scene;
  std::shared_ptr<const std::string> screenplay;
  std::vector<Character> characters;
};

// shot_prompts. `shot` is the stored shot row, `scene` its scene; `screenplay`
// and `characters` as for the storyboard.
struct ShotPromptsRequest {
  std::string text;
  std::optional<Shot> shot;
  std::optional<Scene> scene;
  std::shared_ptr<const std::string> screenplay;
  std::vector<Character> characters;
};
struct ShotPrompts {
  std::string image_prompt;
  std::string video_prompt;
  std::string negative_prompt;
  std::string image_prompt_ru;
  std::string video_prompt_ru;
  std::string negative_prompt_ru;
};

// extract_characters / extract_locations: the current screenplay's content.
struct ExtractRequest {
  std::string text;
  std::string language = "en";
};

// quillary-style generate, source_type "text".
struct StyleTextRequest {
  std::string input_text;
};
// quillary-style generate, source_type "reference": the decoded file bytes.
struct StyleImageRequest {
  std::string image_bytes;  // raw JPEG, PNG or WEBP bytes
  std::string input_text;   // optional direction
};
struct StyleResult {
  std::string style_prompt_en;
};

// quillary-shot-package translate.
struct TranslateRequest {
  std::string final_prompt_en;
  std::optional<Shot> shot;  // its *_ru parts are reused where they match
};
struct Translation {
  std::string final_prompt_en;
  std::string final_prompt_ru;
};

// ---- the interface -------------------------------------------------------------

class Engine {
 public:
  virtual ~Engine() = default;
  virtual std::string name() const = 0;

  virtual Result<Screenplay> ideaToScript(const ScreenplayRequest& request) = 0;
  virtual Result<std::vector<Scene>> scriptToScenes(const BreakdownRequest& request) = 0;
  virtual Result<std::vector<Shot>> sceneToStoryboard(const StoryboardRequest& request) = 0;
  virtual Result<ShotPrompts> shotPrompts(const ShotPromptsRequest& request) = 0;
  virtual Result<std::vector<Character>> extractCharacters(const ExtractRequest& request) = 0;
  virtual Result<std::vector<Location>> extractLocations(const ExtractRequest& request) = 0;
  virtual Result<StyleResult> styleFromText(const StyleTextRequest& request) = 0;
  virtual Result<StyleResult> styleFromImage(const StyleImageRequest& request) = 0;
  virtual Result<Translation> translatePrompt(const TranslateRequest& request) = 0;
};

// The offline engine. Thread-safe: it keeps no state between calls.
std::unique_ptr<Engine> makeBuiltInEngine();

// The language a screenplay or idea is written in: "ru" or "en"; empty without letters.
std::string textLanguage(std::string_view text);

// JSON forms of the rows, keyed by column name (JSON columns as objects).
void to_json(nlohmann::json& j, const Scene& s);
void to_json(nlohmann::json& j, const Shot& s);
void to_json(nlohmann::json& j, const Character& c);
void to_json(nlohmann::json& j, const Location& l);
void to_json(nlohmann::json& j, const CharacterAppearance& a);
void to_json(nlohmann::json& j, const CharacterPersonality& p);
void to_json(nlohmann::json& j, const CharacterWardrobe& w);
void to_json(nlohmann::json& j, const ShotPrompts& p);
// Reads a stored row back (missing or null columns stay at their defaults).
void from_json(const nlohmann::json& j, Scene& s);
void from_json(const nlohmann::json& j, Shot& s);
// JSON columns may come as objects or as their JSON text.
void from_json(const nlohmann::json& j, Character& c);

}  // namespace quillary::engine
