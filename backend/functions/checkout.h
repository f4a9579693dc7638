// Checkout behind a provider interface. Two providers exist:
// - the test checkout, switched on only for a one-person local install
//   (--test-checkout): its own page on this backend, where confirming
//   activates the plan without payment;
// - a hosted payment service, configured from the environment: its payment
//   page gets the checkout's reference, and the service reports the payment
//   through a signed webhook.
// Without either, create-checkout answers CHECKOUT_UNAVAILABLE.
//
// Every checkout is a row of checkout_sessions: single-use, bound to its user
// and plan, expiring, stored only as the digest of its reference.
#pragma once
#include <memory>
#include <string>
#include <variant>

#include "common.h"
#include "functions.h"

namespace qf {

class Ledger;

class CheckoutProvider {
 public:
  virtual ~CheckoutProvider() = default;
  virtual std::string name() const = 0;
  // The address of a checkout page for `plan` (creator or pro), its texts in
  // `language` ("en" or "ru", the interface language of the client) where the
  // page is ours.
  virtual std::variant<std::string, Failure> start(const qb::FunctionCall& call, const std::string& user,
                                                   const std::string& plan, const std::string& language) = 0;
  // Public pages or callbacks the provider needs under /functions/v1.
  virtual void register_pages(qb::FunctionRegistry& r) = 0;
};

// How long a checkout can be completed after it was started.
inline constexpr int64_t kCheckoutLifetimeMs = 3600LL * 1000;

// The provider the settings and environment ask for (see above); never null.
std::unique_ptr<CheckoutProvider> make_checkout(qb::Services& services, Ledger& ledger);

// Signed webhooks of the hosted payment service: the header
// "Quillary-Signature: t=<unix seconds>,v1=<hex HMAC-SHA256(secret, t + "." + body)>"
// (several v1= entries allowed while a secret is rotated). True when one
// signature matches and t is within `tolerance_s` of `now_s`.
bool webhook_signature_valid(const std::string& header, const std::string& body, const std::string& secret,
                             int64_t now_s, int64_t tolerance_s = 300);

}  // namespace qf
