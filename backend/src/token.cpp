/*
 * Keeps the token signing key in the data folder and uses it to issue and check HS256 tokens.
 * load_or_create_secret runs first, and its key is handed to AccessTokens. sign builds
 * header.payload.signature; verify takes it apart again and checks the signature, the algorithm,
 * expiry and role before it trusts any claim. Two maps are shared between threads, each under its
 * own reader/writer lock: verified_ caches the callers of tokens that passed, keyed by the full
 * token text, and revoked_ holds ended session ids. verify consults revoked_ on every call, cached
 * or not, so a revoke applies to tokens already cached.
 */
#include "token.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "http_util.h"
#include "util.h"

namespace qb {

using json = nlohmann::ordered_json;

std::string load_or_create_secret(const std::string& data_dir) {
  std::string path = data_dir + "/jwt-secret";
  // Written whole under a private name, then linked into place: processes
  // starting together on one data folder all end up with the one key that
  // got there first, never with a half-written file.
  if (::access(path.c_str(), F_OK) != 0) {
    // The random suffix gives each process its own temporary name, and O_EXCL refuses to open a
    // file that already exists under that name.
    std::string tmp = path + "." + new_uuid();
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) throw std::runtime_error("cannot create " + tmp);
    std::string key = hex_encode(random_bytes(32));
    // ok holds only if all 64 hex characters were written and flushed to disk, because the link
    // below makes the file visible to readers at once.
    bool ok = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // EEXIST means another process linked its key first. That still counts as success: the
    // temporary file is dropped and the read below returns the other process's key.
    if (ok && ::link(tmp.c_str(), path.c_str()) != 0 && errno != EEXIST) ok = false;
    ::unlink(tmp.c_str());
    if (!ok) throw std::runtime_error("cannot write " + path);
  }
  std::ifstream in(path);
  std::string key;
  // Only the first line is read. A key created above is 64 hex characters, so the 32-character
  // minimum below refuses empty or truncated files.
  std::getline(in, key);
  key = trim(key);
  if (key.size() < 32) throw std::runtime_error("the signing key in " + path + " is missing or too short");
  struct stat st {};
  // A file placed here by other means may be readable by group or others, so those bits are
  // cleared. If stat fails, the key is still returned unchanged.
  if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077)) ::chmod(path.c_str(), 0600);
  return key;
}

std::string AccessTokens::sign(const json& claims) const {
  // The header never changes, so it is encoded once, on first use.
  static const std::string header = base64url_encode(R"({"alg":"HS256","typ":"JWT"})");
  std::string input = header + "." + base64url_encode(claims.dump());
  // The MAC covers the exact base64url text, so verify can check it on the received bytes without
  // re-encoding anything.
  return input + "." + base64url_encode(hmac_sha256(secret_, input));
}

void AccessTokens::revoke(const std::vector<std::string>& ids) {
  if (ids.empty()) return;
  int64_t now = now_ms();
  std::lock_guard<std::shared_mutex> lock(revoked_mutex_);
  // Pruning runs only past 100000 entries. It keeps ids ended within one token lifetime plus a
  // minute: with lifetime_s_ 3600, lapse is now minus 3660000 ms.
  if (revoked_.size() > 100'000) {
    int64_t lapse = now - int64_t{lifetime_s_} * 1000 - 60'000;
    for (auto it = revoked_.begin(); it != revoked_.end();)
      it = it->second < lapse ? revoked_.erase(it) : std::next(it);
  }
  // Revoking an id that is already present resets its time to now.
  for (const auto& id : ids) revoked_[id] = now;
}

bool AccessTokens::revoked(const std::string& session_id) const {
  // A token without a session_id claim is never reported revoked.
  if (session_id.empty()) return false;
  std::shared_lock<std::shared_mutex> lock(revoked_mutex_);
  return revoked_.count(session_id) > 0;
}

Identity AccessTokens::verify(const std::string& token) const {
  Identity id;
  // Used on both the cached path and the fresh path, so revocation is always read after the cache.
  auto settle = [&] {
    id.state = revoked(id.caller.session_id) ? TokenState::Revoked : TokenState::Valid;
    return id;
  };
  bool stale = false;
  {
    std::shared_lock<std::shared_mutex> lock(cache_mutex_);
    auto it = verified_.find(token);
    if (it != verified_.end()) {
      if (it->second.first > now_ms()) {
        id.caller = it->second.second;
        // The cache lock is released before settle takes the revocation lock, so the two locks are
        // never held at the same time.
        lock.unlock();
        return settle();
      }
      stale = true;
    }
  }
  // A shared lock cannot be upgraded. The entry is looked up again under the exclusive lock
  // because another thread may have replaced it with a fresh one in between.
  if (stale) {
    std::lock_guard<std::shared_mutex> lock(cache_mutex_);
    auto it = verified_.find(token);
    if (it != verified_.end() && it->second.first <= now_ms()) verified_.erase(it);
  }
  id.state = TokenState::Invalid;
  auto d1 = token.find('.');
  auto d2 = d1 == std::string::npos ? d1 : token.find('.', d1 + 1);
  // At least two dots are needed. For example, "a.b" leaves d2 at npos and the result is Invalid.
  if (d2 == std::string::npos) return id;
  std::string input = token.substr(0, d2);
  auto sig = base64url_decode(token.substr(d2 + 1));
  // The signature is checked before anything is decoded, so no JSON from an unsigned token is ever
  // parsed.
  if (!sig || !constant_time_equal(*sig, hmac_sha256(secret_, input))) return id;
  auto header = base64url_decode(token.substr(0, d1));
  auto payload = base64url_decode(token.substr(d1 + 1, d2 - d1 - 1));
  if (!header || !payload) return id;
  auto h = parse_json_bounded(*header);
  auto c = parse_json_bounded(*payload);
  if (!h.is_object() || h.value("alg", "") != "HS256" || !c.is_object()) return id;
  if (!c.contains("exp") || !c["exp"].is_number() || !c.contains("sub") || !c["sub"].is_string()) return id;
  // exp is in seconds. For example, exp 1700000000 is compared as 1700000000000 ms, and equal to
  // now already counts as Expired.
  if (c["exp"].get<int64_t>() * 1000 <= now_ms()) {
    id.state = TokenState::Expired;
    return id;
  }
  if (c.value("role", "") != "authenticated") return id;
  id.caller.user_id = c["sub"].get<std::string>();
  id.caller.session_id = c.value("session_id", "");
  {
    std::lock_guard<std::shared_mutex> lock(cache_mutex_);
    // When the cache reaches 4096 entries it is emptied completely rather than trimmed.
    if (verified_.size() >= 4096) verified_.clear();
    verified_[token] = {c["exp"].get<int64_t>() * 1000, id.caller};
  }
  return settle();
}

}  // namespace qb
