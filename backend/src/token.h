// Access tokens: signing, verification (signature, expiry, ended sessions)
// and the signing key kept in the data folder.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "context.h"

namespace qb {

// Loads the token signing key from the data folder, creating it (owner-only)
// on first start.
std::string load_or_create_secret(const std::string& data_dir);

class AccessTokens {
 public:
  // `lifetime_s`: how long a token lives, so ended sessions are forgotten
  // once their tokens could no longer be used anyway.
  AccessTokens(std::string secret, int lifetime_s) : secret_(std::move(secret)), lifetime_s_(lifetime_s) {}

  std::string sign(const nlohmann::ordered_json& claims) const;

  // Signature and expiry, then whether its session has ended (Revoked, with
  // the caller filled). Sessions end in this process (sign-out, a reused
  // refresh token), so the set of ended ones in memory is complete and the
  // check costs no database read.
  Identity verify(const std::string& token) const;

  // Records sessions that have ended (after their transaction committed).
  void revoke(const std::vector<std::string>& session_ids);

 private:
  bool revoked(const std::string& session_id) const;

  std::string secret_;
  int lifetime_s_;
  // Tokens already verified, so a busy client does not pay for the signature
  // check on every request. Bounded; entries lapse with their token.
  // Every authenticated request looks here; lookups share the lock.
  mutable std::shared_mutex cache_mutex_;
  mutable std::unordered_map<std::string, std::pair<int64_t, Caller>> verified_;
  // Sessions ended within an access token's lifetime: id -> when (ms).
  mutable std::shared_mutex revoked_mutex_;
  std::unordered_map<std::string, int64_t> revoked_;
};

}  // namespace qb
