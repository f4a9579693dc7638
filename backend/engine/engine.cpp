/*
 * Implements each engine task offline by checking the request's size and emptiness, choosing
 * Russian or English output, and handing parsed screenplay text to detail helpers that do the
 * generation. Screenplay tasks first split off an optional runtime preamble and parse the body
 * into scenes; a positive explicit target runtime wins over one read from the preamble.
 * Storyboards and shot prompts work from their scene alone unless a whole screenplay or character
 * rows are given; then sceneContext supplies a cast and a carried time of day. The rest maps rows
 * to and from JSON by column name, keeping defaults for missing, null or mistyped columns.
 */
#include "engine.h"

#include <cmath>

#include "internal.h"
#include "language.h"
#include "prompts.h"
#include "styles.h"
#include "text.h"

namespace quillary::engine {
namespace {

// 4 MiB is 4,194,304 bytes, compared against the raw byte size, preamble included, before any
// trimming or parsing.
constexpr size_t kMaxText = 4 * 1024 * 1024;  // a feature screenplay is ~200 KB

// Result has an implicit constructor from Error, so `return fail(...)` converts into whichever
// Result<T> the caller returns.
Error fail(std::string code, std::string message) { return Error{std::move(code), std::move(message)}; }

// True with a non-null screenplay holding non-whitespace text, or with at least one character row;
// a null or blank screenplay and no characters selects the scene-only path.
bool hasContext(const std::shared_ptr<const std::string>& screenplay, const std::vector<Character>& characters) {
  return (screenplay && !text::trimView(*screenplay).empty()) || !characters.empty();
}

// A request without a language of its own ("auto" or empty) is read in the sample's.
bool isRu(const std::string& language, std::string_view sample) { return detail::wantsRussian(language, sample); }

// Has no data members, so each answer depends only on its request.
class BuiltInEngine final : public Engine {
 public:
  std::string name() const override { return "built-in"; }

  // Example: target_runtime_seconds of 0 or -5 is ignored and the seconds read from the preamble
  // are used; with neither, secs stays empty.
  Result<Screenplay> ideaToScript(const ScreenplayRequest& r) override {
    if (r.text.size() > kMaxText) return fail("INPUT_TOO_LARGE", "the idea is too long");
    auto split = detail::splitRuntime(r.text, "USER IDEA:");
    std::string idea = text::trim(split.body);
    // Checked after trimming the body, so a preamble followed only by the marker and whitespace is
    // EMPTY_INPUT.
    if (idea.empty()) return fail("EMPTY_INPUT", "the idea is empty");
    std::optional<double> secs =
        r.target_runtime_seconds && *r.target_runtime_seconds > 0 ? r.target_runtime_seconds : split.seconds;
    // The language is judged from the trimmed idea, not from the preamble.
    return detail::writeScreenplay(idea, r.title, isRu(r.language, idea), secs);
  }

  // Splits with the "SCREENPLAY:" marker, then parses the body; the byte count checked is that of
  // the whole text, preamble included.
  Result<std::vector<Scene>> scriptToScenes(const BreakdownRequest& r) override {
    if (r.text.size() > kMaxText) return fail("INPUT_TOO_LARGE", "the screenplay is too long");
    auto split = detail::splitRuntime(r.text, "SCREENPLAY:");
    if (text::trim(split.body).empty()) return fail("EMPTY_INPUT", "the screenplay is empty");
    std::optional<double> secs =
        r.target_runtime_seconds && *r.target_runtime_seconds > 0 ? r.target_runtime_seconds : split.seconds;
    ParsedScript ps = parseScreenplay(split.body);
    // Non-blank text can still parse to no scenes, which is reported separately from EMPTY_INPUT.
    if (ps.scenes.empty()) return fail("NO_SCENES", "the screenplay has no scene text");
    std::string_view content = split.body;
    // Drops a leading UTF-8 byte order mark; content is a view into split.body, which lives until
    // the return.
    if (text::startsWith(content, "\xEF\xBB\xBF")) content.remove_prefix(3);
    // substr clamps its count, so texts shorter than 20000 bytes are sampled whole.
    return detail::breakdown(ps, content, isRu(r.language, content.substr(0, 20000)), secs);
  }

