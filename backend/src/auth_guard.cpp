/*
 * Keeps token buckets for the sign-in and sign-up limits and hands out turns at the password hash.
 * Every check goes through take, which asks this process's map first and, only when that allows,
 * the shared auth_limits table; a bucket is keyed by its kind and key joined by a newline. Checks
 * pass consume false and take no token, while admit and the failure records take one. Hash turns
 * use their own mutex, a ticket counter and per-client queues, and each successful acquire_hash
 * needs one release_hash.
 */
#include "auth_guard.h"

#include <algorithm>
#include <cmath>

#include "store.h"
#include "util.h"

namespace qb {
namespace {

// Anything idle this long has refilled, whatever its kind.
constexpr int64_t kIdleMs = 2 * 60 * 60 * 1000;

// Refills `b` to `now`; seconds until a token is back when none is left.
std::optional<int> refill(double& tokens, int64_t& at_ms, double capacity, double per_ms, int64_t now) {
  // Time running backwards adds nothing, and a bucket never holds more than its capacity.
  tokens = std::min(capacity, tokens + static_cast<double>(std::max<int64_t>(0, now - at_ms)) * per_ms);
  at_ms = now;
  // Example for client guesses: per_ms is 10 / 900000, about 0.0000111, so a bucket at 0.5 tokens
  // waits 0.5 / 0.0000111 = 45000 ms, that is 45 seconds; the answer is at least 1.
  if (tokens < 1) return std::max(1, static_cast<int>(std::ceil((1 - tokens) / per_ms / 1000)));
  return std::nullopt;
}

}  // namespace

AuthGuard::Allowance AuthGuard::requests() const {
  return {"requests", limits_.requests_burst, limits_.requests_per_second / 1000};
}
AuthGuard::Allowance AuthGuard::pair_guesses() const {
  // The capacity refills over one window: 10 guesses per 15 minutes bring back one token every 90
  // seconds.
  return {"client-guesses", limits_.guesses_per_client,
          limits_.guesses_per_client / static_cast<double>(limits_.guesses_per_client_window_ms)};
}
AuthGuard::Allowance AuthGuard::account_guesses() const {
  return {"account-guesses", limits_.guesses_per_account,
          limits_.guesses_per_account / static_cast<double>(limits_.guesses_per_account_window_ms)};
}

AuthGuard::Allowance AuthGuard::existing_signups() const {
  return {"existing-signups", limits_.existing_signups_per_client,
          limits_.existing_signups_per_client / static_cast<double>(limits_.existing_signups_window_ms)};
}

std::optional<int> AuthGuard::take_local(const Allowance& a, const std::string& key, bool consume, int64_t now) {
  std::lock_guard<std::mutex> lock(m_);
  // Full buckets carry no information: forgetting them bounds the memory a
  // stream of new clients or accounts can take.
  if (local_.size() > 50'000)
    for (auto it = local_.begin(); it != local_.end();)
      it = now - it->second.at_ms > kIdleMs ? local_.erase(it) : std::next(it);
  auto [it, fresh] = local_.try_emplace(std::string(a.kind) + "\n" + key, Bucket{a.capacity, now});
  Bucket& b = it->second;
  if (auto wait = refill(b.tokens, b.at_ms, a.capacity, a.per_ms, now)) return wait;
  if (consume) b.tokens -= 1;
  return std::nullopt;
}

std::optional<int> AuthGuard::take_shared(const Allowance& a, const std::string& key, bool consume, int64_t now) {
  // The row is named by a digest: the database keeps no address or e-mail.
  std::string id = hex_encode(sha256(std::string(a.kind) + "\n" + key));
  auto settle = [&](Tx& tx) -> std::optional<int> {
    auto rows = tx.query("SELECT tokens, at_ms FROM auth_limits WHERE id = ?", {id});
    // A missing row counts as a full bucket as of `now`, and it is written only once a token is
    // taken.
    double tokens = rows.empty() ? a.capacity : rows[0]["tokens"].get<double>();
    int64_t at = rows.empty() ? now : rows[0]["at_ms"].get<int64_t>();
    if (auto wait = refill(tokens, at, a.capacity, a.per_ms, now)) return wait;
    if (!consume) return std::nullopt;
    tokens -= 1;
    if (rows.empty())
      tx.exec("INSERT INTO auth_limits (id, tokens, at_ms) VALUES (?, ?, ?)", {id, tokens, at});
    else
      tx.exec("UPDATE auth_limits SET tokens = ?, at_ms = ? WHERE id = ?", {tokens, at, id});
    return std::nullopt;
  };
  // Checking runs in a read transaction and stores nothing, so the refill is recomputed on every
  // check.
  if (!consume) return store_->read(settle);
  return store_->write([&](Tx& tx) {
    bool prune = false;
    {
      std::lock_guard<std::mutex> lock(m_);
      // Under m_, at most one write per ten minutes in this process also deletes rows idle for
      // over two hours.
      if (now - pruned_at_ms_ > 10 * 60 * 1000) prune = true, pruned_at_ms_ = now;
    }
    if (prune) tx.exec("DELETE FROM auth_limits WHERE at_ms < ?", {now - kIdleMs});
    return settle(tx);
  });
}

std::optional<int> AuthGuard::take(const Allowance& a, const std::string& key, bool consume) {
  int64_t now = now_ms();
  // A request the local bucket refuses never reaches the database; without a store the local
  // answer is final.
  if (auto wait = take_local(a, key, consume, now)) return wait;
  return store_ ? take_shared(a, key, consume, now) : std::nullopt;
}

void AuthGuard::forget(const Allowance& a, const std::string& key) {
  {
    std::lock_guard<std::mutex> lock(m_);
    local_.erase(std::string(a.kind) + "\n" + key);
  }
  if (!store_) return;
  std::string id = hex_encode(sha256(std::string(a.kind) + "\n" + key));
  store_->write([&](Tx& tx) { tx.exec("DELETE FROM auth_limits WHERE id = ?", {id}); });
}

std::optional<int> AuthGuard::admit(const std::string& client) { return take(requests(), client, true); }

std::optional<int> AuthGuard::guesses_blocked(const std::string& account, const std::string& client) {
  return take(pair_guesses(), account + "\n" + client, false);
}

bool AuthGuard::slowed(const std::string& account) { return take(account_guesses(), account, false).has_value(); }

void AuthGuard::failed_guess(const std::string& account, const std::string& client) {
  take(pair_guesses(), account + "\n" + client, true);
  // A wrong guess takes a token from both the pair's bucket and the account's; an empty bucket is
  // left as it is, not driven below zero.
  take(account_guesses(), account, true);
}

void AuthGuard::signed_in(const std::string& account, const std::string& client) {
  // Only this client's allowance on the account is cleared; the account-wide count stays.
  forget(pair_guesses(), account + "\n" + client);
}

std::optional<int> AuthGuard::existing_signups_blocked(const std::string& client) {
  return take(existing_signups(), client, false);
}

void AuthGuard::existing_signup(const std::string& client) { take(existing_signups(), client, true); }

uint64_t AuthGuard::chosen_ticket() const {
  // The waiting client with the fewest hashes running goes next; among
  // equals, the one that has waited longest.
  const std::deque<uint64_t>* best = nullptr;
  int best_running = 0;
  for (const auto& [client, q] : waiting_) {
    // A refused acquire_hash can leave an empty queue behind, so empty queues are skipped.
    if (q.empty()) continue;
    auto r = running_.find(client);
    int running = r == running_.end() ? 0 : r->second;
    // Example: A runs one hash and waits with ticket 5, B runs none and waits with ticket 7, so B
    // is chosen. Tickets only grow, so a lower one has waited longer.
    if (!best || running < best_running || (running == best_running && q.front() < best->front())) {
      best = &q;
      best_running = running;
    }
  }
  return best ? best->front() : UINT64_MAX;
}

bool AuthGuard::acquire_hash(const std::string& client) {
  std::unique_lock<std::mutex> lock(hash_m_);
  auto& q = waiting_[client];
  if (q.size() >= limits_.queued_per_client) return false;
  uint64_t ticket = next_ticket_++;
  q.push_back(ticket);
  // A waiter goes only when a slot is free and chosen_ticket picks its ticket, which is then at
  // the front of its client's queue.
  hash_cv_.wait(lock, [&] { return free_slots_ > 0 && chosen_ticket() == ticket; });
  auto it = waiting_.find(client);
  it->second.pop_front();
  if (it->second.empty()) waiting_.erase(it);
  --free_slots_;
  ++running_[client];
  // Another slot may be free for the next in line.
  hash_cv_.notify_all();
  return true;
}

void AuthGuard::release_hash(const std::string& client) {
  {
    std::lock_guard<std::mutex> lock(hash_m_);
    ++free_slots_;
    auto it = running_.find(client);
    if (it != running_.end() && --it->second <= 0) running_.erase(it);
  }
  hash_cv_.notify_all();
}

}  // namespace qb
