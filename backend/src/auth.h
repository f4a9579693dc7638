// Accounts, sessions and tokens (/auth/v1).
#pragma once
#include <httplib.h>

#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <string>

#include "context.h"
#include "store.h"

namespace qb {

// Loads the token signing key from the data folder, creating it (owner-only)
// on first start.
std::string load_or_create_secret(const std::string& data_dir);

class Auth {
 public:
  Auth(Store& store, const Settings& settings, std::string secret);

  // Verifies an access token (signature and expiry only; tokens are honoured
  // until they expire).
  TokenState verify(const std::string& token, Caller& out) const;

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
};

json user_json(const json& row);

}  // namespace qb
