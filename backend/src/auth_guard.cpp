#include "auth_guard.h"

#include <algorithm>
#include <cmath>

#include "util.h"

namespace qb {

std::optional<int> AuthGuard::take(std::unordered_map<std::string, Bucket>& m, const std::string& key, double capacity,
                                   double per_ms, bool consume) {
  int64_t now = now_ms();
  if (m.size() > 50'000) prune(m, capacity, per_ms, now);
  auto [it, fresh] = m.try_emplace(key, Bucket{capacity, now});
  Bucket& b = it->second;
  if (!fresh) {
    b.tokens = std::min(capacity, b.tokens + static_cast<double>(now - b.at_ms) * per_ms);
    b.at_ms = now;
  }
  if (b.tokens < 1) return std::max(1, static_cast<int>(std::ceil((1 - b.tokens) / per_ms / 1000)));
  if (consume) b.tokens -= 1;
  return std::nullopt;
}

// Full buckets carry no information: forgetting them bounds the memory a
// stream of new clients or accounts can take.
void AuthGuard::prune(std::unordered_map<std::string, Bucket>& m, double capacity, double per_ms, int64_t now) {
  for (auto it = m.begin(); it != m.end();) {
    if (it->second.tokens + static_cast<double>(now - it->second.at_ms) * per_ms >= capacity)
      it = m.erase(it);
    else
      ++it;
  }
}

std::optional<int> AuthGuard::admit(const std::string& client) {
  std::lock_guard<std::mutex> lock(m_);
  return take(requests_, client, limits_.requests_burst, limits_.requests_per_second / 1000, true);
}

std::optional<int> AuthGuard::guesses_blocked(const std::string& account, const std::string& client) {
  std::lock_guard<std::mutex> lock(m_);
  double pair_rate = limits_.guesses_per_client / static_cast<double>(limits_.guesses_per_client_window_ms);
  double account_rate = limits_.guesses_per_account / static_cast<double>(limits_.guesses_per_account_window_ms);
  if (auto wait = take(pair_guesses_, account + "\n" + client, limits_.guesses_per_client, pair_rate, false))
    return wait;
  return take(account_guesses_, account, limits_.guesses_per_account, account_rate, false);
}

void AuthGuard::failed_guess(const std::string& account, const std::string& client) {
  std::lock_guard<std::mutex> lock(m_);
  double pair_rate = limits_.guesses_per_client / static_cast<double>(limits_.guesses_per_client_window_ms);
  double account_rate = limits_.guesses_per_account / static_cast<double>(limits_.guesses_per_account_window_ms);
  take(pair_guesses_, account + "\n" + client, limits_.guesses_per_client, pair_rate, true);
  take(account_guesses_, account, limits_.guesses_per_account, account_rate, true);
}

void AuthGuard::signed_in(const std::string& account, const std::string& client) {
  std::lock_guard<std::mutex> lock(m_);
  pair_guesses_.erase(account + "\n" + client);
}

uint64_t AuthGuard::chosen_ticket() const {
  // The waiting client with the fewest hashes running goes next; among
  // equals, the one that has waited longest.
  const std::deque<uint64_t>* best = nullptr;
  int best_running = 0;
  for (const auto& [client, q] : waiting_) {
    if (q.empty()) continue;
    auto r = running_.find(client);
    int running = r == running_.end() ? 0 : r->second;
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
