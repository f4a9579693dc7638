/*
 * Serves the object routes under /storage/v1 and keeps objects for server code: each object's
 * bytes sit in a file named by a fresh uuid under the root folder, and the storage_objects table
 * maps bucket and name to that id. put and remove change the table inside one write transaction
 * and touch files around it, so a committed row points to a written file. handle sends POST to
 * sign, which checks ownership and issues a token, and GET or HEAD to download, which needs only a
 * valid token. The token is a base64url JSON payload with url and exp, followed by an HMAC of that
 * payload text under key_.
 */
#include "storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "http_util.h"
#include "query.h"
#include "util.h"
#include "text_helpers.h"

namespace qb {
namespace {

// Storage's wire shape of a failure: the HTTP status is mostly 400, and the
// status meant goes in `statusCode` (`details`), beside the error's name (`code`).
void send_error(httplib::Response& res, const ApiError& e) {
  send_json(res, e.status, {{"statusCode", e.details}, {"error", e.code}, {"message", e.message}});
}

// Only one bucket is served, so every other name is refused before any lookup.
bool known_bucket(const std::string& b) { return b == kStyleBucket; }

// Bytes go to "<path>.tmp", are fsynced, and only then renamed over the final name, so a reader
// never opens a partly written object.
void write_file_durably(const std::string& path, const std::string& bytes) {
  std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create " + tmp);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A short write carries on from `done`; a zero or negative result removes the temp file and
    // throws, which keeps the loop from spinning forever.
    if (n <= 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
      throw std::runtime_error("cannot write " + tmp);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw std::runtime_error("cannot sync " + tmp);
  }
  ::close(fd);
  if (std::rename(tmp.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot rename " + tmp);
}

}  // namespace

// The signing key is an HMAC of a fixed label under the secret rather than the secret itself;
// mkdir fails harmlessly when the folder already exists.
Storage::Storage(Store& store, std::string root_dir, const std::string& secret)
    : store_(store), root_(std::move(root_dir)), key_(hmac_sha256(secret, "storage-signed-urls")) {
  ::mkdir(root_.c_str(), 0700);
}

bool Storage::valid_path(const std::string& p) {
  return !p.empty() && p.size() <= 1024 && quillary::text::isPlainRelativePath(p);
}

Outcome<std::string> Storage::put(const std::string& bucket, const std::string& path, const std::string& user_id,
                                  const std::string& content_type, const std::string& bytes) {
  if (!known_bucket(bucket)) return ApiError{404, "Bucket not found", "unknown bucket"};
  if (!valid_path(path)) return ApiError{400, "InvalidKey", "invalid object path"};
  std::string id = new_uuid();
  // The file is written before the transaction, so the new row never names a missing file; if the
  // transaction throws, the catch below unlinks it again.
  write_file_durably(root_ + "/" + id, bytes);
  std::string old;
  try {
    store_.write([&](Tx& tx) {
      auto prev = tx.query("SELECT id FROM storage_objects WHERE bucket = ? AND name = ?", {bucket, path});
      if (!prev.empty()) {
        // The replaced object's id is only remembered here, and its file is unlinked after the
        // commit, so a failed write leaves the old object whole.
        old = prev[0]["id"];
        tx.exec("DELETE FROM storage_objects WHERE id = ?", {old});
      }
      std::string now = now_iso();
      // An empty user_id is stored as NULL, which get() reads back as "".
      insert_row(tx, "storage_objects",
                 {{"id", id},
                  {"bucket", bucket},
                  {"name", path},
                  {"user_id", user_id.empty() ? json(nullptr) : json(user_id)},
                  {"content_type", content_type.empty() ? "application/octet-stream" : content_type},
                  {"size", static_cast<int64_t>(bytes.size())},
                  {"created_at", now},
                  {"updated_at", now}});
    });
  } catch (...) {
    ::unlink((root_ + "/" + id).c_str());
    throw;
  }
  if (!old.empty()) ::unlink((root_ + "/" + old).c_str());
  return id;
}

// Paths with no row are skipped. A path listed twice is deleted once, since the second lookup runs
// in the same transaction, so the count stays right. Files go only after the commit.
int Storage::remove(const std::string& bucket, const std::vector<std::string>& paths) {
  std::vector<std::string> ids;
  store_.write([&](Tx& tx) {
    for (const auto& p : paths) {
      auto rows = tx.query("SELECT id FROM storage_objects WHERE bucket = ? AND name = ?", {bucket, p});
      if (rows.empty()) continue;
      ids.push_back(rows[0]["id"]);
      tx.exec("DELETE FROM storage_objects WHERE id = ?", {rows[0]["id"]});
    }
  });
  for (const auto& id : ids) ::unlink((root_ + "/" + id).c_str());
  return static_cast<int>(ids.size());
}

// With with_bytes false the file is not opened; with it, a row whose file cannot be opened answers
// as if the object did not exist.
std::optional<StoredObject> Storage::get(const std::string& bucket, const std::string& path, bool with_bytes) {
  auto rows = store_.read([&](Tx& tx) {
    return tx.query("SELECT id, user_id, content_type FROM storage_objects WHERE bucket = ? AND name = ?",
                    {bucket, path});
  });
  if (rows.empty()) return std::nullopt;
  StoredObject o;
  o.id = rows[0]["id"];
  o.user_id = rows[0]["user_id"].is_string() ? rows[0]["user_id"].get<std::string>() : "";
  o.content_type = rows[0]["content_type"];
  if (with_bytes) {
    std::ifstream in(root_ + "/" + o.id, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    o.bytes = ss.str();
  }
  return o;
}

// The HMAC covers the encoded payload text, so download can check it before decoding anything.
std::string Storage::token_for(const std::string& url, int64_t exp) const {
  std::string payload = base64url_encode(json({{"url", url}, {"exp", exp}}).dump());
  return payload + "." + base64url_encode(hmac_sha256(key_, payload));
}

std::string Storage::signed_path(const std::string& bucket, const std::string& path, int64_t seconds) const {
  // exp is in whole seconds: with now_ms() = 5,000,500 and seconds = 3600, exp = 5000 + 3600 =
  // 8600.
  int64_t exp = now_ms() / 1000 + seconds;
  return "/object/sign/" + bucket + "/" + path + "?token=" + token_for(bucket + "/" + path, exp);
}

bool Storage::is_public_request(const httplib::Request& req, const std::string& sub) {
  // Only signed downloads skip identity; a POST to the same prefix still needs a signed-in caller.
  return (req.method == "GET" || req.method == "HEAD") && sub.rfind("/object/sign/", 0) == 0;
}

void Storage::handle(const httplib::Request& req, httplib::Response& res, const std::string& sub, const Identity& who) {
  const std::string prefix = "/object/sign/";
  if (sub.rfind(prefix, 0) != 0)
    return send_error(res, {400, "not_found", "The requested resource was not found", "404"});
  std::string rest = sub.substr(prefix.size());
  auto slash = rest.find('/');
  if (slash == std::string::npos) return send_error(res, {400, "not_found", "Object not found", "404"});
  std::string bucket = rest.substr(0, slash), path = rest.substr(slash + 1);
  if (!known_bucket(bucket)) return send_error(res, {400, "Bucket not found", "Bucket not found", "404"});
  try {
    if (req.method == "GET" || req.method == "HEAD") return download(req, res, bucket, path);
    if (req.method == "POST") {
      // An expired token gets its own message, ahead of the general not-signed-in answer.
      if (who.state == TokenState::Expired) return send_error(res, {400, "InvalidJWT", "jwt expired", "403"});
      if (!who.signed_in()) return send_error(res, {400, "Unauthorized", "Invalid Compact JWS", "403"});
      return sign(req, res, bucket, path, who.caller);
    }
    send_error(res, {405, "method_not_allowed", "Method not allowed", "405"});
  } catch (const std::exception& e) {
    log_line(std::string("storage: internal error: ") + e.what());
    send_error(res, {500, "internal", "Internal server error", "500"});
  }
}

void Storage::sign(const httplib::Request& req, httplib::Response& res, const std::string& bucket,
                   const std::string& path, const Caller& caller) {
  json body = json::object();
  // An empty body stays an empty object and an unparsable one becomes null; both fail the
  // expiresIn check below with the same error.
  if (!req.body.empty() && parse_json_body(req.body, body) != JsonBody::Ok) body = nullptr;
  if (!body.is_object() || !body.contains("expiresIn") || !body["expiresIn"].is_number())
    return send_error(res, {400, "InvalidRequest", "expiresIn must be a number of seconds", "400"});
  double secs = body["expiresIn"].get<double>();
  // The range test is negated so that any value not inside [1, 31536000] fails; fractions are cut
  // at the cast below, so 90.7 signs for 90 s.
  if (!(secs >= 1 && secs <= 31536000))
    return send_error(res, {400, "InvalidRequest", "expiresIn must be between 1 and 31536000 seconds", "400"});
  // A bad path skips the store and answers not found.
  auto obj = valid_path(path) ? get(bucket, path, false) : std::nullopt;
  // Another user's object answers exactly like a missing one.
  if (!obj || obj->user_id != caller.user_id) return send_error(res, {400, "not_found", "Object not found", "404"});
  send_json(res, 200, {{"signedURL", signed_path(bucket, path, static_cast<int64_t>(secs))}});
}

void Storage::download(const httplib::Request& req, httplib::Response& res, const std::string& bucket,
                       const std::string& path) {
  std::string token = req.get_param_value("token");
  auto dot = token.find('.');
  if (token.empty() || dot == std::string::npos)
    return send_error(res, {400, "InvalidJWT", "invalid signature", "400"});
  std::string payload = token.substr(0, dot);
  auto sig = base64url_decode(token.substr(dot + 1));
  // The signature is compared in constant time before the payload is decoded, so untrusted payload
  // text is never parsed unsigned.
  if (!sig || !constant_time_equal(*sig, hmac_sha256(key_, payload)))
    return send_error(res, {400, "InvalidJWT", "invalid signature", "400"});
  auto decoded = base64url_decode(payload);
  json claims = decoded ? parse_json_bounded(*decoded) : json();
  if (!claims.is_object() || !claims.contains("exp") || !claims["exp"].is_number() || !claims["url"].is_string())
    return send_error(res, {400, "InvalidJWT", "invalid signature", "400"});
  // The url claim must match exactly, so a token signed for one object cannot fetch another.
  if (claims["url"].get<std::string>() != bucket + "/" + path)
    return send_error(res, {400, "InvalidSignature", "The url do not match the signature", "400"});
  // exp is in seconds and now_ms() in milliseconds; a token is already refused at the exact second
  // it expires.
  if (claims["exp"].get<int64_t>() * 1000 <= now_ms())
    return send_error(res, {400, "InvalidJWT", "jwt expired", "400"});
  auto obj = get(bucket, path, true);
  if (!obj) return send_error(res, {400, "not_found", "Object not found", "404"});
  if (req.has_param("download")) {
    std::string name = req.get_param_value("download");
    // An empty download value takes the last path segment: "a/b/c.png" gives "c.png".
    if (name.empty()) name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    std::string safe;
    // Quotes, backslashes and control bytes become '_', so the name stays one quoted header value.
    for (char ch : name) safe += (ch == '"' || ch == '\\' || static_cast<unsigned char>(ch) < 0x20) ? '_' : ch;
    res.set_header("Content-Disposition", "attachment; filename=\"" + safe + "\"");
  }
  res.set_header("Accept-Ranges", "bytes");
  res.set_header("Cache-Control", "private, max-age=3600");
  // Cut to the request's byte ranges, if any, on the way out (see Server).
  res.status = req.has_header("Range") ? 206 : 200;
  res.set_content(std::move(obj->bytes), obj->content_type);
}

}  // namespace qb
