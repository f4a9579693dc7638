// Checkout behind a provider interface. The built-in provider is a test
// mode: its own checkout page on this backend, where confirming activates the
// plan. A real payment provider implements the same interface (and confirms
// through its own callback).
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
  // The address of a checkout page for `plan` (creator or pro).
  virtual std::variant<std::string, Failure> start(const qb::FunctionCall& call, const std::string& user,
                                                   const std::string& plan) = 0;
  // Public pages or callbacks the provider needs under /functions/v1.
  virtual void register_pages(qb::FunctionRegistry& r) = 0;
};

std::unique_ptr<CheckoutProvider> make_test_checkout(qb::Services& services, Ledger& ledger);

}  // namespace qf
