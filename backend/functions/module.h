// What the server functions share: the backend's services, the AI engine,
// the credit ledger and the checkout provider; plus the runner every charged
// action goes through.
#pragma once
#include <memory>
#include <string>

#include "checkout.h"
#include "common.h"
#include "engine.h"
#include "http_util.h"
#include "ledger.h"

namespace qf {

struct Module {
  qb::Services& services;
  std::shared_ptr<quillary::engine::Engine> engine;
  Ledger ledger;
  std::unique_ptr<CheckoutProvider> checkout;
};

// What storing an AI step's outcome gives: the answer's data, or a refusal
// (the step's target went away meanwhile), which rolls the transaction back
// and refunds the reservation.
using Saved = std::variant<qb::json, Failure>;

// Reserve `charge.credits`, run `work` (the AI step, returning an engine
// Result), then `store` the outcome together with the spend in one
// transaction. Any failure after the reservation refunds it.
struct Charge {
  std::string usage;  // ai_usage.action
  int credits = 0;
  std::string fail_code;  // answered when the AI step fails
  std::string label;      // for the refund reason: "Scene breakdown"
};

// HTTP status for an engine error code that judges the request's input, or 0
// when the code is a failure of the work itself.
inline int input_refusal_status(const std::string& code) {
  if (code == "INVALID_REFERENCE_IMAGE" || code == "EMPTY_INPUT") return 400;
  if (code == "INPUT_TOO_LARGE") return 413;
  return 0;
}

template <class T, class Work, class Store>
void run_charged(Module& m, httplib::Response& res, const std::string& user, const std::string& project_id,
                 const Charge& charge, Work&& work, Store&& store) {
  auto reserved = m.ledger.reserve(user, project_id, charge.usage, charge.credits);
  if (!reserved) return reply_error(res, {402, "INSUFFICIENT_CREDITS"});
  Hold hold(m.ledger, *reserved);
  std::string returned =
      std::to_string(charge.credits) + (charge.credits == 1 ? " credit was" : " credits were") + " returned.";
  std::optional<quillary::engine::Result<T>> out;
  try {
    out.emplace(work());
  } catch (const std::exception& e) {
    out.emplace(quillary::engine::Error{"ENGINE_EXCEPTION", e.what()});
  }
  if (!out->ok()) {
    const auto& err = out->error();
    // The engine's verdict on the user's own input (an unreadable image, an
    // empty or oversized text) is bad input: refused, nothing spent and no
    // refund to record.
    if (int status = input_refusal_status(err.code)) {
      hold.release();
      return reply_error(res, {status, err.code});
    }
    hold.refund(charge.label + " failed: " + (err.message.empty() ? err.code : err.message) + ". " + returned);
    return reply_error(res, {502, charge.fail_code});
  }
  qb::json data;
  try {
    auto tx = m.services.store.begin(true);
    Saved saved = store(*tx, out->value());
    if (auto* refusal = std::get_if<Failure>(&saved)) {
      tx.reset();  // rolled back
      hold.refund(charge.label + " was refused (" + refusal->code + "). " + returned);
      return reply_error(res, *refusal);
    }
    data = std::move(std::get<qb::json>(saved));
    hold.settle(*tx);
    tx->commit();
    hold.settled();
  } catch (const std::exception& e) {
    hold.refund(charge.label + " could not be saved. " + returned);
    qb::log_line(std::string("functions: storing ") + charge.usage + " failed: " + e.what());
    return reply_error(res, {500, charge.fail_code});
  }
  reply_ok(res, std::move(data));
}

void register_ai(Module& m, qb::FunctionRegistry& r);
void register_style(Module& m, qb::FunctionRegistry& r);
void register_shot_package(Module& m, qb::FunctionRegistry& r);
void register_checkout(Module& m, qb::FunctionRegistry& r);
void register_admin(Module& m, qb::FunctionRegistry& r);
void register_legal(Module& m, qb::FunctionRegistry& r);

}  // namespace qf
