// Guards of password sign-in and sign-up: request rates per client, failed
// guesses per account, and fair turns at the password hash, which is the
// costly step. A client is its network address alone: headers such as
// Origin are the sender's to choose and never name a client.
//
// Allowances are kept in the database, so every process serving it counts
// the same (each process also keeps its own copy, which turns a flood away
// before it reaches the database).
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

class Store;

struct GuardLimits {
  // Sign-in and sign-up requests per client: a burst, then a steady rate.
  double requests_burst = 600;
  double requests_per_second = 5;
  // Failed password guesses per account from one client: beyond them that
  // client is refused (429) for the account until its allowance refills.
  double guesses_per_client = 10;
  int64_t guesses_per_client_window_ms = 15 * 60 * 1000;
  // Failed guesses per account from all clients: beyond them every attempt
  // on the account waits `slow_path_ms` before its password is checked.
  // Never a refusal, so guesses from elsewhere cannot lock the owner out.
  double guesses_per_account = 20;
  int64_t guesses_per_account_window_ms = 60 * 60 * 1000;
  int64_t slow_path_ms = 3000;
  // Sign-ups per client for addresses that already have an account: each
  // tells (with automatic confirmation) that the address is registered, or
  // sends one more confirmation mail.
  double existing_signups_per_client = 10;
  int64_t existing_signups_window_ms = 60 * 60 * 1000;
  // Password hashes computed at once, and turns one client may queue for.
  int hash_slots = 2;
  std::size_t queued_per_client = 16;
};

class AuthGuard {
 public:
  // `store` holds the shared allowances; without one they are this process's own.
  explicit AuthGuard(Store* store, GuardLimits limits = {})
      : store_(store), limits_(limits), free_slots_(limits.hash_slots) {}

  // Seconds to wait before trying again, or nullopt when the request may go on.
  std::optional<int> admit(const std::string& client);
  std::optional<int> guesses_blocked(const std::string& account, const std::string& client);
  // True when the account has met more wrong guesses than it takes at full speed.
  bool slowed(const std::string& account);
  void failed_guess(const std::string& account, const std::string& client);
  void signed_in(const std::string& account, const std::string& client);
  std::optional<int> existing_signups_blocked(const std::string& client);
  void existing_signup(const std::string& client);
  const GuardLimits& limits() const { return limits_; }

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
  struct Allowance {
    const char* kind;  // names the bucket in the database
    double capacity, per_ms;
  };
  Allowance requests() const;
  Allowance pair_guesses() const;
  Allowance account_guesses() const;
  Allowance existing_signups() const;
  // Takes one token (or only looks, without `consume`), here and in the
  // database; seconds until one is back when none is left.
  std::optional<int> take(const Allowance& a, const std::string& key, bool consume);
  std::optional<int> take_local(const Allowance& a, const std::string& key, bool consume, int64_t now);
  std::optional<int> take_shared(const Allowance& a, const std::string& key, bool consume, int64_t now);
  void forget(const Allowance& a, const std::string& key);
  uint64_t chosen_ticket() const;

  Store* store_;
  GuardLimits limits_;
  std::mutex m_;
  std::unordered_map<std::string, Bucket> local_;
  int64_t pruned_at_ms_ = 0;

  std::mutex hash_m_;
  std::condition_variable hash_cv_;
  int free_slots_;
  uint64_t next_ticket_ = 0;
  std::map<std::string, std::deque<uint64_t>> waiting_;
  std::map<std::string, int> running_;
};

}  // namespace qb
