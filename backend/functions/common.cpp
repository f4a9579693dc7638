/*
 * Shared helpers for function handlers. Replies are JSON with an "ok" flag: a success carries data
 * or extra top-level fields, and an error carries a Failure's status and code. The body reader
 * either yields a JSON object or writes the error reply itself. Field validators instead return a
 * Failure for the caller to send. Store lookups filter by user id as well as row id, and the
 * remaining helpers do UTC month arithmetic and HTML escaping.
 */
#include "common.h"

#include <ctime>

#include "http_util.h"
#include "util.h"

namespace qf {

void reply_ok(httplib::Response& res, json data) { qb::send_json(res, 200, {{"ok", true}, {"data", std::move(data)}}); }

// Copies each field beside "ok", so a field named "ok" would replace it.
void reply_ok_fields(httplib::Response& res, json fields) {
  json body = {{"ok", true}};
  for (auto it = fields.begin(); it != fields.end(); ++it) body[it.key()] = it.value();
  qb::send_json(res, 200, body);
}

void reply_error(httplib::Response& res, const Failure& f) {
  qb::send_json(res, f.status, {{"ok", false}, {"error", f.code}});
}

// On failure the error reply is already written and nullopt returned, so callers only return. The
// checks run method first, then size, then JSON object.
std::optional<json> read_body(const qb::FunctionCall& call, std::size_t max_bytes, httplib::Response& res) {
  if (call.req.method != "POST") {
    reply_error(res, {405, "METHOD_NOT_ALLOWED"});
    return std::nullopt;
  }
  if (call.req.body.size() > max_bytes) {
    reply_error(res, {413, "REQUEST_TOO_LARGE"});
    return std::nullopt;
  }
  json body;
  if (qb::parse_json_body(call.req.body, body) != qb::JsonBody::Ok || !body.is_object()) {
    reply_error(res, {400, "INVALID_REQUEST_BODY"});
    return std::nullopt;
  }
  return body;
}

std::optional<Failure> need_string(const json& body, const char* key, std::string& out, const char* code,
                                   bool allow_empty) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_string()) return Failure{400, code};
  out = it->get<std::string>();
  // A whitespace-only string fails unless allowed, but `out` has already been set to the untrimmed
  // value.
  if (!allow_empty && qb::trim(out).empty()) return Failure{400, code};
  return std::nullopt;
}

std::optional<Failure> opt_string(const json& body, const char* key, std::string& out, const char* code) {
  auto it = body.find(key);
  // An absent or null key leaves `out` untouched, so callers preset their default.
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) return Failure{400, code};
  out = it->get<std::string>();
  return std::nullopt;
}

std::optional<Failure> need_language(const json& body, std::string& out, const std::string& fallback) {
  auto it = body.find("language");
  if (it == body.end() || it->is_null()) {
    out = fallback;
    return std::nullopt;
  }
  if (!it->is_string() || (*it != "ru" && *it != "en")) return Failure{400, "INVALID_LANGUAGE"};
  out = it->get<std::string>();
  return std::nullopt;
}

std::optional<json> owned_project(qb::Store& store, const std::string& user, const std::string& project_id) {
  auto rows = store.read([&](qb::Tx& tx) {
    // Matching user_id as well makes another user's project look absent.
    return tx.query("SELECT id, title, target_runtime_seconds FROM projects WHERE id = ? AND user_id = ?",
                    {project_id, user});
  });
  if (rows.empty()) return std::nullopt;
  return rows[0];
}

std::optional<json> current_script(qb::Store& store, const std::string& user, const std::string& project_id) {
  auto rows = store.read([&](qb::Tx& tx) {
    // Takes one current screenplay; if several rows match, no ORDER BY fixes which one.
    return tx.query(
        "SELECT id, language, content FROM scripts WHERE project_id = ? AND user_id = ? AND is_current = TRUE "
        "AND script_type = 'screenplay' LIMIT 1",
        {project_id, user});
  });
  if (rows.empty()) return std::nullopt;
  return rows[0];
}

int64_t add_months_ms(int64_t ms, int months) {
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  int64_t frac = ms % 1000;
  std::tm tm{};
  gmtime_r(&secs, &tm);
  int day = tm.tm_mday;
  // This is floor division for negative totals: January (0) minus one month gives total -1, so the
  // year drops by one and the month is 11, December.
  int total = tm.tm_mon + months;
  tm.tm_year += total / 12 - (total % 12 < 0 ? 1 : 0);
  tm.tm_mon = ((total % 12) + 12) % 12;
  // The 31st of a month that has 30 days becomes the 30th, not the 1st.
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int y = tm.tm_year + 1900;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  int last = kDays[tm.tm_mon] + (tm.tm_mon == 1 && leap ? 1 : 0);
  // For example, January 31 plus one month gives February 28, or 29 in a leap year; time of day
  // and milliseconds are kept.
  tm.tm_mday = day > last ? last : day;
  return static_cast<int64_t>(timegm(&tm)) * 1000 + frac;
}

std::string html_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      // All other bytes, including UTF-8 sequences, are copied unchanged.
      default: out += c;
    }
  }
  return out;
}

}  // namespace qf
