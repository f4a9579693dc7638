// Guards of password sign-in and sign-up: request rates per client, failed
// guesses per account, and fair turns at the password hash, which is the
// costly step. A client is an address together with the web origin a
// browser reports, so a page in the user's own browser (same address) gets
// its own allowance and cannot use up the user's.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace qb {

struct GuardLimits {
  // Sign-in and sign-up requests per client: a burst, then a steady rate.
  double requests_burst = 600;
  double requests_per_second = 5;
  // Failed password guesses per account from one client, and from all.
  double guesses_per_client = 10;
  int64_t guesses_per_client_window_ms = 15 * 60 * 1000;
  double guesses_per_account = 100;
  int64_t guesses_per_account_window_ms = 60 * 60 * 1000;
  // Password hashes computed at once, and turns one client may queue for.
  int hash_slots = 2;
  std::size_t queued_per_client = 16;
};

class AuthGuard {
 public:
  explicit AuthGuard(GuardLimits limits = {}) : limits_(limits), free_slots_(limits.hash_slots) {}

  // Seconds to wait before trying again, or nullopt when the request may go on.
  std::optional<int> admit(const std::string& client);
  std::optional<int> guesses_blocked(const std::string& account, const std::string& client);
  void failed_guess(const std::string& account, const std::string& client);
  void signed_in(const std::string& account, const std::string& client);

  // A turn at the password hash; false when the client already queues too
  // many. Clients waiting are served in turn, so one client's flood delays
  // another's sign-in by at most a hash or two.
  bool acquire_hash(const std::string& client);
  void release_hash(const std::string& client);

 private:
  struct Bucket {
    double tokens;
    int64_t at_ms;
  };
  // Takes one token; seconds until one is back when none is left.
  std::optional<int> take(std::unordered_map<std::string, Bucket>& m, const std::string& key, double capacity,
                          double per_ms, bool consume);
  void prune(std::unordered_map<std::string, Bucket>& m, double capacity, double per_ms, int64_t now);
  uint64_t chosen_ticket() const;

  GuardLimits limits_;
  std::mutex m_;
  std::unordered_map<std::string, Bucket> requests_, pair_guesses_, account_guesses_;

  std::mutex hash_m_;
  std::condition_variable hash_cv_;
  int free_slots_;
  uint64_t next_ticket_ = 0;
  std::map<std::string, std::deque<uint64_t>> waiting_;
  std::map<std::string, int> running_;
};

}  // namespace qb
