// The server functions' contribution to the backend: their tables, the
// /functions/v1 handlers and the `credits grant` admin command.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "engines.h"
#include "frames.h"
#include "module.h"
#include "production.h"
#include "progress.h"
#include "schema.h"
#include "util.h"

namespace qb {

namespace {

int grant_command(Services& s, const std::map<std::string, std::string>& f) {
  auto get = [&](const char* k) { return f.count(k) ? f.at(k) : std::string(); };
  std::string user = get("user"), email = get("email"), amount = get("credits");
  long credits = 0;
  char* end = nullptr;
  if (!amount.empty()) credits = std::strtol(amount.c_str(), &end, 10);
  if ((user.empty() == email.empty()) || amount.empty() || *end != '\0' || credits <= 0 || credits > 1000000) {
    std::fprintf(stderr,
                 "quillary-backend: credits grant needs --user ID or --email E, and --credits N (1..1000000)\n");
    return 2;
  }
  auto rows = s.store.read([&](Tx& tx) {
    return user.empty() ? tx.query("SELECT id FROM auth_users WHERE lower(email) = lower(?)", {email})
                        : tx.query("SELECT id FROM auth_users WHERE id = ?", {user});
  });
  if (rows.empty()) {
    std::fprintf(stderr, "quillary-backend: no such user\n");
    return 1;
  }
  qf::Ledger ledger(s.store);
  int64_t balance = ledger.grant(rows[0]["id"].get<std::string>(), static_cast<int>(credits));
  std::printf("%lld\n", static_cast<long long>(balance));
  return 0;
}

}  // namespace

void register_extensions(Extensions& ext) {
  // The ledger's and checkout's tables are declared with the rest in schema.cpp.
  ext.migrations = function_migration_names();
  ext.commands = [](CommandRegistry& c) {
    c.add("credits grant", "(--user ID | --email E) --credits N", grant_command);
  };
  ext.functions = [](Services& s, FunctionRegistry& r) {
    std::string error;
    auto engine = qf::make_engine(s.settings, error);
    if (!engine) throw std::invalid_argument(error);
    // Lives as long as the server: the handlers keep references to it.
    static qf::Module* module = new qf::Module{s, engine, qf::Ledger(s.store), nullptr};
    module->checkout = qf::make_checkout(s, module->ledger);
    module->ledger.set_holder(s.store.claim_holder());
    int swept = module->ledger.refund_dead_holders();
    if (swept > 0)
      log_line("functions: refunded " + std::to_string(swept) + " reservations of a stopped backend process");
    // Other processes may serve the same database and stop while this one
    // runs: what they held comes back within a minute.
    static std::once_flag sweeper;
    std::call_once(sweeper, [] {
      std::thread([] {
        for (;;) {
          std::this_thread::sleep_for(std::chrono::seconds(60));
          try {
            int n = module->ledger.refund_dead_holders();
            if (n > 0)
              log_line("functions: refunded " + std::to_string(n) + " reservations of a stopped backend process");
          } catch (const std::exception& e) {
            log_line(std::string("functions: the refund of stopped processes' reservations failed: ") + e.what());
          }
        }
      }).detach();
    });
    // Every function call's progress, readable by its caller while it runs.
    qf::progress::install(r);
    qf::register_ai(*module, r);
    qf::register_style(*module, r);
    qf::register_shot_package(*module, r);
    qf::register_production(*module, r);
    qf::register_checkout(*module, r);
    qf::register_admin(*module, r);
    qf::register_legal(*module, r);
    qf::register_frames(*module, r);
    // The balance is kept current lazily (at the next charge or grant); bring
    // a lapsed period forward before the user's own subscription is read.
    r.before_read("subscriptions", [&s](const std::string& user) {
      try {
        qf::Ledger::roll_lapsed(s.store, user, now_ms());
      } catch (const std::exception& e) {
        log_line(std::string("functions: period rollover failed: ") + e.what());
      }
    });
  };
}

}  // namespace qb
