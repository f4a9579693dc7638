// quillary-admin: the read-only overview of accounts, plans and purchases,
// answered only to the configured administrator (user id and e-mail both).
#include "module.h"
#include "util.h"

namespace qf {
namespace {

using qb::json;

bool is_admin(Module& m, const qb::Caller& caller) {
  const auto& s = m.services.settings;
  if (s.admin_id.empty() || s.admin_email.empty() || caller.user_id != s.admin_id) return false;
  // The e-mail on record now, not the one the token was issued with.
  auto rows = m.services.store.read(
      [&](qb::Tx& tx) { return tx.query("SELECT email FROM auth_users WHERE id = ?", {caller.user_id}); });
  return !rows.empty() && rows[0]["email"].is_string() &&
         qb::to_lower(rows[0]["email"].get<std::string>()) == qb::to_lower(qb::trim(s.admin_email));
}

void overview(Module& m, const qb::FunctionCall& call, httplib::Response& res) {
  auto body = read_body(call, 64 * 1024, res);
  if (!body) return;
  std::string action;
  if (auto f = need_string(*body, "action", action, "INVALID_ACTION")) return reply_error(res, *f);
  if (!is_admin(m, *call.caller)) return reply_error(res, {403, "ADMIN_ONLY"});
  if (action != "overview") return reply_error(res, {400, "INVALID_ACTION"});

  // A lapsed paid period whose subscription is no longer active falls back to
  // free on rollover, so the plans are counted after it.
  qf::Ledger::roll_lapsed(m.services.store, "", qb::now_ms());
  auto rows = m.services.store.read([&](qb::Tx& tx) {
    return tx.query(
        "SELECT u.id, u.email, u.created_at, s.plan, s.status, "
        "(SELECT COUNT(*) FROM projects p WHERE p.user_id = u.id) AS projects_count "
        "FROM auth_users u LEFT JOIN subscriptions s ON s.user_id = u.id ORDER BY u.created_at DESC, u.id",
        {});
  });
  json counts = {{"total", 0}, {"free", 0}, {"creator", 0}, {"pro", 0}};
  json users = json::array();
  for (const auto& r : rows) {
    std::string plan = r["plan"].is_string() ? r["plan"].get<std::string>() : "free";
    std::string status = r["status"].is_string() ? r["status"].get<std::string>() : "active";
    bool paid = plan != "free" && (status == "active" || status == "trialing");
    counts["total"] = counts["total"].get<int64_t>() + 1;
    if (counts.contains(plan)) counts[plan] = counts[plan].get<int64_t>() + 1;
    users.push_back({{"id", r["id"]},
                     {"email", r["email"].is_string() ? r["email"] : json("")},
                     {"plan", plan},
                     {"is_paid", paid},
                     {"status", status},
                     {"created_at", r["created_at"].is_string() ? r["created_at"] : json("")},
                     {"projects_count", r["projects_count"]}});
  }
  reply_ok(res, {{"counts", counts}, {"users", users}});
}

}  // namespace

void register_admin(Module& m, qb::FunctionRegistry& r) {
  r.add("quillary-admin", [&m](const qb::FunctionCall& call, httplib::Response& res) { overview(m, call, res); });
}

}  // namespace qf
