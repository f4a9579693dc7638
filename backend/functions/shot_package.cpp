// quillary-shot-package: the Russian translation of a shot's full generation
// prompt, bound to the style that was approved when the prompt was composed.
#include "module.h"
#include "util.h"

namespace qf {
namespace {

namespace eng = quillary::engine;
using qb::json;

// Passed to read_body as the largest body this function accepts.
constexpr std::size_t kMaxBody = 1024 * 1024;
const Charge kTranslate{"translate_prompt", 1, "FINAL_PROMPT_TRANSLATION_FAILED", "Prompt translation"};

// The id of the project's approved style, or "" when none is approved.
std::string approved_style(qb::Tx& tx, const std::string& project, const std::string& user) {
  // Returns the first row the query finds; the empty string means no approved style, and it is
  // compared as is with the client's style_id.
  auto rows = tx.query("SELECT id FROM project_styles WHERE project_id = ? AND user_id = ? AND is_active = TRUE",
                       {project, user});
  return rows.empty() ? "" : rows[0]["id"].get<std::string>();
}

void translate(Module& m, const qb::FunctionCall& call, httplib::Response& res, const json& body,
               const std::string& project_id) {
  const std::string user = call.caller->user_id;
  std::string scene_id, shot_id, style_id, prompt;
  if (auto f = need_string(body, "scene_id", scene_id, "INVALID_SCENE_ID")) return reply_error(res, *f);
  if (auto f = need_string(body, "shot_id", shot_id, "INVALID_SHOT_ID")) return reply_error(res, *f);
  if (auto f = need_string(body, "final_prompt_en", prompt, "INVALID_FINAL_PROMPT")) return reply_error(res, *f);
  // A missing style_id is refused before opt_string reads it. An empty style_id therefore states
  // that the client saw no approved style, and it matches approved_style returning "".
  if (!body.contains("style_id")) return reply_error(res, {400, "INVALID_STYLE_ID"});
  if (auto f = opt_string(body, "style_id", style_id, "INVALID_STYLE_ID")) return reply_error(res, *f);

  json shot;
  std::string approved;
  // The join makes sure the shot belongs to the given scene, that scene belongs to the project,
  // and the shot belongs to the caller; any mismatch looks like an unknown shot.
  bool found = m.services.store.read([&](qb::Tx& tx) {
    auto rows = tx.query(
        "SELECT h.* FROM shots h JOIN scenes s ON s.id = h.scene_id "
        "WHERE h.id = ? AND h.scene_id = ? AND s.project_id = ? AND h.user_id = ?",
        {shot_id, scene_id, project_id, user});
    if (rows.empty()) return false;
    shot = rows[0];
    approved = approved_style(tx, project_id, user);
    return true;
  });
  if (!found) return reply_error(res, {404, "SHOT_NOT_FOUND"});
  // The prompt was composed with the style the client believed approved.
  if (approved != style_id) return reply_error(res, {409, "STYLE_NOT_APPROVED"});

  // The stored column may hold its list as JSON text, and the engine's Shot needs a real array.
  if (shot["characters_visible"].is_string()) {
    json parsed;
    qb::parse_json_body(shot["characters_visible"].get<std::string>(), parsed);
    shot["characters_visible"] = parsed;
  }
  // Anything that is still not an array after parsing becomes an empty list.
  if (!shot["characters_visible"].is_array()) shot["characters_visible"] = json::array();
  eng::Shot parts;
  // The row goes out as text and comes back in so that the engine's own from_json fills the Shot.
  eng::from_json(nlohmann::json::parse(shot.dump()), parts);
  eng::TranslateRequest req{prompt, parts};
  run_charged<eng::Translation>(
      m, res, user, project_id, kTranslate,
      [&]() -> eng::Result<eng::Translation> {
        auto r = m.engine->translatePrompt(req);
        // A reply that is only whitespace is returned as an EMPTY_RESULT error, so it is never
        // saved.
        if (r.ok() && qb::trim(r.value().final_prompt_ru).empty())
          return eng::Error{"EMPTY_RESULT", "the translation is empty"};
        return r;
      },
      [&](qb::Tx& tx, eng::Translation& t) -> Saved {
        // The approval may have changed while the translation ran.
        if (approved_style(tx, project_id, user) != style_id) return Failure{409, "STYLE_NOT_APPROVED"};
        // If the engine gives back no English text, the client's prompt is kept. An empty style_id
        // is stored as NULL.
        int64_t n = tx.exec(
            "UPDATE shots SET final_prompt_en = ?, final_prompt_ru = ?, final_prompt_style_id = ?, updated_at = ? "
            "WHERE id = ? AND user_id = ?",
            {t.final_prompt_en.empty() ? prompt : t.final_prompt_en, t.final_prompt_ru,
             style_id.empty() ? json(nullptr) : json(style_id), qb::now_iso(), shot_id, user});
        // The shot may have been deleted while the translation ran.
        if (n != 1) return Failure{404, "SHOT_NOT_FOUND"};
        return json{{"shot_id", shot_id}, {"final_prompt_ru", t.final_prompt_ru}};
      });
}

// The checks run in a fixed order: the body, then an action that must be "translate", then the
// project id, then ownership. Another user's project gets the same 404 as one that does not exist.
void handle(Module& m, const qb::FunctionCall& call, httplib::Response& res) {
  auto body = read_body(call, kMaxBody, res);
  if (!body) return;
  std::string action, project_id;
  if (auto f = need_string(*body, "action", action, "INVALID_ACTION")) return reply_error(res, *f);
  if (action != "translate") return reply_error(res, {400, "INVALID_ACTION"});
  if (auto f = need_string(*body, "project_id", project_id, "INVALID_PROJECT_ID")) return reply_error(res, *f);
  if (!owned_project(m.services.store, call.caller->user_id, project_id))
    return reply_error(res, {404, "PROJECT_NOT_FOUND"});
  translate(m, call, res, *body, project_id);
}

}  // namespace

void register_shot_package(Module& m, qb::FunctionRegistry& r) {
  // The handler holds m by reference, so the Module has to outlive the registry.
  r.add("quillary-shot-package", [&m](const qb::FunctionCall& call, httplib::Response& res) { handle(m, call, res); });
}

}  // namespace qf
