/*
 * Serves the quillary-production function, which writes a production breakdown sheet for each
 * scene of the caller's current screenplay as a paid step. handle checks the request and the
 * project's owner, production_breakdown loads the scenes in scene order, and run_charged then
 * reserves the credits, runs the engine and stores the result in one transaction.
 * store_production_sheets pairs the engine's sheets with the scene ids by position and checks
 * again, inside that transaction, that each scene still exists.
 */
#include "production.h"

#include <set>

#include "query.h"
#include "text.h"
#include "util.h"

namespace qf {
namespace {

namespace eng = quillary::engine;
using qb::json;

// The body only carries an action and a project id; when read_body yields nothing, handle returns
// without replying, so the answer is read_body's own.
constexpr std::size_t kMaxBody = 64 * 1024;

// The step costs 2 credits under usage "production_breakdown"; if the engine fails, the reply is
// AI_GENERATION_FAILED and the refund reason starts with "Production breakdown".
const Charge kProductionBreakdown{"production_breakdown", 2, "AI_GENERATION_FAILED", "Production breakdown"};

// Key for comparing element names, trimmed and lowercased so that " Knife" and "knife" match; any
// name that is not a string maps to "", so all such rows share one key.
std::string name_key(const json& name) {
  return name.is_string() ? eng::text::lower(qb::trim(name.get<std::string>())) : "";
}

void production_breakdown(Module& m, httplib::Response& res, const std::string& user, const std::string& project) {
  auto script = current_script(m.services.store, user, project);
  if (!script) return reply_error(res, {404, "CURRENT_SCREENPLAY_NOT_FOUND"});
  // Scenes are read before any credit is reserved and outside the storing transaction; ordering by
  // scene_number keeps ids[k] matched with the scene handed to the engine at position k.
  auto rows = m.services.store.read([&](qb::Tx& tx) {
    return tx.query(
        "SELECT id, scene_number, script_text FROM scenes WHERE project_id = ? AND script_id = ? AND user_id = ? "
        "ORDER BY scene_number",
        {project, (*script)["id"], user});
  });
  // A screenplay without scenes is refused before anything is charged.
  if (rows.empty()) return reply_error(res, {404, "SCENES_NOT_FOUND"});
  // The breakdown's language falls back to "en" when the script has none or it is not a string.
  std::string language = (*script)["language"].is_string() ? (*script)["language"].get<std::string>() : "en";
  std::vector<std::string> ids;
  std::vector<eng::BreakdownScene> scenes;
  for (const auto& r : rows) {
    ids.push_back(r["id"]);
    // A missing scene number becomes 0 and missing text becomes "", so one bad row does not stop
    // the whole breakdown.
    scenes.push_back({r["scene_number"].is_number() ? r["scene_number"].get<int>() : 0,
                      r["script_text"].is_string() ? r["script_text"].get<std::string>() : ""});
  }
  run_charged<std::vector<eng::BreakdownSheet>>(
      m, res, user, project, kProductionBreakdown, [&] { return production_sheets(*m.engine, scenes, language); },
      [&](qb::Tx& tx, std::vector<eng::BreakdownSheet>& sheets) -> Saved {
        // Runs inside run_charged's transaction, so the writes commit together with the spend.
        std::size_t written = store_production_sheets(tx, user, project, ids, sheets);
        // a new scene breakdown replaced every scene while the engine worked
        if (written == 0) return Failure{404, "SCENES_NOT_FOUND"};
        // The reply is only the count, e.g. {"sheets": 12}.
        return json{{"sheets", written}};
      });
}

void handle(Module& m, const qb::FunctionCall& call, httplib::Response& res) {
  auto body = read_body(call, kMaxBody, res);
  if (!body) return;
  std::string action, project_id;
  if (auto f = need_string(*body, "action", action, "INVALID_ACTION")) return reply_error(res, *f);
  if (action != "production_breakdown") return reply_error(res, {400, "INVALID_ACTION"});
  if (auto f = need_string(*body, "project_id", project_id, "INVALID_PROJECT_ID")) return reply_error(res, *f);
  // Answers 404 whether the project does not exist or belongs to another user.
  if (!owned_project(m.services.store, call.caller->user_id, project_id))
    return reply_error(res, {404, "PROJECT_NOT_FOUND"});
  production_breakdown(m, res, call.caller->user_id, project_id);
}

}  // namespace

std::size_t store_production_sheets(qb::Tx& tx, const std::string& user, const std::string& project,
                                    const std::vector<std::string>& scene_ids,
                                    const std::vector<eng::BreakdownSheet>& sheets) {
  std::string now = qb::now_iso();
  std::size_t written = 0;
  // Sheets and ids are paired by index and the loop stops at the shorter list, so surplus entries
  // on either side are dropped.
  for (std::size_t k = 0; k < sheets.size() && k < scene_ids.size(); ++k) {
    const std::string& scene = scene_ids[k];
    // A scene deleted while the engine worked is skipped and not counted.
    if (tx.query("SELECT 1 FROM scenes WHERE id = ? AND project_id = ? AND user_id = ?", {scene, project, user})
            .empty())
      continue;
    const auto& s = sheets[k];
    // the strip keeps its place on the stripboard
    json place = s.location.empty() ? json(nullptr) : json(s.location);
    json inside = s.int_ext.empty() ? json(nullptr) : json(s.int_ext);
    json light = s.day_night.empty() ? json(nullptr) : json(s.day_night);
    // A sheet is at least one eighth long, so 0 or -3 are stored as 1.
    int eighths = std::max(1, s.eighths);
    // exec returns the number of rows it changed; 0 means the scene has no sheet yet, so one is
    // inserted.
    if (tx.exec("UPDATE breakdown_sheets SET int_ext = ?, day_night = ?, eighths = ?, location = ?, updated_at = ? "
                "WHERE scene_id = ? AND user_id = ?",
                {inside, light, eighths, place, now, scene, user}) == 0)
      qb::insert_row(tx, "breakdown_sheets",
                     {{"id", qb::new_uuid()},
                      {"user_id", user},
                      {"project_id", project},
                      {"scene_id", scene},
                      {"int_ext", inside},
                      {"day_night", light},
                      {"eighths", eighths},
                      {"location", place},
                      {"created_at", now},
                      {"updated_at", now}});
    // The engine's old elements go first, so only the user's own rows fill `edited` below.
    tx.exec("DELETE FROM breakdown_elements WHERE scene_id = ? AND user_id = ? AND origin = 'engine'", {scene, user});
    // what the user placed or removed, under any category
    std::set<std::string> edited;
    // Hidden rows count as well, so an element the user hid is not added again.
    for (const auto& row :
         tx.query("SELECT name FROM breakdown_elements WHERE scene_id = ? AND user_id = ?", {scene, user}))
      edited.insert(name_key(row["name"]));
    // The counter advances for skipped elements too, so sort_order keeps the engine's positions;
    // if the first element is skipped, the next ones get 2 and 3.
    int order = 0;
    for (const auto& e : s.elements) {
      ++order;
      if (!eng::isBreakdownCategory(e.category) || qb::trim(e.name).empty()) continue;
      // Adding the key to `edited` also drops a name repeated within the same sheet.
      if (!edited.insert(name_key(json(e.name))).second) continue;
      qb::insert_row(tx, "breakdown_elements",
                     {{"id", qb::new_uuid()},
                      {"user_id", user},
                      {"project_id", project},
                      {"scene_id", scene},
                      {"category", e.category},
                      {"name", e.name},
                      {"origin", "engine"},
                      {"hidden", 0},
                      {"sort_order", order},
                      {"created_at", now},
                      {"updated_at", now}});
    }
    // A scene counts as written once its sheet is stored, even if it gained no elements.
    ++written;
  }
  return written;
}

void register_production(Module& m, qb::FunctionRegistry& r) {
  // The handler keeps a reference to m, so the Module must outlive the registry.
  r.add("quillary-production", [&m](const qb::FunctionCall& call, httplib::Response& res) { handle(m, call, res); });
}

}  // namespace qf
