/*
 * Keeps each user's AI credits in one subscriptions row holding a monthly allowance, the credits
 * used and the end of the current period. current_subscription rolls the period forward inside
 * reserve, grant, activate_plan and roll_lapsed. Work is charged in two steps. First, reserve
 * spends the credits and records a credit_reservations row tagged with holder_. Then settle makes
 * the spend final inside the caller's transaction, or release or refund gives the credits back.
 * Hold refunds on destruction unless released or refunded first, while sweep and
 * refund_dead_holders return reservations that requests never closed.
 */
#include "ledger.h"

#include "common.h"
#include "http_util.h"
#include "query.h"
#include "util.h"

namespace qf {

// Unknown plans answer -1, which current_subscription and activate_plan use to spot a plan that
// carries no allowance.
int plan_credits(const std::string& plan) {
  if (plan == "free") return 10;
  if (plan == "creator") return 300;
  if (plan == "pro") return 800;
  return -1;
}

qb::json Ledger::current_subscription(qb::Tx& tx, const std::string& user, int64_t now) {
  // A user with no row gets a free plan row on first touch, with a period ending one month from
  // now.
  const char* select =
      "SELECT id, plan, status, ai_credits_monthly, ai_credits_used, current_period_end FROM subscriptions "
      "WHERE user_id = ?";
  auto rows = tx.query(select, {user});
  if (rows.empty()) {
    std::string ts = qb::iso_from_ms(now);
    qb::insert_row(tx, "subscriptions",
                   {{"id", qb::new_uuid()},
                    {"user_id", user},
                    {"plan", "free"},
                    {"status", "active"},
                    {"ai_credits_monthly", plan_credits("free")},
                    {"ai_credits_used", 0},
                    {"current_period_end", qb::iso_from_ms(add_months_ms(now, 1))},
                    {"created_at", ts},
                    {"updated_at", ts}});
    return tx.query(select, {user}).at(0);
  }
  qb::json row = rows[0];
  const auto& end_v = row["current_period_end"];
  auto end = end_v.is_string() ? qb::parse_iso_ms(end_v.get<std::string>()) : std::nullopt;
  // A missing or unreadable period end leaves the row as it is, and so does a period still
  // running.
  if (!end || *end > now) return row;
  // The period is over: the next one that contains `now` starts with the
  // plan's allowance. A paid plan that is no longer active falls back to free.
  int k = 1;
  while (add_months_ms(*end, k) <= now) ++k;
  std::string plan = row["plan"].is_string() ? row["plan"].get<std::string>() : "free";
  std::string status = row["status"].is_string() ? row["status"].get<std::string>() : "active";
  // An unknown plan, or a paid one whose status is neither active nor trialing, drops to free. The
  // allowance is reset to the plan's amount, so granted credits do not carry into the new period.
  if (plan_credits(plan) < 0 || (plan != "free" && status != "active" && status != "trialing")) {
    plan = "free";
    status = "active";
  }
  // The new end is the old end plus k months, with k the smallest count that passes now. For an
  // end of 1 March and now of 15 May, 1 April and 1 May are both past, so k stops at 3 and the
  // period ends 1 June.
  tx.exec(
      "UPDATE subscriptions SET plan = ?, status = ?, ai_credits_monthly = ?, ai_credits_used = 0, "
      "current_period_end = ?, updated_at = ? WHERE user_id = ?",
      {plan, status, plan_credits(plan), qb::iso_from_ms(add_months_ms(*end, k)), qb::iso_from_ms(now), user});
  return tx.query(select, {user}).at(0);
}

// An empty user checks every row. Lapsed rows are found in a read and then all rolled in one
// write; the count is the number of rows found lapsed, including any rolled meanwhile.
int Ledger::roll_lapsed(qb::Store& store, const std::string& user, int64_t now) {
  auto rows = store.read([&](qb::Tx& tx) {
    return user.empty() ? tx.query("SELECT user_id, current_period_end FROM subscriptions", {})
                        : tx.query("SELECT user_id, current_period_end FROM subscriptions WHERE user_id = ?", {user});
  });
  std::vector<std::string> lapsed;
  for (const auto& r : rows) {
    const auto& end_v = r["current_period_end"];
    auto end = end_v.is_string() ? qb::parse_iso_ms(end_v.get<std::string>()) : std::nullopt;
    if (end && *end <= now) lapsed.push_back(r["user_id"].get<std::string>());
  }
  if (lapsed.empty()) return 0;
  // current_subscription judges the row again inside the transaction, so a
  // charge that rolled it meanwhile is not rolled twice.
  store.write([&](qb::Tx& tx) {
    for (const auto& u : lapsed) current_subscription(tx, u, now);
  });
  return static_cast<int>(lapsed.size());
}

// Closes the reservation and gives its credits back; false when it was
// already closed.
static bool give_back(qb::Tx& tx, const Reservation& r, const std::string& ts) {
  // The DELETE's row count says whether this call closed the reservation, so a second call on the
  // same one gives nothing back.
  if (tx.exec("DELETE FROM credit_reservations WHERE id = ?", {r.id}) == 0) return false;
  // Used is lowered but never below zero: used 3 and credits 4 leave 0.
  tx.exec(
      "UPDATE subscriptions SET ai_credits_used = CASE WHEN ai_credits_used > ? THEN ai_credits_used - ? ELSE 0 END, "
      "updated_at = ? WHERE user_id = ?",
      {r.credits, r.credits, ts, r.user_id});
  return true;
}

// A refund row is written only when this call closed the reservation, so one reservation yields at
// most one refund row.
static void record_refund(qb::Tx& tx, const Reservation& r, const std::string& reason, const std::string& ts) {
  if (!give_back(tx, r, ts)) return;  // already closed
  qb::insert_row(tx, "credit_refunds",
                 {{"id", qb::new_uuid()},
                  {"user_id", r.user_id},
                  {"project_id", r.project_id.empty() ? qb::json(nullptr) : qb::json(r.project_id)},
                  {"action", r.action},
                  {"credits", r.credits},
                  {"reason", reason},
                  {"created_at", ts}});
}

// A NULL project becomes the empty string, which the writers turn back into NULL.
static Reservation reservation_of(const qb::json& row) {
  return Reservation{row["id"], row["user_id"],
                     row["project_id"].is_string() ? row["project_id"].get<std::string>() : "", row["action"],
                     static_cast<int>(row["credits"].get<int64_t>())};
}

static const char* kInterrupted = "The request was interrupted before it finished; the reserved credits were returned.";

std::optional<Reservation> Ledger::reserve(const std::string& user, const std::string& project_id,
                                           const std::string& action, int credits) {
  int64_t now = qb::now_ms();
  auto tx = store_.begin(true);
  // Rolls the period first, so the balance judged below is this period's and a new user's free row
  // exists.
  current_subscription(*tx, user, now);
  std::string ts = qb::iso_from_ms(now);
  // Credits held by a request that died with its process come back before
  // the balance is judged, without waiting for a restart.
  auto stale = tx->query(
      "SELECT id, user_id, project_id, action, credits FROM credit_reservations WHERE user_id = ? AND created_at < ?",
      {user, qb::iso_from_ms(now - kStaleReservationMs)});
  for (const auto& row : stale) record_refund(*tx, reservation_of(row), kInterrupted, ts);
  // The balance check and the spend are one statement. With an allowance of 10, 8 used and 4
  // credits asked, 10 - 8 = 2 is less than 4, so no row changes and the reservation is refused.
  int64_t n = tx->exec(
      "UPDATE subscriptions SET ai_credits_used = ai_credits_used + ?, updated_at = ? "
      "WHERE user_id = ? AND ai_credits_monthly - ai_credits_used >= ?",
      {credits, ts, user, credits});
  if (n == 0) {
    if (!stale.empty()) tx->commit();  // the returned credits stand
    return std::nullopt;               // otherwise rolled back: not even the free row is kept
  }
  Reservation r{qb::new_uuid(), user, project_id, action, credits};
  // holder_ tags the row with this process, so refund_dead_holders can return it once the holder
  // is gone.
  qb::insert_row(*tx, "credit_reservations",
                 {{"id", r.id},
                  {"user_id", user},
                  {"project_id", project_id.empty() ? qb::json(nullptr) : qb::json(project_id)},
                  {"action", action},
                  {"credits", credits},
                  {"created_at", ts},
                  {"holder", holder_.empty() ? qb::json(nullptr) : qb::json(holder_)}});
  tx->commit();
  return r;
}

// Runs in the caller's transaction and always writes an ai_usage row. When the reservation is
// already gone, the credits are charged again without a balance check, so used can exceed the
// allowance.
void Ledger::settle(qb::Tx& tx, const Reservation& r) {
  std::string ts = qb::now_iso();
  if (tx.exec("DELETE FROM credit_reservations WHERE id = ?", {r.id}) == 0) {
    // Refunded by the sweep while the work ran long: charge it again so the
    // spend and the balance agree.
    tx.exec("UPDATE subscriptions SET ai_credits_used = ai_credits_used + ?, updated_at = ? WHERE user_id = ?",
            {r.credits, ts, r.user_id});
  }
  qb::insert_row(tx, "ai_usage",
                 {{"id", qb::new_uuid()},
                  {"user_id", r.user_id},
                  {"project_id", r.project_id.empty() ? qb::json(nullptr) : qb::json(r.project_id)},
                  {"action", r.action},
                  {"credits_used", r.credits},
                  {"created_at", ts}});
}

// Gives the credits back without a refund record; on a reservation already closed it does nothing.
void Ledger::release(const Reservation& r) {
  store_.write([&](qb::Tx& tx) { give_back(tx, r, qb::now_iso()); });
}

void Ledger::refund(const Reservation& r, const std::string& reason) {
  store_.write([&](qb::Tx& tx) { record_refund(tx, r, reason, qb::now_iso()); });
}

// Raises the current period's allowance and answers the new balance, allowance minus used. A later
// roll sets the allowance back to the plan's amount.
int64_t Ledger::grant(const std::string& user, int credits) {
  return store_.write([&](qb::Tx& tx) {
    int64_t now = qb::now_ms();
    current_subscription(tx, user, now);
    tx.exec("UPDATE subscriptions SET ai_credits_monthly = ai_credits_monthly + ?, updated_at = ? WHERE user_id = ?",
            {credits, qb::iso_from_ms(now), user});
    auto row =
        tx.query("SELECT ai_credits_monthly - ai_credits_used AS balance FROM subscriptions WHERE user_id = ?", {user});
    return row.at(0)["balance"].get<int64_t>();
  });
}

Ledger::Activation Ledger::activate_plan(qb::Tx& tx, const std::string& user, const std::string& plan,
                                         const std::string& provider, const std::string& customer_id,
                                         const std::string& subscription_id) {
  int64_t now = qb::now_ms();
  qb::json cur = current_subscription(tx, user, now);
  std::string cur_plan = cur["plan"].is_string() ? cur["plan"].get<std::string>() : "free";
  std::string status = cur["status"].is_string() ? cur["status"].get<std::string>() : "active";
  // Counts as a paid period only for a known paid plan whose status is active or trialing.
  bool paid_period = cur_plan != "free" && plan_credits(cur_plan) > 0 && (status == "active" || status == "trialing");
  std::string ts = qb::iso_from_ms(now);
  // Asking for the same paid plan again changes nothing.
  if (paid_period && cur_plan == plan) return Activation::AlreadyActive;
  if (paid_period) {
    // Credits granted on top of the old plan's allowance stay granted.
    int64_t extra = cur["ai_credits_monthly"].get<int64_t>() - plan_credits(cur_plan);
    if (extra < 0) extra = 0;
    // For example, a creator row with an allowance of 350 holds 50 extra, so switching to pro sets
    // 850. The used count and the period end are kept.
    tx.exec(
        "UPDATE subscriptions SET plan = ?, status = 'active', provider = ?, provider_customer_id = ?, "
        "provider_subscription_id = ?, ai_credits_monthly = ?, updated_at = ? WHERE user_id = ?",
        {plan, provider, customer_id, subscription_id, plan_credits(plan) + extra, ts, user});
    return Activation::Activated;
  }
  // Coming from free or from a lapsed paid plan, a fresh period starts now with nothing used.
  tx.exec(
      "UPDATE subscriptions SET plan = ?, status = 'active', provider = ?, provider_customer_id = ?, "
      "provider_subscription_id = ?, ai_credits_monthly = ?, ai_credits_used = 0, current_period_end = ?, "
      "updated_at = ? WHERE user_id = ?",
      {plan, provider, customer_id, subscription_id, plan_credits(plan), qb::iso_from_ms(add_months_ms(now, 1)), ts,
       user});
  return Activation::Activated;
}

bool Ledger::end_plan(qb::Tx& tx, const std::string& user, const std::string& provider,
                      const std::string& subscription_id, const std::string& status) {
  // Only the row with this provider's subscription id changes, and never a free plan; the answer
  // is true when a row changed. The plan and credits stay until the period rolls, and then an
  // inactive paid plan falls to free.
  return tx.exec(
             "UPDATE subscriptions SET status = ?, updated_at = ? WHERE user_id = ? AND provider = ? AND "
             "provider_subscription_id = ? AND plan <> 'free'",
             {status, qb::now_iso(), user, provider, subscription_id}) > 0;
}

// Refunds every reservation older than age_ms, each in its own write. The count is the number of
// rows found, some of which may have closed meanwhile.
int Ledger::sweep(int64_t age_ms) {
  std::string before = qb::iso_from_ms(qb::now_ms() - age_ms);
  auto rows = store_.read([&](qb::Tx& tx) {
    return tx.query("SELECT id, user_id, project_id, action, credits FROM credit_reservations WHERE created_at < ?",
                    {before});
  });
  for (const auto& row : rows) refund(reservation_of(row), kInterrupted);
  return static_cast<int>(rows.size());
}

int Ledger::refund_dead_holders() {
  auto holders =
      store_.read([&](qb::Tx& tx) { return tx.query("SELECT DISTINCT holder FROM credit_reservations", {}); });
  int refunded = 0;
  for (const auto& h : holders) {
    std::string holder = h["holder"].is_string() ? h["holder"].get<std::string>() : "";
    // Skips this process's own holder and any holder that store_.holder_gone does not report as
    // gone. A NULL holder reads as the empty string and selects the rows that have no holder.
    if ((!holder.empty() && holder == holder_) || !store_.holder_gone(holder)) continue;
    auto rows = store_.read([&](qb::Tx& tx) {
      return holder.empty() ? tx.query(
                                  "SELECT id, user_id, project_id, action, credits FROM credit_reservations "
                                  "WHERE holder IS NULL",
                                  {})
                            : tx.query(
                                  "SELECT id, user_id, project_id, action, credits FROM credit_reservations "
                                  "WHERE holder = ?",
                                  {holder});
    });
    for (const auto& row : rows) refund(reservation_of(row), kInterrupted);
    refunded += static_cast<int>(rows.size());
  }
  // What the processes that are gone left behind, now that nothing of theirs
  // is held.
  store_.forget_gone_holders();
  return refunded;
}

// Refunds unless release or refund ran first. A throw is caught and logged here because a
// destructor must not throw.
Hold::~Hold() {
  if (done_) return;
  try {
    ledger_.refund(r_, "The request failed; the reserved credits were returned.");
  } catch (const std::exception& e) {
    // The sweep at the next start returns them.
    qb::log_line(std::string("functions: refund failed: ") + e.what());
  }
}

void Hold::release() {
  if (done_) return;
  // done_ is set before the ledger call, so if that call throws the destructor does not try again.
  done_ = true;
  ledger_.release(r_);
}

void Hold::refund(const std::string& reason) {
  if (done_) return;
  done_ = true;
  ledger_.refund(r_, reason);
}

}  // namespace qf