  // The scene text may arrive with or without its heading; the stored row's title is used to
  // supply one when missing.
  Result<std::vector<Shot>> sceneToStoryboard(const StoryboardRequest& r) override {
    if (r.text.size() > kMaxText) return fail("INPUT_TOO_LARGE", "the scene is too long");
    std::string body = text::trim(r.text);
    if (body.empty()) return fail("EMPTY_INPUT", "the scene text is empty");
    ParsedScript ps = parseScreenplay(body);
    // A first scene flagged prologue holds text that came before any heading, so it does not count
    // as a heading.
    bool hasHeading = !ps.scenes.empty() && !ps.scenes.front().prologue;
    // Reparses only when the stored title itself parses as a heading; the blank line keeps the
    // title apart from the body so the body becomes that heading's scene.
    if (!hasHeading && r.scene && !text::trim(r.scene->title).empty()) {
      Heading h;
      if (parseHeadingLine(r.scene->title, h)) {
        std::string joined = r.scene->title + "\n\n" + body;
        ps = parseScreenplay(joined);
      }
    }
    // Checked after the possible reparse, which can add a scene when the body alone gave none.
    if (ps.scenes.empty()) return fail("NO_SCENES", "the scene has no text");
    // A scene text holding several headings is storyboarded as its first scene
    // with the rest folded in, so nothing of it is dropped.
    ParsedScene scene = ps.scenes.front();
    // Later scenes contribute only their elements; their headings are dropped and the first
    // scene's heading stands for all.
    for (size_t k = 1; k < ps.scenes.size(); ++k)
      scene.elements.insert(scene.elements.end(), ps.scenes[k].elements.begin(), ps.scenes[k].elements.end());
    // Without a stored row a default Scene is used, so start and numbering come from its zero
    // defaults.
    Scene row = r.scene ? *r.scene : Scene{};
    // Scene-only path: no cast pointer is passed and the screenplay size is never checked.
    if (!hasContext(r.screenplay, r.characters)) return detail::storyboard(scene, row, isRu(r.language, body));
    // The screenplay is size-checked only when it will be read for context.
    if (r.screenplay && r.screenplay->size() > kMaxText) return fail("INPUT_TOO_LARGE", "the screenplay is too long");
    const auto& ctx = detail::sceneContext(&scene, body, r.scene, r.screenplay, r.characters);
    // a heading without a time of its own takes the one the screenplay carries to it
    if ((row.time_of_day.empty() || isContinuityTime(text::upper(row.time_of_day))) && !ctx.time.empty() &&
        !isContinuityTime(ctx.time))
      row.time_of_day = ctx.time;
    // The context cast is passed by address; ctx is alive until this call returns.
    return detail::storyboard(scene, row, isRu(r.language, body), &ctx.cast);
  }

  // r.text is not size-checked here, unlike the other text tasks.
  Result<ShotPrompts> shotPrompts(const ShotPromptsRequest& r) override {
    Shot shot = r.shot ? *r.shot : Shot{};
    // Any one of request text, shot action or storyboard text is enough to proceed.
    if (text::trim(r.text).empty() && shot.action.empty() && shot.storyboard_text.empty())
      return fail("EMPTY_INPUT", "the shot has no description");
    // Without context the shot is prompted as stored, lighting included.
    if (!hasContext(r.screenplay, r.characters)) return detail::shotPrompts(shot, r.scene, r.text);
    if (r.screenplay && r.screenplay->size() > kMaxText) return fail("INPUT_TOO_LARGE", "the screenplay is too long");
    // Without a stored scene the scene text is empty, so context comes only from the screenplay
    // and characters.
    std::string sceneText = r.scene ? text::trim(r.scene->script_text) : std::string();
    const auto& ctx = detail::sceneContext(nullptr, sceneText, r.scene, r.screenplay, r.characters);
    // a shot without lighting of its own is lit for the time the screenplay gives its scene
    if (text::trim(shot.lighting).empty() && r.scene) {
      Heading h;
      // The heading comes from the stored title, else from the first scene parsed out of its
      // script_text; with neither, h stays default and only the time below can fill it.
      if (!parseHeadingLine(r.scene->title, h)) {
        ParsedScript own = parseScreenplay(sceneText);
        if (!own.scenes.empty()) h = own.scenes.front().heading;
      }
      // The stored scene's own time, upper-cased, is preferred; an empty or continuity time falls
      // back to the screenplay context's time.
      std::string time = r.scene->time_of_day.empty() || isContinuityTime(text::upper(r.scene->time_of_day))
                             ? ctx.time
                             : text::upper(r.scene->time_of_day);
      // The heading's own concrete time is kept; only a missing or continuity time is replaced.
      if ((h.time_of_day.empty() || isContinuityTime(h.time_of_day)) && !time.empty()) h.time_of_day = time;
      // Lighting is derived only when a concrete time results; otherwise the shot keeps its empty
      // lighting.
      if (!h.time_of_day.empty() && !isContinuityTime(h.time_of_day))
        shot.lighting = detail::lightingFor(h, text::lower(sceneText), false);
    }
    return detail::shotPrompts(shot, r.scene, r.text, ctx);
  }

