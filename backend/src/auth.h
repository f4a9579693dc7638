// Accounts and sessions (/auth/v1); the tokens themselves are in token.h.
#pragma once
#include <httplib.h>

#include <optional>
#include <string>
#include <vector>

#include "api_error.h"
#include <memory>

#include "auth_guard.h"
#include "context.h"
#include "store.h"
#include "token.h"

namespace qb {

class Auth {
 public:
  Auth(Store& store, const Settings& settings, std::string secret);

  const AccessTokens& tokens() const { return tokens_; }
  // The caller named by an access token. When other processes share the
  // database, a session they ended is seen here before their sign-out has
  // answered: its row is read, not only the message about it.
  Identity identify(const std::string& token);

  // `sub_path` is the path after /auth/v1; `who` the caller as identified
  // from the request's token.
  void handle(const httplib::Request& req, httplib::Response& res, const std::string& sub_path, const Identity& who);

  // Creates a confirmed account; its id, or why not.
  Outcome<std::string> create_user(const std::string& email, const std::string& password, const std::string& id,
                                   const std::string& display_name);

 private:
  void signup(const httplib::Request& req, httplib::Response& res);
  void token(const httplib::Request& req, httplib::Response& res);
  void user(httplib::Response& res, const Identity& who);
  void logout(const httplib::Request& req, httplib::Response& res, const Identity& who);
  void verify_link(const httplib::Request& req, httplib::Response& res);

  json new_session(Tx& tx, const json& user_row);  // session JSON with fresh tokens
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
  // Refuses the tokens of every session that ended recently.
  void reload_ended_sessions();

  Store& store_;
  const Settings& settings_;
  AccessTokens tokens_;
  AuthGuard guard_;
  // The store's listeners may outlive this object; they check this first.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The channel on which processes tell each other of ended sessions.
inline constexpr const char* kSessionsEnded = "quillary_sessions_ended";

json user_json(const json& row);

}  // namespace qb
