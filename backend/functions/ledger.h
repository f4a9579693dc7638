// The credit ledger. A user's balance for the current period is
// subscriptions.ai_credits_monthly - ai_credits_used; a user without a row is
// on the free plan. Charged work goes reserve -> work -> settle (ai_usage row)
// or refund (credit_refunds row). The reservation is one guarded UPDATE in a
// write transaction (writers queue on the database, and the row is locked
// while the balance is judged), so concurrent requests of any number of
// processes can never spend more than the balance.
#pragma once
#include <optional>
#include <string>

#include "store.h"

namespace qf {

// A reservation older than this belongs to a request whose process stopped:
// no request holds credits that long.
inline constexpr int64_t kStaleReservationMs = 3600LL * 1000;

// Credits a plan grants per period; -1 for an unknown plan id.
int plan_credits(const std::string& plan);

struct Reservation {
  std::string id;
  std::string user_id;
  std::string project_id;  // may be empty
  std::string action;      // the usage name
  int credits = 0;
};

class Ledger {
 public:
  explicit Ledger(qb::Store& store) : store_(store) {}

  // Takes `credits` from the balance; nullopt when the balance does not cover
  // them (and then nothing is written but the return of the user's stale
  // reservations, which comes first).
  std::optional<Reservation> reserve(const std::string& user, const std::string& project_id, const std::string& action,
                                     int credits);
  // Inside the transaction that stores the work: records the spend.
  void settle(qb::Tx& tx, const Reservation& r);
  // Returns the reserved credits and records why. Safe to call twice.
  void refund(const Reservation& r, const std::string& reason);
  // Returns the reserved credits without a record: for a request refused as
  // bad input before any work was done, which spent nothing.
  void release(const Reservation& r);

  // Adds credits to the current period's grant; returns the new balance.
  int64_t grant(const std::string& user, int credits);
  // Puts the user on the paid `plan` after a completed checkout. From the
  // free plan (or a paid one no longer active) a new period starts with the
  // plan's full allowance. Within a paid period the usage and the period end
  // stay: a change of plan moves only the allowance, and the plan already
  // held is AlreadyActive (nothing written), so a checkout can never reset
  // the usage of a period already paid for.
  enum class Activation { Activated, AlreadyActive };
  Activation activate_plan(qb::Tx& tx, const std::string& user, const std::string& plan, const std::string& provider,
                           const std::string& customer_id, const std::string& subscription_id);
  // The payment service ended or suspended the paid plan: the period already
  // paid for runs out, then the free plan follows (current_subscription).
  // False when the user holds no plan from `provider` under that id.
  bool end_plan(qb::Tx& tx, const std::string& user, const std::string& provider, const std::string& subscription_id,
                const std::string& status);
  // Refunds reservations older than `age_ms` (left by a process that stopped
  // mid-request); returns how many.
  int sweep(int64_t age_ms);

  // Names this process as the holder of the reservations it makes (see
  // Store::claim_holder).
  void set_holder(std::string holder) { holder_ = std::move(holder); }
  // Refunds, with a record, every reservation whose holding process is gone
  // (whichever process serving the database it was, or it named none);
  // returns how many. Reservations of a process still running are left alone.
  int refund_dead_holders();

  // The user's subscription row, created (free plan) when missing and rolled
  // into the current period when its period has ended. Call inside a write
  // transaction.
  static qb::json current_subscription(qb::Tx& tx, const std::string& user, int64_t now_ms);

  // Rolls the subscription rows whose period ended by `now_ms` into the
  // current period, for one user or (`user` empty) all, so what is read shows
  // what the next charge would see. Rows still in their period, and users
  // without a row, are left alone; only a lapsed row takes a write
  // transaction. Returns how many rows were rolled.
  static int roll_lapsed(qb::Store& store, const std::string& user, int64_t now_ms);

 private:
  qb::Store& store_;
  std::string holder_;
};

// Refunds its reservation when it goes out of scope unsettled, so no path
// (an early return, an exception) can keep a user's credits.
class Hold {
 public:
  Hold(Ledger& ledger, Reservation r) : ledger_(ledger), r_(std::move(r)) {}
  ~Hold();
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  const Reservation& reservation() const { return r_; }
  void settle(qb::Tx& tx) { ledger_.settle(tx, r_); }
  void settled() { done_ = true; }  // after the settling transaction committed
  void refund(const std::string& reason);
  void release();

 private:
  Ledger& ledger_;
  Reservation r_;
  bool done_ = false;
};

}  // namespace qf
