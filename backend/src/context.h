// What every handler may use: settings, the store, the signing keys, and the
// identity of the caller of the current request.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "store.h"

namespace qb {

struct Settings {
  std::string listen_host = "127.0.0.1";
  int listen_port = 54321;
  std::string data_dir;
  std::string publishable_key;
  std::string site_dir;  // empty: no site
  std::string admin_id;
  std::string admin_email;
  std::string engine = "builtin";  // the AI engine of the server functions: builtin, llm or test
  // The llm engine: a chat-completions server. The key comes from the
  // environment only and is never logged or written anywhere.
  std::string llm_url;
  std::string llm_model;
  std::string llm_api_key;
  std::string llm_tasks;  // comma-separated; empty: every task the model can write
  long llm_timeout_ms = 60'000;
  int llm_max_tokens = 2048;
  // The image service of the frames function (POST <url>/images/generations);
  // the key comes from the environment only and is never logged.
  std::string image_url;
  std::string image_model;
  std::string image_api_key;
  std::string image_size = "1024x576";
  long image_timeout_ms = 120'000;
  bool require_email_confirmation = false;
  int access_token_seconds = 3600;
  // How long a just-rotated refresh token still works (several windows racing).
  int64_t refresh_reuse_grace_ms = 10'000;
  // The built-in checkout page that activates a plan without payment: only
  // for a one-person local install, never on by default.
  bool test_checkout = false;
  // The address users reach this backend at (links in mails and checkout
  // pages); empty: the listen address. Never taken from a request.
  std::string site_url;
  // A PostgreSQL database shared by several processes; empty: SQLite in
  // data_dir. May hold a password: never logged or shown.
  std::string database;
  int database_pool = 16;  // connections per process

  std::string base_url() const { return "http://" + listen_host + ":" + std::to_string(listen_port); }
  std::string public_url() const { return site_url.empty() ? base_url() : site_url; }
};

// The signed-in user behind a request, from a verified access token.
struct Caller {
  std::string user_id;
  std::string session_id;
};

// Revoked: a well-signed, unexpired token of a session that has ended.
enum class TokenState { Anonymous, Valid, Expired, Invalid, Revoked };

// Who is calling, identified once per request from its access token.
// `caller` is filled for a Valid or Revoked token.
struct Identity {
  TokenState state = TokenState::Anonymous;
  Caller caller;
  bool signed_in() const { return state == TokenState::Valid; }
};

}  // namespace qb