  // The whole text is parsed, with no preamble split, and the language sampled from its first
  // 20000 bytes.
  Result<std::vector<Character>> extractCharacters(const ExtractRequest& r) override {
    if (r.text.size() > kMaxText) return fail("INPUT_TOO_LARGE", "the screenplay is too long");
    if (text::trim(r.text).empty()) return fail("EMPTY_INPUT", "the screenplay is empty");
    ParsedScript ps = parseScreenplay(r.text);
    return detail::extractCharacters(ps, isRu(r.language, std::string_view(r.text).substr(0, 20000)));
  }

  // Same checks and language sampling as extractCharacters.
  Result<std::vector<Location>> extractLocations(const ExtractRequest& r) override {
    if (r.text.size() > kMaxText) return fail("INPUT_TOO_LARGE", "the screenplay is too long");
    if (text::trim(r.text).empty()) return fail("EMPTY_INPUT", "the screenplay is empty");
    ParsedScript ps = parseScreenplay(r.text);
    return detail::extractLocations(ps, isRu(r.language, std::string_view(r.text).substr(0, 20000)));
  }

  Result<StyleResult> styleFromText(const StyleTextRequest& r) override {
    if (text::trim(r.input_text).empty()) return fail("EMPTY_INPUT", "the style description is empty");
    // 64 KiB is 65,536 bytes; here emptiness is checked before size, the reverse of the screenplay
    // tasks.
    if (r.input_text.size() > 64 * 1024) return fail("INPUT_TOO_LARGE", "the style description is too long");
    return StyleResult{detail::styleFromText(r.input_text)};
  }

  Result<StyleResult> styleFromImage(const StyleImageRequest& r) override {
    std::vector<unsigned char> rgb;
    int w = 0, h = 0;
    std::string err;
    // The decoder fills rgb, w and h, or err, which becomes the error message.
    if (!detail::decodeImage(r.image_bytes, rgb, w, h, err)) return fail("INVALID_REFERENCE_IMAGE", err);
    // A decode can succeed yet report a zero dimension, which is rejected too.
    if (w <= 0 || h <= 0) return fail("INVALID_REFERENCE_IMAGE", "the image is empty");
    auto stats = detail::analyseImage(rgb, w, h);
    // Both the statistics and the picture traits are taken from the same decoded pixels.
    return StyleResult{detail::styleFromImage(stats, detail::pictureTraits(rgb, w, h), r.input_text)};
  }

