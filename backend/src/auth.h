// Accounts, sessions and tokens (/auth/v1).
#pragma once
#include <httplib.h>

#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <string>
#include <vector>

#include "auth_guard.h"
#include "context.h"
#include "store.h"

namespace qb {

// Loads the token signing key from the data folder, creating it (owner-only)
// on first start.
std::string load_or_create_secret(const std::string& data_dir);

class Auth {
 public:
  Auth(Store& store, const Settings& settings, std::string secret);

  // Verifies an access token: signature and expiry, then (unless told not
  // to) whether its session has ended, which answers Revoked. Sessions end
  // in this process (sign-out, a reused refresh token), so the set of ended
  // ones in memory is complete and the check costs no database read.
  TokenState verify(const std::string& token, Caller& out, bool honour_revocation = true) const;

  void handle(const httplib::Request& req, httplib::Response& res, const std::string& sub_path);

  // Creates a confirmed account; returns its id or an error message.
  struct Created {
    std::string id;
    std::string error;
  };
  Created create_user(const std::string& email, const std::string& password, const std::string& id,
                      const std::string& display_name);

  const std::string& secret() const { return secret_; }

 private:
  void signup(const httplib::Request& req, httplib::Response& res);
  void token(const httplib::Request& req, httplib::Response& res);
  void user(const httplib::Request& req, httplib::Response& res);
  void logout(const httplib::Request& req, httplib::Response& res);
  void verify_link(const httplib::Request& req, httplib::Response& res);

  json new_session(Tx& tx, const json& user_row);  // session JSON with fresh tokens
  // Records sessions that have ended (after their transaction committed).
  void revoke(const std::vector<std::string>& session_ids);
  bool revoked(const std::string& session_id) const;

  // A turn at the password hash for the request's client; false when the
  // client already queues too many.
  class HashTurn {
   public:
    HashTurn(AuthGuard& g, std::string client) : g_(g), client_(std::move(client)), ok_(g.acquire_hash(client_)) {}
    ~HashTurn() {
      if (ok_) g_.release_hash(client_);
    }
    explicit operator bool() const { return ok_; }

   private:
    AuthGuard& g_;
    std::string client_;
    bool ok_;
  };
  json session_json(const json& user_row, const std::string& session_id, const std::string& refresh_token);
  std::string sign(const json& claims) const;

  Store& store_;
  const Settings& settings_;
  std::string secret_;
  // Tokens already verified, so a busy client does not pay for the signature
  // check on every request. Bounded; entries lapse with their token.
  // Every authenticated request looks here; lookups share the lock.
  mutable std::shared_mutex cache_mutex_;
  mutable std::unordered_map<std::string, std::pair<int64_t, Caller>> verified_;
  // Sessions ended within an access token's lifetime: id -> when (ms).
  mutable std::shared_mutex revoked_mutex_;
  std::unordered_map<std::string, int64_t> revoked_;
  AuthGuard guard_;
};

json user_json(const json& row);

}  // namespace qb
