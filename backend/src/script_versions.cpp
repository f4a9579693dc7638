/*
 * Adds a script version inside the caller's transaction: it reads the highest number, clears the
 * old current flag, then inserts the new current row.
 */
#include "script_versions.h"

#include "query.h"
#include "util.h"

namespace qb {

Stored<json> add_script_version(Tx& tx, const ScriptVersion& v) {
  auto prev =
      tx.query("SELECT COALESCE(MAX(version_number), 0) AS n FROM scripts WHERE project_id = ? AND script_type = ?",
               {v.project_id, v.script_type});
  // COALESCE gives 0 when the project has no script of that type, so the first is 1; with versions
  // 1 to 3 the next is 4.
  int64_t next = prev.at(0)["n"].get<int64_t>() + 1;
  std::string now = now_iso();
  // Cleared before the insert, so the new row ends up the only current one.
  tx.exec(
      "UPDATE scripts SET is_current = FALSE, updated_at = ? WHERE project_id = ? AND script_type = ? AND "
      "is_current = TRUE",
      {now, v.project_id, v.script_type});
  json row = {
      {"id", new_uuid()},       {"user_id", v.user_id},   {"project_id", v.project_id}, {"script_type", v.script_type},
      {"version_number", next}, {"language", v.language}, {"title", v.title},           {"logline", v.logline},
      {"synopsis", v.synopsis}, {"content", v.content},   {"is_current", true},         {"approved", false},
      {"created_at", now},      {"updated_at", now}};
  std::vector<std::string> keys;
  // The insert takes its column list from the row's own keys.
  for (auto it = row.begin(); it != row.end(); ++it) keys.push_back(it.key());
  Stmt st = build_insert(*find_table("scripts"), keys, {row}, Query{});
  auto rows = tx.try_query(st.sql, st.params, &st.types);
  if (auto* f = std::get_if<StoreFailure>(&rows)) return *f;
  return std::get<0>(rows).at(0);
}

}  // namespace qb