  Result<Translation> translatePrompt(const TranslateRequest& r) override {
    if (text::trim(r.final_prompt_en).empty()) return fail("EMPTY_INPUT", "the prompt is empty");
    // 256 KiB is 262,144 bytes.
    if (r.final_prompt_en.size() > 256 * 1024) return fail("INPUT_TOO_LARGE", "the prompt is too long");
    // The English prompt is returned unchanged beside its translation.
    return Translation{r.final_prompt_en, detail::translatePrompt(r.final_prompt_en, r.shot)};
  }
};

// Leaves out untouched when the key is missing, null, or of a type get<T> cannot convert; nlohmann
// type errors derive from json::exception.
template <class T>
void get(const nlohmann::json& j, const char* key, T& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return;
  try {
    out = it->get<T>();
  } catch (const nlohmann::json::exception&) {
    // a column of another type keeps the default
  }
}

}  // namespace

// Each call returns a new instance owned by the caller.
std::unique_ptr<Engine> makeBuiltInEngine() { return std::make_unique<BuiltInEngine>(); }

std::string textLanguage(std::string_view text) { return detail::detectLanguage(text); }

// Writes all ten scene columns under their column names.
void to_json(nlohmann::json& j, const Scene& s) {
  j = {{"scene_number", s.scene_number},
       {"title", s.title},
       {"synopsis", s.synopsis},
       {"script_text", s.script_text},
       {"mood", s.mood},
       {"time_of_day", s.time_of_day},
       {"start_seconds", s.start_seconds},
       {"end_seconds", s.end_seconds},
       {"duration_seconds", s.duration_seconds},
       {"status", s.status}};
}

// characters_visible becomes a JSON array of strings.
void to_json(nlohmann::json& j, const Shot& s) {
  j = {{"shot_number", s.shot_number},
       {"start_seconds", s.start_seconds},
       {"end_seconds", s.end_seconds},
       {"duration_seconds", s.duration_seconds},
       {"shot_size", s.shot_size},
       {"camera_angle", s.camera_angle},
       {"camera_movement", s.camera_movement},
       {"composition", s.composition},
       {"characters_visible", s.characters_visible},
       {"action", s.action},
       {"location", s.location},
       {"lighting", s.lighting},
       {"emotion", s.emotion},
       {"dialogue", s.dialogue},
       {"audio_notes", s.audio_notes},
       {"continuity_notes", s.continuity_notes},
       {"storyboard_text", s.storyboard_text},
       {"image_prompt", s.image_prompt},
       {"video_prompt", s.video_prompt},
       {"negative_prompt", s.negative_prompt},
       {"image_prompt_ru", s.image_prompt_ru},
       {"video_prompt_ru", s.video_prompt_ru},
       {"negative_prompt_ru", s.negative_prompt_ru},
       {"final_prompt_en", s.final_prompt_en},
       {"final_prompt_ru", s.final_prompt_ru},
       {"status", s.status}};
}

void to_json(nlohmann::json& j, const CharacterAppearance& a) {
  j = {{"gender", a.gender},       {"approximate_age", a.approximate_age},
       {"body_type", a.body_type}, {"face", a.face},
       {"hair", a.hair},           {"eyes", a.eyes},
       {"skin", a.skin},           {"distinguishing_features", a.distinguishing_features}};
}
void to_json(nlohmann::json& j, const CharacterPersonality& p) { j = {{"activity", p.activity}, {"traits", p.traits}}; }
void to_json(nlohmann::json& j, const CharacterWardrobe& w) {
  j = {{"wardrobe", w.wardrobe}, {"footwear", w.footwear}, {"accessories", w.accessories}};
}

// The nested appearance, personality and wardrobe structs become objects through the to_json
// overloads above.
void to_json(nlohmann::json& j, const Character& c) {
  j = {{"name", c.name},
       {"role", c.role},
       {"description", c.description},
       {"appearance", c.appearance},
       {"personality", c.personality},
       {"wardrobe", c.wardrobe},
       {"master_prompt", c.master_prompt},
       {"approved", c.approved},
       {"sort_order", c.sort_order}};
}

void to_json(nlohmann::json& j, const Location& l) {
  j = {{"name", l.name},
       {"description", l.description},
       {"visual_style", l.visual_style},
       {"architecture_or_nature", l.architecture_or_nature},
       {"lighting", l.lighting},
       {"atmosphere", l.atmosphere},
       {"time_of_day", l.time_of_day},
       {"color_palette", l.color_palette},
       {"continuity_rules", l.continuity_rules},
       {"master_prompt", l.master_prompt},
       {"approved", l.approved},
       {"sort_order", l.sort_order}};
}

// Only the six prompt parts; the final prompts are not part of ShotPrompts.
void to_json(nlohmann::json& j, const ShotPrompts& p) {
  j = {{"image_prompt", p.image_prompt},       {"video_prompt", p.video_prompt},
       {"negative_prompt", p.negative_prompt}, {"image_prompt_ru", p.image_prompt_ru},
       {"video_prompt_ru", p.video_prompt_ru}, {"negative_prompt_ru", p.negative_prompt_ru}};
}

void from_json(const nlohmann::json& j, Scene& s) {
  // A non-object leaves s unchanged.
  if (!j.is_object()) return;
  get(j, "scene_number", s.scene_number);
  get(j, "title", s.title);
  get(j, "synopsis", s.synopsis);
  get(j, "script_text", s.script_text);
  get(j, "mood", s.mood);
  get(j, "time_of_day", s.time_of_day);
  get(j, "start_seconds", s.start_seconds);
  get(j, "end_seconds", s.end_seconds);
  get(j, "duration_seconds", s.duration_seconds);
  get(j, "status", s.status);
}

void from_json(const nlohmann::json& j, Shot& s) {
  if (!j.is_object()) return;
  get(j, "shot_number", s.shot_number);
  get(j, "start_seconds", s.start_seconds);
  get(j, "end_seconds", s.end_seconds);
  get(j, "duration_seconds", s.duration_seconds);
  // String columns go through a key-to-member table, so a new string column needs one entry here.
  for (auto [k, v] :
       std::initializer_list<std::pair<const char*, std::string*>>{{"shot_size", &s.shot_size},
                                                                   {"camera_angle", &s.camera_angle},
                                                                   {"camera_movement", &s.camera_movement},
                                                                   {"composition", &s.composition},
                                                                   {"action", &s.action},
                                                                   {"location", &s.location},
                                                                   {"lighting", &s.lighting},
                                                                   {"emotion", &s.emotion},
                                                                   {"dialogue", &s.dialogue},
                                                                   {"audio_notes", &s.audio_notes},
                                                                   {"continuity_notes", &s.continuity_notes},
                                                                   {"storyboard_text", &s.storyboard_text},
                                                                   {"image_prompt", &s.image_prompt},
                                                                   {"video_prompt", &s.video_prompt},
                                                                   {"negative_prompt", &s.negative_prompt},
                                                                   {"image_prompt_ru", &s.image_prompt_ru},
                                                                   {"video_prompt_ru", &s.video_prompt_ru},
                                                                   {"negative_prompt_ru", &s.negative_prompt_ru},
                                                                   {"final_prompt_en", &s.final_prompt_en},
                                                                   {"final_prompt_ru", &s.final_prompt_ru},
                                                                   {"status", &s.status}})
    get(j, k, *v);
  // Names are appended to whatever s already holds; a non-array value is ignored and non-string
  // elements are skipped.
  auto it = j.find("characters_visible");
  if (it != j.end() && it->is_array())
    for (const auto& v : *it)
      if (v.is_string()) s.characters_visible.push_back(v.get<std::string>());
}

namespace {

// A JSON column as stored: an object, or its text.
nlohmann::json objectColumn(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  // Missing, unparsable or non-object columns all yield an empty object, so every get on it finds
  // nothing and defaults stay.
  if (it == j.end()) return nlohmann::json::object();
  if (it->is_object()) return *it;
  if (it->is_string()) {
    // With exceptions off, bad text parses to a discarded value, which is not an object and falls
    // through.
    auto parsed = nlohmann::json::parse(it->get<std::string>(), nullptr, false);
    if (parsed.is_object()) return parsed;
  }
  return nlohmann::json::object();
}

}  // namespace

void from_json(const nlohmann::json& j, Character& c) {
  // approved is not read, so it keeps its default.
  if (!j.is_object()) return;
  get(j, "name", c.name);
  get(j, "role", c.role);
  get(j, "description", c.description);
  get(j, "master_prompt", c.master_prompt);
  get(j, "sort_order", c.sort_order);
  const auto a = objectColumn(j, "appearance");
  for (auto [k, v] : std::initializer_list<std::pair<const char*, std::string*>>{
           {"gender", &c.appearance.gender},
           {"approximate_age", &c.appearance.approximate_age},
           {"body_type", &c.appearance.body_type},
           {"face", &c.appearance.face},
           {"hair", &c.appearance.hair},
           {"eyes", &c.appearance.eyes},
           {"skin", &c.appearance.skin},
           {"distinguishing_features", &c.appearance.distinguishing_features}})
    get(a, k, *v);
  const auto p = objectColumn(j, "personality");
  get(p, "activity", c.personality.activity);
  get(p, "traits", c.personality.traits);
  const auto w = objectColumn(j, "wardrobe");
  get(w, "wardrobe", c.wardrobe.wardrobe);
  get(w, "footwear", c.wardrobe.footwear);
  get(w, "accessories", c.wardrobe.accessories);
}

}  // namespace quillary::engine
