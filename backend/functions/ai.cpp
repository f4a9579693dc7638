// quillary-ai: the text tasks on screenplay, scenes, shots, characters and
// locations, and the two tasks that give a new project its first screenplay.
#include <cctype>
#include <cmath>
#include <map>

#include "module.h"
#include "query.h"
#include "script_versions.h"
#include "util.h"

namespace qf {
namespace {

namespace eng = quillary::engine;
using qb::json;

// Request bodies above 8 * 1024 * 1024 = 8,388,608 bytes are refused by read_body. Every task
// carries its screenplay or idea text inside the body, so this limit also caps the longest text
// any task accepts.
constexpr std::size_t kMaxBody = 8 * 1024 * 1024;

// An empty string becomes JSON null, so optional text columns hold NULL rather than "". For
// example, a scene without a mood stores mood = NULL. A string made only of blanks is not empty,
// so it is stored as it is.
json nz(const std::string& s) { return s.empty() ? json(nullptr) : json(s); }
// Copies a row into nlohmann::json by dumping it to text and parsing it again. eng::from_json is
// always called with the result of this function below.
nlohmann::json plain(const json& j) { return nlohmann::json::parse(j.dump()); }
// Serializes any value that has a nlohmann::json conversion to its JSON text. This is the form
// written to the characters' appearance, personality and wardrobe columns.
template <class T>
std::string doc(const T& v) {
  nlohmann::json j = v;
  return j.dump();
}

// Builds the status and code pair that reply_error sends back, in the same shape that the need_
// and opt_ checks return.
Failure refused(int status, const char* code) { return Failure{status, code}; }

// A new version of the project's screenplay, made current.
std::string insert_script(qb::Tx& tx, const std::string& user, const std::string& project, const std::string& language,
                          const std::string& title, const std::string& logline, const std::string& synopsis,
                          const std::string& content) {
  // Empty title, logline and synopsis become NULL through nz, but content is stored even when
  // empty. The returned id is the "id" of the row that add_script_version reports.
  qb::ScriptVersion v;
  v.user_id = user;
  v.project_id = project;
  v.language = language;
  v.title = nz(title);
  v.logline = nz(logline);
  v.synopsis = nz(synopsis);
  v.content = content;
  auto row = qb::add_script_version(tx, v);
  // Only a fault can refuse it here: the project is the user's and the
  // language one of the two.
  if (auto* f = std::get_if<qb::StoreFailure>(&row)) throw qb::StoreFault(*f);
  return std::get<qb::json>(row)["id"].get<std::string>();
}

// Each call inserts a row with a fresh uuid. A scene with no status from the engine is stored as
// "generated". created_at and updated_at both take the caller's now, so every scene of one
// breakdown shares one timestamp.
void insert_scene(qb::Tx& tx, const std::string& user, const std::string& project, const std::string& script,
                  const eng::Scene& s, const std::string& now) {
  qb::insert_row(tx, "scenes",
                 {{"id", qb::new_uuid()},
                  {"user_id", user},
                  {"project_id", project},
                  {"script_id", script},
                  {"scene_number", s.scene_number},
                  {"title", nz(s.title)},
                  {"synopsis", nz(s.synopsis)},
                  {"script_text", nz(s.script_text)},
                  {"mood", nz(s.mood)},
                  {"time_of_day", nz(s.time_of_day)},
                  {"start_seconds", s.start_seconds},
                  {"end_seconds", s.end_seconds},
                  {"duration_seconds", s.duration_seconds},
                  {"status", s.status.empty() ? "generated" : s.status},
                  {"created_at", now},
                  {"updated_at", now}});
}

void insert_shot(qb::Tx& tx, const std::string& user, const std::string& scene, const eng::Shot& s,
                 const std::string& now) {
  // The visible characters are a list kept in one column as JSON text, for example
  // ["ANNA","BORIS"]. shot_prompts parses that text back into a list.
  nlohmann::json who = s.characters_visible;
  qb::insert_row(tx, "shots",
                 {{"id", qb::new_uuid()},
                  {"user_id", user},
                  {"scene_id", scene},
                  {"shot_number", s.shot_number},
                  {"start_seconds", s.start_seconds},
                  {"end_seconds", s.end_seconds},
                  {"duration_seconds", s.duration_seconds},
                  {"shot_size", nz(s.shot_size)},
                  {"camera_angle", nz(s.camera_angle)},
                  {"camera_movement", nz(s.camera_movement)},
                  {"composition", nz(s.composition)},
                  {"characters_visible", who.dump()},
                  {"action", nz(s.action)},
                  {"location", nz(s.location)},
                  {"lighting", nz(s.lighting)},
                  {"emotion", nz(s.emotion)},
                  {"dialogue", nz(s.dialogue)},
                  {"audio_notes", nz(s.audio_notes)},
                  {"continuity_notes", nz(s.continuity_notes)},
                  {"storyboard_text", nz(s.storyboard_text)},
                  {"image_prompt", nz(s.image_prompt)},
                  {"video_prompt", nz(s.video_prompt)},
                  {"negative_prompt", nz(s.negative_prompt)},
                  {"image_prompt_ru", nz(s.image_prompt_ru)},
                  {"video_prompt_ru", nz(s.video_prompt_ru)},
                  {"negative_prompt_ru", nz(s.negative_prompt_ru)},
                  {"status", s.status.empty() ? "generated" : s.status},
                  {"created_at", now},
                  {"updated_at", now}});
}

// Turns a successful but empty list into an EMPTY_RESULT error; for "scenes" the message reads "no
// scenes were found". Errors and non-empty lists pass through untouched. Because callers wrap the
// engine call itself, an empty list reaches run_charged as a failed engine result.
template <class T>
eng::Result<std::vector<T>> non_empty(eng::Result<std::vector<T>> r, const char* what) {
  if (r.ok() && r.value().empty()) return eng::Error{"EMPTY_RESULT", std::string("no ") + what + " were found"};
  return r;
}

// Built by handle only after the project has passed the ownership check. m, call, res and body
// refer to objects living in handle's call, so a Request must not outlive it. project is the owned
// project row, and text is the optional "text" field, empty when absent.
struct Request {
  Module& m;
  const qb::FunctionCall& call;
  httplib::Response& res;
  const json& body;
  std::string user;
  std::string project_id;
  json project;
  std::string text;
};

// Each task passes its Charge to run_charged together with an engine call and a save callback. All
// six share the error code AI_GENERATION_FAILED.
const Charge kScenes{"script_to_scenes", 3, "AI_GENERATION_FAILED", "Scene breakdown"};
const Charge kStoryboard{"scene_to_storyboard", 3, "AI_GENERATION_FAILED", "Storyboard"};
const Charge kPrompts{"shot_prompts", 5, "AI_GENERATION_FAILED", "Shot prompt"};
const Charge kCharacters{"extract_characters", 4, "AI_GENERATION_FAILED", "Character extraction"};
const Charge kLocations{"extract_locations", 3, "AI_GENERATION_FAILED", "Location extraction"};
const Charge kIdea{"idea_to_script", 8, "AI_GENERATION_FAILED", "Screenplay generation"};

// target_runtime_seconds: null, or a number of seconds (0 counts as none).
std::optional<Failure> read_runtime(const json& body, std::optional<double>& out) {
  // A missing or null field leaves out unset. A non-number, NaN, infinity or negative value is
  // refused with INVALID_TARGET_RUNTIME. A value such as 90 sets out to 90.0.
  if (auto it = body.find("target_runtime_seconds"); it != body.end() && !it->is_null()) {
    if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < 0)
      return refused(400, "INVALID_TARGET_RUNTIME");
    if (it->get<double>() > 0) out = it->get<double>();
  }
  return std::nullopt;
}

// Without a language of its own, a screenplay or idea is written and stored in
// the language of its text, so an English text never gets Russian output.
std::string written_language(const std::string& text) {
  // textLanguage answers empty when it cannot tell the language, and then "ru" is used. The result
  // is only ever passed as the fallback argument of need_language.
  std::string detected = eng::textLanguage(text);
  return detected.empty() ? "ru" : detected;
}

// Checks run in order: non-blank text, title, language, then runtime. Each failure replies at once
// and stops. The title starts as the project's title and can be replaced by the body's "title".
// The engine call and the storing of the version both run through run_charged.
void idea_to_script(Request& q) {
  if (qb::trim(q.text).empty()) return reply_error(q.res, refused(400, "INVALID_TEXT"));
  std::string title = q.project["title"].is_string() ? q.project["title"].get<std::string>() : "";
  std::string language;
  if (auto f = opt_string(q.body, "title", title, "INVALID_TITLE")) return reply_error(q.res, *f);
  if (auto f = need_language(q.body, language, written_language(q.text))) return reply_error(q.res, *f);
  std::optional<double> runtime;
  if (auto f = read_runtime(q.body, runtime)) return reply_error(q.res, *f);
  eng::ScreenplayRequest req{q.text, title, language, runtime};
  run_charged<eng::Screenplay>(
      q.m, q.res, q.user, q.project_id, kIdea,
      [&]() -> eng::Result<eng::Screenplay> {
        auto r = q.m.engine->ideaToScript(req);
        // A screenplay made only of blanks counts as a failed generation, so no empty version is
        // ever stored.
        if (r.ok() && qb::trim(r.value().content).empty()) return eng::Error{"EMPTY_RESULT", "the screenplay is empty"};
        return r;
      },
      [&](qb::Tx& tx, eng::Screenplay& s) {
        // When the engine returns no title, the requested title is used in both the stored version
        // and the reply, so the two always agree.
        std::string id = insert_script(tx, q.user, q.project_id, language, s.title.empty() ? title : s.title, s.logline,
                                       s.synopsis, s.content);
        return json{{"script_id", id}, {"logline", s.logline}, {"title", s.title.empty() ? title : s.title}};
      });
}

// Runs the same checks as idea_to_script but never calls the engine. The body's text becomes the
// new version as sent. Logline and synopsis are stored as NULL through nz, and the reply reports
// logline as null.
void import_script(Request& q) {
  if (qb::trim(q.text).empty()) return reply_error(q.res, refused(400, "INVALID_TEXT"));
  std::string title = q.project["title"].is_string() ? q.project["title"].get<std::string>() : "";
  std::string language;
  if (auto f = opt_string(q.body, "title", title, "INVALID_TITLE")) return reply_error(q.res, *f);
  if (auto f = need_language(q.body, language, written_language(q.text))) return reply_error(q.res, *f);
  std::optional<double> runtime;  // kept on the project by the client; checked so bad input is refused
  if (auto f = read_runtime(q.body, runtime)) return reply_error(q.res, *f);
  // Free: no reservation and no usage row; the text is stored as sent.
  std::string id = q.m.services.store.write(
      [&](qb::Tx& tx) { return insert_script(tx, q.user, q.project_id, language, title, "", "", q.text); });
  reply_ok(q.res, {{"script_id", id}, {"logline", nullptr}, {"title", title}});
}

// The script the client names must be one of this project's; the project
// must have a current screenplay.
std::optional<json> breakdown_script(Request& q, json& current) {
  // Fills current for the caller on every path that gets past the first check. It returns the
  // current version when script_id is absent, empty or equal to the current id. Otherwise it looks
  // the id up only among this project's and user's scripts. On every failure the reply has already
  // been sent, so callers simply return.
  auto cur = current_script(q.m.services.store, q.user, q.project_id);
  if (!cur) {
    reply_error(q.res, refused(404, "CURRENT_SCREENPLAY_NOT_FOUND"));
    return std::nullopt;
  }
  current = *cur;
  std::string script_id;
  if (auto f = opt_string(q.body, "script_id", script_id, "INVALID_SCRIPT_ID")) {
    reply_error(q.res, *f);
    return std::nullopt;
  }
  if (script_id.empty() || script_id == current["id"]) return current;
  auto rows = q.m.services.store.read([&](qb::Tx& tx) {
    return tx.query("SELECT id, language, content FROM scripts WHERE id = ? AND project_id = ? AND user_id = ?",
                    {script_id, q.project_id, q.user});
  });
  if (rows.empty()) {
    reply_error(q.res, refused(404, "SCRIPT_NOT_FOUND"));
    return std::nullopt;
  }
  return rows[0];
}

// A scene's heading and text with runs of white space made one blank: what
// decides whether a new breakdown left the scene unchanged.
std::string scene_key(const json& title, const json& text) {
  // Example: a title of "  INT. HALL " and a text of "A\n\n  door" give "INT. HALL\nA door\n". A
  // part that is not a string adds only "\n". Case is kept, so a change of letter case counts as a
  // different scene.
  std::string out;
  for (const json* part : {&title, &text}) {
    std::string s = part->is_string() ? qb::trim(part->get<std::string>()) : "";
    bool blank = false;
    for (char c : s) {
      if (std::isspace(static_cast<unsigned char>(c))) {
        blank = true;
        continue;
      }
      if (blank) out += ' ';
      blank = false;
      out += c;
    }
    out += '\n';
  }
  return out;
}

// Reported to the client as kept and kept_shots: how many old scene rows were reused, and how many
// shots those rows carried.
struct Kept {
  std::size_t scenes = 0;
  int64_t shots = 0;
};

// Writes a breakdown of `script_id`. Shots and prompts are paid work, so a new
// scene whose heading and text equal an old scene's keeps that scene's row (and
// with it its shots); only its place and times follow the new breakdown. The
// old scenes are those of the same screenplay version or, for a version not
// broken down yet, those of the latest earlier version that was. Old scenes of
// this version that found no match go, their shots with them.
Kept store_breakdown(qb::Tx& tx, const std::string& user, const std::string& project, const std::string& script_id,
                     const std::vector<eng::Scene>& scenes) {
  // The subquery counts each scene's shots, so the kept-shot total needs no further query.
  // Ordering by scene_number decides which of several equal old scenes is matched first.
  const char* of_script =
      "SELECT s.id, s.title, s.script_text, (SELECT COUNT(*) FROM shots h WHERE h.scene_id = s.id) AS shots "
      "FROM scenes s WHERE s.project_id = ? AND s.script_id = ? AND s.user_id = ? ORDER BY s.scene_number";
  auto old = tx.query(of_script, {project, script_id, user});
  // If this version already has scenes, it is matched against itself. Otherwise the old set is
  // taken from the other version with the highest version_number among those that have scenes.
  // When no version has scenes, old stays empty and every scene is inserted.
  bool same_version = !old.empty();
  if (!same_version) {
    auto earlier = tx.query(
        "SELECT s.script_id FROM scenes s JOIN scripts c ON c.id = s.script_id WHERE s.project_id = ? AND "
        "s.user_id = ? AND s.script_id <> ? ORDER BY c.version_number DESC LIMIT 1",
        {project, user, script_id});
    if (!earlier.empty()) old = tx.query(of_script, {project, earlier[0]["script_id"], user});
  }
  // The multimap keeps duplicate keys. find returns the earliest-inserted of equal keys, and erase
  // removes that one entry, so each old row is reused at most once.
  std::multimap<std::string, std::size_t> unused;  // key -> index into old, first ones first
  for (std::size_t i = 0; i < old.size(); ++i) unused.emplace(scene_key(old[i]["title"], old[i]["script_text"]), i);
  std::vector<bool> matched(old.size(), false);
  Kept kept;
  std::string now = qb::now_iso();
  for (const auto& s : scenes) {
    // Example: new scenes [A, B, A] against old [A, C]. The first A reuses old A, B is inserted,
    // and the second A is inserted fresh because old A's entry is already gone.
    auto it = unused.find(scene_key(json(s.title), json(s.script_text)));
    if (it == unused.end()) {
      insert_scene(tx, user, project, script_id, s, now);
      continue;
    }
    const json& row = old[it->second];
    matched[it->second] = true;
    unused.erase(it);
    // Only the scene's place and times change. Title, text, mood and synopsis keep the old row's
    // values. A row borrowed from another version is moved onto this script_id, so it no longer
    // belongs to that version.
    tx.exec(
        "UPDATE scenes SET script_id = ?, scene_number = ?, start_seconds = ?, end_seconds = ?, "
        "duration_seconds = ?, updated_at = ? WHERE id = ? AND user_id = ?",
        {script_id, s.scene_number, s.start_seconds, s.end_seconds, s.duration_seconds, now, row["id"], user});
    ++kept.scenes;
    kept.shots += row["shots"].is_number() ? row["shots"].get<int64_t>() : 0;
  }
  // When the old set came from another version, its unmatched scenes are left with that version
  // untouched.
  if (same_version)
    for (std::size_t i = 0; i < old.size(); ++i)
      if (!matched[i]) tx.exec("DELETE FROM scenes WHERE id = ? AND user_id = ?", {old[i]["id"], user});
  return kept;
}

// The body's text, when not blank, is broken down instead of the stored content. The language
// defaults to the chosen script's. A target runtime comes only from the project, and only when it
// is a positive number.
void script_to_scenes(Request& q) {
  json current;
  auto script = breakdown_script(q, current);
  if (!script) return;
  std::string language;
  if (auto f = need_language(q.body, language, (*script)["language"])) return reply_error(q.res, *f);
  std::string text = qb::trim(q.text).empty() ? (*script)["content"].get<std::string>() : q.text;
  if (qb::trim(text).empty()) return reply_error(q.res, refused(400, "SCREENPLAY_EMPTY"));
  eng::BreakdownRequest req{text, language, std::nullopt};
  if (q.project["target_runtime_seconds"].is_number() && q.project["target_runtime_seconds"].get<double>() > 0)
    req.target_runtime_seconds = q.project["target_runtime_seconds"].get<double>();
  std::string script_id = (*script)["id"];
  run_charged<std::vector<eng::Scene>>(
      q.m, q.res, q.user, q.project_id, kScenes, [&] { return non_empty(q.m.engine->scriptToScenes(req), "scenes"); },
      [&](qb::Tx& tx, std::vector<eng::Scene>& scenes) {
        auto kept = store_breakdown(tx, q.user, q.project_id, script_id, scenes);
        // Each kept scene was counted once for one new scene, so kept.scenes never exceeds
        // scenes.size() and replaced cannot wrap. For example, 10 scenes with 7 kept give replaced
        // = 3.
        return json{{"script_id", script_id},
                    {"scenes", scenes.size()},
                    {"kept", kept.scenes},
                    {"kept_shots", kept.shots},
                    {"replaced", scenes.size() - kept.scenes}};
      });
}

// The scene must belong to this project and user, and its row gains its script's language as
// script_language. When a script_id is given but is not among the project's scripts, a marker row
// is appended. One row therefore means success, none means SCENE_NOT_FOUND, and two mean
// SCRIPT_NOT_FOUND.
std::optional<json> owned_scene(Request& q) {
  std::string scene_id;
  if (auto f = need_string(q.body, "scene_id", scene_id, "INVALID_SCENE_ID")) {
    reply_error(q.res, *f);
    return std::nullopt;
  }
  std::string script_id;
  if (auto f = opt_string(q.body, "script_id", script_id, "INVALID_SCRIPT_ID")) {
    reply_error(q.res, *f);
    return std::nullopt;
  }
  auto rows = q.m.services.store.read([&](qb::Tx& tx) {
    auto scene = tx.query(
        "SELECT s.*, c.language AS script_language FROM scenes s JOIN scripts c ON c.id = s.script_id "
        "WHERE s.id = ? AND s.project_id = ? AND s.user_id = ?",
        {scene_id, q.project_id, q.user});
    if (!script_id.empty() && !scene.empty() &&
        tx.query("SELECT 1 FROM scripts WHERE id = ? AND project_id = ? AND user_id = ?",
                 {script_id, q.project_id, q.user})
            .empty())
      scene.push_back(json{{"foreign_script", true}});
    return scene;
  });
  if (rows.size() != 1) {
    reply_error(q.res, refused(404, rows.empty() ? "SCENE_NOT_FOUND" : "SCRIPT_NOT_FOUND"));
    return std::nullopt;
  }
  return rows[0];
}

eng::Scene scene_of(const json& row) {
  eng::Scene s;
  eng::from_json(plain(row), s);
  return s;
}

// The whole screenplay the scene is part of and the project's character bible: people
// and a time of day that one scene's text does not say itself.
template <class R>
void add_context(Request& q, const json& scene, R& req) {
  // The script and the character bible are read in one read transaction. If the script row is
  // missing, req.screenplay is left as the caller set it. Characters arrive ordered by sort_order,
  // then name, and rows with an empty name are dropped.
  std::string script_id = scene["script_id"].is_string() ? scene["script_id"].get<std::string>() : "";
  json found = q.m.services.store.read([&](qb::Tx& tx) {
    json out = json::object();
    auto script = tx.query("SELECT content FROM scripts WHERE id = ? AND project_id = ? AND user_id = ?",
                           {script_id, q.project_id, q.user});
    if (!script.empty() && script[0]["content"].is_string()) out["content"] = script[0]["content"];
    out["characters"] = tx.query(
        "SELECT name, role, description, appearance, personality, wardrobe, sort_order FROM characters "
        "WHERE project_id = ? AND user_id = ? ORDER BY sort_order, name",
        {q.project_id, q.user});
    return out;
  });
  // The screenplay is held through a shared pointer to a const string.
  if (found.contains("content"))
    req.screenplay = std::make_shared<const std::string>(found["content"].get<std::string>());
  for (const auto& row : found["characters"]) {
    eng::Character c;
    eng::from_json(plain(row), c);
    if (!c.name.empty()) req.characters.push_back(std::move(c));
  }
}

void scene_to_storyboard(Request& q) {
  auto scene = owned_scene(q);
  if (!scene) return;
  std::string language;
  if (auto f = need_language(q.body, language, (*scene)["script_language"])) return reply_error(q.res, *f);
  std::string text = q.text;
  // Takes the first candidate that is not blank. A blank script_text is assigned but still counts
  // as blank, so synopsis is tried next. The fixed phrase is used only when all candidates are
  // blank.
  for (const char* k : {"script_text", "synopsis"})
    if (qb::trim(text).empty() && (*scene)[k].is_string()) text = (*scene)[k];
  if (qb::trim(text).empty()) text = "Storyboard this scene";
  eng::StoryboardRequest req{text, language, scene_of(*scene), nullptr, {}};
  add_context(q, *scene, req);
  std::string scene_id = (*scene)["id"];
  run_charged<std::vector<eng::Shot>>(
      q.m, q.res, q.user, q.project_id, kStoryboard,
      [&] { return non_empty(q.m.engine->sceneToStoryboard(req), "shots"); },
      [&](qb::Tx& tx, std::vector<eng::Shot>& shots) -> Saved {
        // The scene may have gone (a new breakdown) while the AI worked.
        if (tx.query("SELECT 1 FROM scenes WHERE id = ? AND user_id = ?", {scene_id, q.user}).empty())
          return Failure{404, "SCENE_NOT_FOUND"};
        // All of the scene's shots are removed before the new ones are inserted, so a re-run
        // replaces them rather than adding to them. This happens in the same transaction as the
        // existence check above.
        tx.exec("DELETE FROM shots WHERE scene_id = ? AND user_id = ?", {scene_id, q.user});
        std::string now = qb::now_iso();
        for (const auto& s : shots) insert_shot(tx, q.user, scene_id, s, now);
        return json{{"scene_id", scene_id}, {"shots", shots.size()}};
      });
}

void shot_prompts(Request& q) {
  auto scene = owned_scene(q);
  if (!scene) return;
  std::string shot_id;
  if (auto f = need_string(q.body, "shot_id", shot_id, "INVALID_SHOT_ID")) return reply_error(q.res, *f);
  std::string language;
  if (auto f = need_language(q.body, language, "en")) return reply_error(q.res, *f);
  auto rows = q.m.services.store.read([&](qb::Tx& tx) {
    return tx.query("SELECT * FROM shots WHERE id = ? AND scene_id = ? AND user_id = ?",
                    {shot_id, (*scene)["id"], q.user});
  });
  if (rows.empty()) return reply_error(q.res, refused(404, "SHOT_NOT_FOUND"));
  json row = rows[0];
  // Stored shots keep characters_visible as JSON text. If that text does not parse to an array, or
  // the column is NULL, an empty array is used so from_json always receives a list.
  if (row["characters_visible"].is_string()) {
    json parsed;
    qb::parse_json_body(row["characters_visible"].get<std::string>(), parsed);
    row["characters_visible"] = parsed;
  }
  if (!row["characters_visible"].is_array()) row["characters_visible"] = json::array();
  eng::Shot shot;
  eng::from_json(plain(row), shot);
  std::string text = q.text;
  // The first non-blank of the body's text, storyboard_text and action is used, then "Generate
  // prompts".
  for (const char* k : {"storyboard_text", "action"})
    if (qb::trim(text).empty() && row[k].is_string()) text = row[k];
  if (qb::trim(text).empty()) text = "Generate prompts";
  eng::ShotPromptsRequest req{text, shot, scene_of(*scene), nullptr, {}};
  add_context(q, *scene, req);
  run_charged<eng::ShotPrompts>(
      q.m, q.res, q.user, q.project_id, kPrompts, [&] { return q.m.engine->shotPrompts(req); },
      [&](qb::Tx& tx, eng::ShotPrompts& p) -> Saved {
        // The cached full prompt and its translation belong to the old parts.
        int64_t n = tx.exec(
            "UPDATE shots SET image_prompt = ?, video_prompt = ?, negative_prompt = ?, image_prompt_ru = ?, "
            "video_prompt_ru = ?, negative_prompt_ru = ?, final_prompt_en = NULL, final_prompt_ru = NULL, "
            "final_prompt_style_id = NULL, updated_at = ? WHERE id = ? AND user_id = ?",
            {p.image_prompt, p.video_prompt, p.negative_prompt, nz(p.image_prompt_ru), nz(p.video_prompt_ru),
             nz(p.negative_prompt_ru), qb::now_iso(), shot_id, q.user});
        if (n != 1) return Failure{404, "SHOT_NOT_FOUND"};
        return json{{"shot_id", shot_id}};
      });
}

// Works only on the current screenplay's stored content; the body's text is not read. Each run
// replaces the project's whole character or location list.
void extract(Request& q, bool characters) {
  auto script = current_script(q.m.services.store, q.user, q.project_id);
  if (!script) return reply_error(q.res, refused(404, "CURRENT_SCREENPLAY_NOT_FOUND"));
  std::string language;
  if (auto f = need_language(q.body, language, (*script)["language"])) return reply_error(q.res, *f);
  eng::ExtractRequest req{(*script)["content"], language};
  if (qb::trim(req.text).empty()) return reply_error(q.res, refused(400, "SCREENPLAY_EMPTY"));
  // now is taken before the engine runs, so the stored rows' timestamps mark when the request
  // started, not when it was saved.
  std::string now = qb::now_iso();
  if (characters) {
    run_charged<std::vector<eng::Character>>(
        q.m, q.res, q.user, q.project_id, kCharacters,
        [&] { return non_empty(q.m.engine->extractCharacters(req), "characters"); },
        [&](qb::Tx& tx, std::vector<eng::Character>& list) {
          // Every earlier character of the project goes, including ones marked approved. The list
          // then holds only the engine's result, with approved taken from each returned character.
          tx.exec("DELETE FROM characters WHERE project_id = ? AND user_id = ?", {q.project_id, q.user});
          for (const auto& c : list)
            qb::insert_row(tx, "characters",
                           {{"id", qb::new_uuid()},
                            {"user_id", q.user},
                            {"project_id", q.project_id},
                            {"name", c.name},
                            {"role", nz(c.role)},
                            {"description", nz(c.description)},
                            {"appearance", doc(c.appearance)},
                            {"personality", doc(c.personality)},
                            {"wardrobe", doc(c.wardrobe)},
                            {"master_prompt", nz(c.master_prompt)},
                            {"approved", c.approved ? 1 : 0},
                            {"sort_order", c.sort_order},
                            {"created_at", now},
                            {"updated_at", now}});
          return json{{"characters", list.size()}};
        });
  } else {
    run_charged<std::vector<eng::Location>>(
        q.m, q.res, q.user, q.project_id, kLocations,
        [&] { return non_empty(q.m.engine->extractLocations(req), "locations"); },
        [&](qb::Tx& tx, std::vector<eng::Location>& list) {
          tx.exec("DELETE FROM locations WHERE project_id = ? AND user_id = ?", {q.project_id, q.user});
          for (const auto& l : list)
            qb::insert_row(tx, "locations",
                           {{"id", qb::new_uuid()},
                            {"user_id", q.user},
                            {"project_id", q.project_id},
                            {"name", l.name},
                            {"description", nz(l.description)},
                            {"visual_style", nz(l.visual_style)},
                            {"architecture_or_nature", nz(l.architecture_or_nature)},
                            {"lighting", nz(l.lighting)},
                            {"atmosphere", nz(l.atmosphere)},
                            {"time_of_day", nz(l.time_of_day)},
                            {"color_palette", nz(l.color_palette)},
                            {"continuity_rules", nz(l.continuity_rules)},
                            {"master_prompt", nz(l.master_prompt)},
                            {"approved", l.approved ? 1 : 0},
                            {"sort_order", l.sort_order},
                            {"created_at", now},
                            {"updated_at", now}});
          return json{{"locations", list.size()}};
        });
  }
}

// The task is checked against the table before the project fields are read, so an unknown task
// gets INVALID_TASK without a project lookup. The table is built once, on the first call.
// Ownership is checked through owned_project, and a project the caller does not own is answered
// with 404.
void handle(Module& m, const qb::FunctionCall& call, httplib::Response& res) {
  auto body = read_body(call, kMaxBody, res);
  if (!body) return;
  std::string task, project_id, text;
  if (auto f = need_string(*body, "task", task, "INVALID_TASK")) return reply_error(res, *f);
  static const std::map<std::string, void (*)(Request&)> tasks = {
      {"idea_to_script", idea_to_script},
      {"import_script", import_script},
      {"script_to_scenes", script_to_scenes},
      {"scene_to_storyboard", scene_to_storyboard},
      {"shot_prompts", shot_prompts},
      {"extract_characters", [](Request& q) { extract(q, true); }},
      {"extract_locations", [](Request& q) { extract(q, false); }},
  };
  auto it = tasks.find(task);
  if (it == tasks.end()) return reply_error(res, refused(400, "INVALID_TASK"));
  if (auto f = need_string(*body, "project_id", project_id, "INVALID_PROJECT_ID")) return reply_error(res, *f);
  if (auto f = opt_string(*body, "text", text, "INVALID_TEXT")) return reply_error(res, *f);
  auto project = owned_project(m.services.store, call.caller->user_id, project_id);
  if (!project) return reply_error(res, refused(404, "PROJECT_NOT_FOUND"));
  Request q{m, call, res, *body, call.caller->user_id, project_id, *project, text};
  it->second(q);
}

}  // namespace

// Every call to the quillary-ai function goes through handle with the module captured by
// reference, so m must outlive the registry.
void register_ai(Module& m, qb::FunctionRegistry& r) {
  r.add("quillary-ai", [&m](const qb::FunctionCall& call, httplib::Response& res) { handle(m, call, res); });
}

}  // namespace qf
