/*
 * Serves the account endpoints: sign-up with optional e-mail confirmation, links written to an
 * outbox file, password and refresh-token grants, the current user, logout, link verification, and
 * a direct account maker. Passwords are hashed with libsodium's crypto_pwhash, while refresh and
 * confirmation tokens are stored only as SHA-256 hex. A session is an auth_sessions row with a
 * family of refresh tokens, and its access tokens are signed by tokens_. Ending a session writes
 * revoked_at, sends kSessionsEnded through the store, and revokes in memory. guard_ limits
 * requests and guesses per client address and e-mail, and rations hashing turns.
 */
#include "auth.h"

#include <sodium.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>

#include "http_util.h"
#include "query.h"
#include "util.h"

namespace qb {
namespace {

// Hashing takes tens of MiB and tens of milliseconds each; requests take
// turns through the guard (Auth::HashTurn), the command line hashes directly.
std::string hash_password(const std::string& pw) {
  // crypto_pwhash_str writes one NUL-terminated string that holds the algorithm, parameters and
  // salt, so check_password needs nothing but the stored text.
  char out[crypto_pwhash_STRBYTES];
  int rc = crypto_pwhash_str(out, pw.data(), pw.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                             crypto_pwhash_MEMLIMIT_INTERACTIVE);
  // A non-zero return means libsodium could not get its memory. The throw reaches handle's catch
  // and becomes a 500 reply.
  if (rc != 0) throw std::runtime_error("password hashing failed (out of memory)");
  return out;
}

bool check_password(const std::string& hash, const std::string& pw) {
  // Returns false both for a wrong password and for a stored string libsodium cannot read.
  return crypto_pwhash_str_verify(hash.c_str(), pw.data(), pw.size()) == 0;
}

// A hash to verify against when the account does not exist, so both cases
// cost the same.
const std::string& dummy_hash() {
  // The hash is made once, from a random password, on first call; the constructor calls it early
  // so the first sign-in with an unknown address pays no extra hashing.
  static const std::string h = hash_password(random_bytes(16));
  return h;
}

// Auth's wire shape of a failure: the code twice, the message twice, and the
// fields of `details` (an object) beside them.
void send_error(httplib::Response& res, const ApiError& e) {
  // For example, {429, "over_request_rate_limit", "Request rate limit reached"} becomes an object
  // carrying that code under both "code" and "error_code", and the message under both "msg" and
  // "message".
  json body = {{"code", e.code}, {"error_code", e.code}, {"msg", e.message}, {"message", e.message}};
  // Detail fields land at the top level, so the weak-password refusal carries "weak_password":
  // {"reasons": ["length"]} beside the code.
  if (e.details.is_object())
    for (auto it = e.details.begin(); it != e.details.end(); ++it) body[it.key()] = it.value();
  send_json(res, e.status, body);
}

std::optional<json> parse_body(const httplib::Request& req) {
  // An empty body counts as an empty object, so a request that carries everything in its query
  // string still passes; JSON that is not an object gives nullopt.
  if (req.body.empty()) return json::object();
  json j;
  if (parse_json_body(req.body, j) != JsonBody::Ok || !j.is_object()) return std::nullopt;
  return j;
}

std::string str_field(const json& j, const char* k) {
  auto it = j.find(k);
  // A missing or non-string field comes back empty, and callers treat empty as "not given".
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Addresses are ASCII only: lower-casing then identifies an account fully,
// and no invisible or look-alike character (zero-width space, Kelvin sign)
// can make a second account that reads the same.
bool valid_email(const std::string& e) {
  static const std::regex re(
      R"(^[A-Za-z0-9!#$%&'*+/=?^_`{|}~.-]+@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)+$)");
  // The 254-character cap is checked first. The pattern needs at least one dot in the domain, so
  // "a@localhost" is refused.
  return e.size() <= 254 && std::regex_match(e, re);
}

// Who is asking, for the guards: the network address, which the sender
// cannot choose (a header such as Origin it can).
std::string client_of(const httplib::Request& req) { return req.remote_addr; }

void too_many(httplib::Response& res, int retry_after_s) {
  // Retry-After is given in whole seconds.
  res.set_header("Retry-After", std::to_string(retry_after_s));
  send_error(res, {429, "over_request_rate_limit", "Request rate limit reached"});
}

// Lookups hash the presented token and compare hashes, so the raw token never has to be stored.
std::string token_hash(const std::string& token) { return hex_encode(sha256(token)); }

// A confirmation link works this long after it was sent.
constexpr int kConfirmLinkHours = 24;
// Links sent before this moment no longer work.
int64_t link_cutoff_ms() { return now_ms() - int64_t{kConfirmLinkHours} * 3600 * 1000; }
// The outbox is kept to two files of about this size: the current one and
// the one before it.
constexpr std::uintmax_t kOutboxBytes = 1024 * 1024;

void write_outbox(const std::string& data_dir, const std::string& message) {
  // The static mutex serialises every outbox write in this process, so the size check, rename and
  // append cannot interleave.
  static std::mutex m;
  std::lock_guard<std::mutex> lock(m);
  std::string path = data_dir + "/outbox.txt";
  std::error_code ec;
  // If the file is missing, ec is set and the rename is skipped. Once the file reaches 1 MiB it is
  // renamed to outbox.txt.1, and the append below starts a new file.
  if (std::filesystem::file_size(path, ec) >= kOutboxBytes && !ec)
    std::filesystem::rename(path, path + ".1", ec);  // replaces the older one
  std::ofstream out(path, std::ios::app);
  out << message;
  out.flush();
  // A failed write is only logged; sign-up still answers as though the link had been sent.
  if (!out) log_line("auth: could not write the outbox");
}

}  // namespace

// id, email, created_at and updated_at must be in the row, since at() throws otherwise. Metadata
// that does not parse to an object becomes {}. The single e-mail identity is verified exactly when
// email_confirmed_at is not null.
json user_json(const json& row) {
  std::string id = row.at("id");
  std::string email = row.at("email");
  json meta = parse_json_bounded(row.value("user_metadata", std::string("{}")));
  if (!meta.is_object()) meta = json::object();
  json confirmed = row.contains("email_confirmed_at") ? row["email_confirmed_at"] : json(nullptr);
  json identity = {
      {"identity_id", id},
      {"id", id},
      {"user_id", id},
      {"identity_data",
       {{"email", email}, {"email_verified", !confirmed.is_null()}, {"phone_verified", false}, {"sub", id}}},
      {"provider", "email"},
      {"last_sign_in_at", row.value("last_sign_in_at", json(nullptr))},
      {"created_at", row.at("created_at")},
      {"updated_at", row.at("updated_at")},
      {"email", email}};
  json u = {{"id", id},
            {"aud", "authenticated"},
            {"role", "authenticated"},
            {"email", email},
            {"email_confirmed_at", confirmed},
            {"phone", ""},
            {"confirmed_at", confirmed},
            {"last_sign_in_at", row.value("last_sign_in_at", json(nullptr))},
            {"app_metadata", {{"provider", "email"}, {"providers", {"email"}}}},
            {"user_metadata", meta},
            {"identities", json::array({identity})},
            {"created_at", row.at("created_at")},
            {"updated_at", row.at("updated_at")},
            {"is_anonymous", false}};
  // confirmation_sent_at appears only when the row has one, so users who were never sent a link
  // carry no such key.
  if (row.contains("confirmation_sent_at") && !row["confirmation_sent_at"].is_null())
    u["confirmation_sent_at"] = row["confirmation_sent_at"];
  return u;
}

// The listener callbacks hold only a weak pointer to alive_. Once this Auth is destroyed, lock()
// fails and a late notification touches nothing.
Auth::Auth(Store& store, const Settings& settings, std::string secret)
    : store_(store), settings_(settings), tokens_(std::move(secret), settings.access_token_seconds), guard_(&store) {
  (void)dummy_hash();
  // Sessions ended by any process serving the database are refused here at
  // once; whatever may have been missed is read again.
  std::weak_ptr<int> alive = alive_;
  store_.listen(
      kSessionsEnded,
      [this, alive](const std::string& id) {
        if (auto held = alive.lock()) tokens_.revoke({id});
      },
      [this, alive] {
        if (auto held = alive.lock()) reload_ended_sessions();
      });
  // Reads ended sessions once at start, so tokens from sessions ended before this process started
  // are refused straight away.
  reload_ended_sessions();
  // The check only logs: a mismatch between the administrator's address and id does not stop
  // start-up.
  if (!settings_.admin_email.empty()) {
    auto owner = store_.read([&](Tx& tx) {
      return tx.query("SELECT id FROM auth_users WHERE email = ?", {to_lower(trim(settings_.admin_email))});
    });
    // The id is lower-cased because create_user stores ids lower-cased.
    if (!owner.empty() && owner[0]["id"] != to_lower(settings_.admin_id))
      log_line("auth: the administrator e-mail belongs to an account that is not the administrator's id");
  }
}

Identity Auth::identify(const std::string& token) {
  Identity id = tokens_.verify(token);
  // One process per SQLite database (see main): its own memory is complete.
  if (id.state != TokenState::Valid || store_.dialect() != Dialect::Postgres || id.caller.session_id.empty()) return id;
  // On Postgres another process may have ended the session, so each valid token is checked against
  // the database. A hit is also handed to tokens_.revoke, as the listener would have done.
  auto ended = store_.read([&](Tx& tx) {
    return tx.query("SELECT 1 FROM auth_sessions WHERE id = ? AND revoked_at IS NOT NULL", {id.caller.session_id});
  });
  if (!ended.empty()) {
    tokens_.revoke({id.caller.session_id});
    id.state = TokenState::Revoked;
  }
  return id;
}

void Auth::reload_ended_sessions() {
  // Ended sessions whose tokens may still be unexpired.
  std::string since = iso_from_ms(now_ms() - int64_t{settings_.access_token_seconds} * 1000 - 60'000);
  auto rows = store_.read([&](Tx& tx) {
    return tx.query("SELECT id FROM auth_sessions WHERE revoked_at IS NOT NULL AND revoked_at >= ?", {since});
  });
  std::vector<std::string> ids;
  for (const auto& r : rows) ids.push_back(r["id"]);
  tokens_.revoke(ids);
}

// Times are in seconds: with now 1000 and a 3600-second lifetime, exp and expires_at are 4600. The
// session_id claim ties the token to the auth_sessions row that user() and identify() check.
json Auth::session_json(const json& user_row, const std::string& session_id, const std::string& refresh_token) {
  int64_t now = now_ms() / 1000;
  int64_t exp = now + settings_.access_token_seconds;
  json user = user_json(user_row);
  json claims = {{"aud", "authenticated"},
                 {"exp", exp},
                 {"iat", now},
                 {"iss", settings_.base_url() + "/auth/v1"},
                 {"sub", user["id"]},
                 {"email", user["email"]},
                 {"phone", ""},
                 {"app_metadata", user["app_metadata"]},
                 {"user_metadata", user["user_metadata"]},
                 {"role", "authenticated"},
                 {"aal", "aal1"},
                 {"amr", json::array({{{"method", "password"}, {"timestamp", now}}})},
                 {"session_id", session_id},
                 {"is_anonymous", false}};
  return {{"access_token", tokens_.sign(claims)},
          {"token_type", "bearer"},
          {"expires_in", settings_.access_token_seconds},
          {"expires_at", exp},
          {"refresh_token", refresh_token},
          {"user", user}};
}

// Must run inside the caller's write, so the session, its first refresh token and any user update
// commit together. The raw 32-byte refresh token is returned only in this reply; the table keeps
// its hash.
json Auth::new_session(Tx& tx, const json& user_row) {
  std::string sid = new_uuid();
  std::string now = now_iso();
  insert_row(tx, "auth_sessions", {{"id", sid}, {"user_id", user_row["id"]}, {"created_at", now}});
  std::string rt = base64url_encode(random_bytes(32));
  insert_row(tx, "auth_refresh_tokens",
             {{"id", new_uuid()},
              {"token_hash", token_hash(rt)},
              {"session_id", sid},
              {"user_id", user_row["id"]},
              {"created_at_ms", now_ms()}});
  return session_json(user_row, sid, rt);
}

// Routes on the path suffix and method. Any exception is logged and answered as a 500 that does
// not reveal its text.
void Auth::handle(const httplib::Request& req, httplib::Response& res, const std::string& sub, const Identity& who) {
  res.set_header("X-Supabase-Api-Version", "2024-01-01");
  try {
    if (sub == "/signup" && req.method == "POST") return signup(req, res);
    if (sub == "/token" && req.method == "POST") return token(req, res);
    if (sub == "/user" && (req.method == "GET" || req.method == "HEAD")) return user(res, who);
    if (sub == "/logout" && req.method == "POST") return logout(req, res, who);
    if (sub == "/verify" && req.method == "GET") return verify_link(req, res);
    // Health and settings answer whatever the method.
    if (sub == "/health" || sub == "/settings") {
      send_json(res, 200,
                {{"name", "quillary-auth"},
                 {"external", {{"email", true}}},
                 {"mailer_autoconfirm", !settings_.require_email_confirmation}});
      return;
    }
    send_error(res, {404, "not_found", "Not found"});
  } catch (const std::exception& e) {
    log_line(std::string("auth: internal error: ") + e.what());
    send_error(res, {500, "unexpected_failure", "Internal server error"});
  }
}

void Auth::signup(const httplib::Request& req, httplib::Response& res) {
  std::string client = client_of(req);
  // admit returns a wait in seconds when this address has sent too many requests.
  if (auto wait = guard_.admit(client)) return too_many(res, *wait);
  // A client that kept naming registered addresses waits, whichever address it names now.
  if (auto wait = guard_.existing_signups_blocked(client)) return too_many(res, *wait);
  auto body = parse_body(req);
  if (!body) return send_error(res, {400, "bad_json", "Could not parse request body as JSON"});
  std::string email = to_lower(trim(str_field(*body, "email")));
  std::string password = str_field(*body, "password");
  json data = body->contains("data") && (*body)["data"].is_object() ? (*body)["data"] : json::object();
  if (email.empty()) return send_error(res, {400, "validation_failed", "To signup, please provide your email"});
  if (!valid_email(email))
    return send_error(res, {400, "validation_failed", "Unable to validate email address: invalid format"});
  if (password.empty()) return send_error(res, {422, "validation_failed", "Signup requires a valid password"});
  // Lengths are counted in bytes, so five two-byte characters pass as 10.
  if (password.size() < 6)
    return send_error(res, {422,
                            "weak_password",
                            "Password should be at least 6 characters.",
                            {{"weak_password", {{"reasons", {"length"}}}}}});
  if (password.size() > 1024) return send_error(res, {422, "validation_failed", "Password is too long"});
  // The metadata limit is measured on its serialised JSON.
  if (data.dump().size() > 16384) return send_error(res, {400, "validation_failed", "User metadata is too large"});
  // The administrator's account is made with `user create` and the
  // administrator's id; nobody may take its address first.
  if (!settings_.admin_email.empty() && email == to_lower(trim(settings_.admin_email)))
    return send_error(res, {403, "email_address_not_authorized", "Email address not authorized"});

  std::string hash;
  {
    // The turn lasts only for the hashing block, so it is not held during the database write. A
    // refused turn answers 429 with a one-second wait.
    HashTurn turn(guard_, client);
    if (!turn) return too_many(res, 1);
    hash = hash_password(password);
  }
  bool confirm = settings_.require_email_confirmation;
  std::string id = new_uuid();
  std::string now = now_iso();
  // 24 random bytes give a 32-character base64url token; only its hash reaches the table.
  std::string confirm_token = confirm ? base64url_encode(random_bytes(24)) : "";
  enum { Created, Exists, Resent } outcome = Created;
  json reply;
  // Writers take turns, so the address checked here is still free at the insert.
  store_.write([&](Tx& tx) {
    auto existing =
        tx.query("SELECT id, email_confirmed_at, confirmation_sent_at FROM auth_users WHERE email = ?", {email});
    if (!existing.empty()) {
      outcome = Exists;
      // Links expire: an address never confirmed whose link has expired gets
      // a fresh one, with the password just chosen (only the mailbox's owner
      // can confirm it, and nobody's earlier password outlives that).
      const json& sent = existing[0]["confirmation_sent_at"];
      auto sent_ms = sent.is_string() ? parse_iso_ms(sent.get<std::string>()) : std::nullopt;
      // The old row is overwritten only if confirmation is required, the address was never
      // confirmed, and its link is missing or older than 24 h. A link sent 25 h ago is replaced;
      // one sent 23 h ago leaves the row untouched as Exists.
      if (confirm && existing[0]["email_confirmed_at"].is_null() && (!sent_ms || *sent_ms < link_cutoff_ms())) {
        tx.exec(
            "UPDATE auth_users SET password_hash = ?, user_metadata = ?, confirmation_token_hash = ?, "
            "confirmation_sent_at = ?, updated_at = ? WHERE id = ?",
            {hash, data.dump(), token_hash(confirm_token), now, now, existing[0]["id"]});
        outcome = Resent;
      }
      // Returns from the write without inserting, so reply stays null; the answer is built below
      // from outcome.
      return;
    }
    insert_row(tx, "auth_users",
               {{"id", id},
                {"email", email},
                {"password_hash", hash},
                {"user_metadata", data.dump()},
                {"email_confirmed_at", confirm ? json(nullptr) : json(now)},
                {"confirmation_token_hash", confirm ? json(token_hash(confirm_token)) : json(nullptr)},
                {"confirmation_sent_at", confirm ? json(now) : json(nullptr)},
                {"last_sign_in_at", confirm ? json(nullptr) : json(now)},
                {"created_at", now},
                {"updated_at", now}});
    // The new row is read back so the reply shows the columns as stored.
    auto row = tx.query("SELECT * FROM auth_users WHERE id = ?", {id}).at(0);
    // Without confirmation the new account is signed in at once, with last_sign_in_at already set
    // by the insert.
    reply = confirm ? user_json(row) : new_session(tx, row);
  });
  if (confirm) {
    std::string link = settings_.public_url() + "/auth/v1/verify?type=signup&token=" + confirm_token;
    if (req.has_param("redirect_to")) link += "&redirect_to=" + url_encode(req.get_param_value("redirect_to"));
    // A link is written for Created and Resent only. An Exists address keeps its earlier,
    // still-valid link and gets no second message.
    if (outcome != Exists)
      write_outbox(settings_.data_dir, "To: " + email + "\nSubject: Confirm your Quillary account\nLink: " + link +
                                           "\nThe link works for " + std::to_string(kConfirmLinkHours) + " hours.\n\n");
  }
  if (outcome != Created) {
    // Counted per client, for existing_signups_blocked at the top of later sign-ups.
    guard_.existing_signup(client);
    // Without confirmation, an address already in use is refused outright.
    if (!confirm) return send_error(res, {422, "user_already_exists", "User already registered"});
    // Same answer shape as a new account, so the address's owner is not revealed.
    json fake = user_json({{"id", new_uuid()},
                           {"email", email},
                           {"user_metadata", data.dump()},
                           {"email_confirmed_at", nullptr},
                           {"confirmation_sent_at", now},
                           {"created_at", now},
                           {"updated_at", now}});
    // The fake carries a fresh id and no identities.
    fake["identities"] = json::array();
    return send_json(res, 200, fake);
  }
  send_json(res, 200, reply);
}

void Auth::token(const httplib::Request& req, httplib::Response& res) {
  // The grant type comes from the query string, not from the body.
  std::string grant = req.get_param_value("grant_type");
  auto body = parse_body(req);
  if (!body) return send_error(res, {400, "bad_json", "Could not parse request body as JSON"});
  if (grant == "password") {
    std::string client = client_of(req);
    if (auto wait = guard_.admit(client)) return too_many(res, *wait);
    std::string email = to_lower(trim(str_field(*body, "email")));
    std::string password = str_field(*body, "password");
    if (email.empty() || password.empty()) return send_error(res, {400, "validation_failed", "missing email or phone"});
    // Oversized input is refused before any hashing, with the same message as a wrong password.
    if (email.size() > 254 || password.size() > 1024)
      return send_error(res, {400, "invalid_credentials", "Invalid login credentials"});
    // An account that met too many wrong passwords takes no more guesses for a while.
    if (auto wait = guard_.guesses_blocked(email, client)) return too_many(res, *wait);
    // An account that met many wrong guesses from anywhere is slowed, never
    // closed: the owner still gets in, only later.
    if (guard_.slowed(email)) std::this_thread::sleep_for(std::chrono::milliseconds(guard_.limits().slow_path_ms));
    auto rows = store_.read([&](Tx& tx) { return tx.query("SELECT * FROM auth_users WHERE email = ?", {email}); });
    bool ok = false;
    {
      HashTurn turn(guard_, client);
      if (!turn) return too_many(res, 1);
      // An unknown address is checked against dummy_hash, so it costs one verification just as a
      // known address does.
      ok = check_password(rows.empty() ? dummy_hash() : rows[0]["password_hash"].get<std::string>(), password);
    }
    if (rows.empty() || !ok) {
      guard_.failed_guess(email, client);
      return send_error(res, {400, "invalid_credentials", "Invalid login credentials"});
    }
    // Recorded after a correct password, before the confirmation check, so an unconfirmed account
    // that gives the right password also reaches it.
    guard_.signed_in(email, client);
    if (rows[0]["email_confirmed_at"].is_null())
      return send_error(res, {400, "email_not_confirmed", "Email not confirmed"});
    // Stamping last_sign_in_at and opening the session happen in one transaction.
    json reply = store_.write([&](Tx& tx) {
      std::string now = now_iso();
      tx.exec("UPDATE auth_users SET last_sign_in_at = ?, updated_at = ? WHERE id = ?", {now, now, rows[0]["id"]});
      auto row = tx.query("SELECT * FROM auth_users WHERE id = ?", {rows[0]["id"]}).at(0);
      return new_session(tx, row);
    });
    return send_json(res, 200, reply);
  }
  if (grant == "refresh_token") {
    std::string rt = str_field(*body, "refresh_token");
    if (rt.empty()) return send_error(res, {400, "validation_failed", "Refresh Token is required"});
    enum { Ok, NotFound, Reused } outcome = Ok;
    std::string ended;
    // The token is found by its hash together with its session; the outcome is set inside the
    // write and answered after it returns.
    json reply = store_.write([&](Tx& tx) -> json {
      auto rows = tx.query(
          "SELECT t.id, t.session_id, t.user_id, t.revoked_at_ms, s.revoked_at FROM auth_refresh_tokens t "
          "JOIN auth_sessions s ON s.id = t.session_id WHERE t.token_hash = ?",
          {token_hash(rt)});
      // An unknown token, or one whose session has ended, is refused the same way.
      if (rows.empty() || !rows[0]["revoked_at"].is_null()) {
        outcome = NotFound;
        return nullptr;
      }
      const json& t = rows[0];
      int64_t now = now_ms();
      // A spent token beyond the grace period ends the whole session. COALESCE keeps the first
      // spend time of tokens already spent. With a 10,000 ms grace, a token spent 4 s ago gets a
      // sibling, and one spent 60 s ago ends the session.
      if (!t["revoked_at_ms"].is_null() &&
          now - t["revoked_at_ms"].get<int64_t>() >= settings_.refresh_reuse_grace_ms) {
        // A spent token came back: someone else may hold the family. End the session.
        tx.exec("UPDATE auth_sessions SET revoked_at = ? WHERE id = ?", {now_iso(), t["session_id"]});
        ended = t["session_id"];
        // Sent from inside the transaction, so other processes hear of the ended session through
        // the store's listeners.
        tx.notify(kSessionsEnded, ended);
        tx.exec("UPDATE auth_refresh_tokens SET revoked_at_ms = COALESCE(revoked_at_ms, ?) WHERE session_id = ?",
                {now, t["session_id"]});
        outcome = Reused;
        return nullptr;
      }
      // Within the grace period (several windows racing) a spent token gets a
      // sibling instead of a refusal.
      if (t["revoked_at_ms"].is_null())
        tx.exec("UPDATE auth_refresh_tokens SET revoked_at_ms = ? WHERE id = ?", {now, t["id"]});
      // The new token joins the same session. The presented token stays marked spent, so
      // presenting it again after the grace period ends the session.
      std::string next = base64url_encode(random_bytes(32));
      insert_row(tx, "auth_refresh_tokens",
                 {{"id", new_uuid()},
                  {"token_hash", token_hash(next)},
                  {"session_id", t["session_id"]},
                  {"user_id", t["user_id"]},
                  {"created_at_ms", now}});
      auto users = tx.query("SELECT * FROM auth_users WHERE id = ?", {t["user_id"]});
      if (users.empty()) {
        outcome = NotFound;
        return nullptr;
      }
      return session_json(users[0], t["session_id"], next);
    });
    if (outcome == NotFound)
      return send_error(res, {400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found"});
    // The in-memory revoke happens only after the write has returned, so a session is never
    // refused here unless its end was committed.
    if (!ended.empty()) tokens_.revoke({ended});
    if (outcome == Reused)
      return send_error(res, {400, "refresh_token_already_used", "Invalid Refresh Token: Already Used"});
    return send_json(res, 200, reply);
  }
  send_error(res, {400, "validation_failed", "unsupported_grant_type"});
}

void Auth::user(httplib::Response& res, const Identity& who) {
  const Caller& c = who.caller;
  // An expired token gets its own message; any other invalid state except Revoked gets the generic
  // bad_jwt below.
  if (who.state == TokenState::Expired)
    return send_error(res,
                      {403, "bad_jwt",
                       "invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired"});
  // An ended session is told apart from a bad token below.
  if (who.state != TokenState::Valid && who.state != TokenState::Revoked)
    return send_error(res, {403, "bad_jwt", "invalid JWT: unable to parse or verify signature"});
  // The session must still be open and belong to the token's user. A revoked token therefore ends
  // here as session_not_found instead of bad_jwt.
  auto rows = store_.read([&](Tx& tx) {
    return tx.query(
        "SELECT u.* FROM auth_users u JOIN auth_sessions s ON s.user_id = u.id "
        "WHERE u.id = ? AND s.id = ? AND s.revoked_at IS NULL",
        {c.user_id, c.session_id});
  });
  if (rows.empty())
    return send_error(res, {403, "session_not_found", "Session from session_id claim in JWT does not exist"});
  send_json(res, 200, user_json(rows[0]));
}

void Auth::logout(const httplib::Request& req, httplib::Response& res, const Identity& who) {
  if (!who.signed_in()) return send_error(res, {401, "bad_jwt", "invalid JWT"});
  const Caller& c = who.caller;
  // Without a scope, every open session of the user ends. local ends only the calling session;
  // others ends all sessions except the calling one.
  std::string scope = req.has_param("scope") ? req.get_param_value("scope") : "global";
  if (scope != "global" && scope != "local" && scope != "others")
    return send_error(res, {400, "validation_failed", "Unsupported logout scope"});
  std::vector<std::string> ended;
  store_.write([&](Tx& tx) {
    std::string now = now_iso();
    std::vector<json> rows;
    if (scope == "local")
      rows = tx.query("SELECT id FROM auth_sessions WHERE id = ? AND revoked_at IS NULL", {c.session_id});
    else if (scope == "others")
      rows = tx.query("SELECT id FROM auth_sessions WHERE user_id = ? AND id <> ? AND revoked_at IS NULL",
                      {c.user_id, c.session_id});
    else
      rows = tx.query("SELECT id FROM auth_sessions WHERE user_id = ? AND revoked_at IS NULL", {c.user_id});
    // Only sessions still open were selected, so ended lists just the sessions this call closed,
    // each also announced to other processes.
    for (const auto& r : rows) {
      tx.exec("UPDATE auth_sessions SET revoked_at = ? WHERE id = ?", {now, r["id"]});
      ended.push_back(r["id"]);
      tx.notify(kSessionsEnded, r["id"]);
    }
  });
  // The in-memory revoke comes after the write commits; the reply is 204 with no body.
  tokens_.revoke(ended);
  res.status = 204;
}

void Auth::verify_link(const httplib::Request& req, httplib::Response& res) {
  std::string tok = req.get_param_value("token");
  int64_t changed = 0;
  // An empty token skips the database and leads straight to the 400 page.
  if (!tok.empty()) {
    // A single update matches the hash, an unconfirmed address and a link sent within 24 h.
    // Clearing the hash makes each link work only once, and changed is the count of rows updated.
    changed = store_.write([&](Tx& tx) {
      std::string now = now_iso();
      return tx.exec(
          "UPDATE auth_users SET email_confirmed_at = ?, confirmation_token_hash = NULL, updated_at = ? "
          "WHERE confirmation_token_hash = ? AND email_confirmed_at IS NULL AND confirmation_sent_at >= ?",
          {now, now, token_hash(tok), iso_from_ms(link_cutoff_ms())});
    });
  }
  res.status = changed ? 200 : 400;
  res.set_content(std::string("<!doctype html><meta charset=\"utf-8\"><title>Quillary</title><p>") +
                      (changed ? "Your e-mail address is confirmed. You can now sign in to Quillary."
                               : "This confirmation link is invalid, has expired or has already been used.") +
                      "</p>",
                  "text/html; charset=utf-8");
}

// Hashes directly without a HashTurn and confirms the account at once. The checks and the insert
// share one write, so two creations cannot both take one address or id. Unlike signup, it sets no
// upper bound on password length, and it returns its refusals as values instead of sending them.
Outcome<std::string> Auth::create_user(const std::string& email_in, const std::string& password,
                                       const std::string& id_in, const std::string& name) {
  std::string email = to_lower(trim(email_in));
  if (!valid_email(email)) return ApiError{400, "validation_failed", "invalid e-mail address"};
  if (password.size() < 6) return ApiError{422, "weak_password", "the password must have at least 6 characters"};
  if (!id_in.empty() && !is_uuid(id_in)) return ApiError{400, "validation_failed", "the id must be a UUID"};
  // Ids are stored lower-cased, which the constructor's administrator check relies on.
  std::string id = id_in.empty() ? new_uuid() : to_lower(id_in);
  json meta = json::object();
  if (!name.empty()) meta["display_name"] = name;
  std::string hash = hash_password(password);
  std::string now = now_iso();
  bool taken = store_.write([&](Tx& tx) {
    if (!tx.query("SELECT 1 FROM auth_users WHERE email = ? OR id = ?", {email, id}).empty()) return true;
    insert_row(tx, "auth_users",
               {{"id", id},
                {"email", email},
                {"password_hash", hash},
                {"user_metadata", meta.dump()},
                {"email_confirmed_at", now},
                {"created_at", now},
                {"updated_at", now}});
    return false;
  });
  if (taken) return ApiError{422, "user_already_exists", "an account with this e-mail address or id already exists"};
  return id;
}

}  // namespace qb
