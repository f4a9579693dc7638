/*
 * Writes JSON answers, serialises log lines to stderr under a mutex, and parses request bodies
 * only after json_depth_within has accepted their nesting, so a deeply nested body is refused
 * before the parser sees it.
 */
#include "http_util.h"

#include <cstdio>
#include <mutex>

#include "text_helpers.h"
#include "util.h"

namespace qb {
namespace {
bool g_logging = true;
std::mutex g_log_mutex;
}  // namespace

void send_json(httplib::Response& res, int status, const nlohmann::ordered_json& body) {
  res.status = status;
  // The replace handler puts a replacement character in place of invalid UTF-8 inside strings
  // instead of throwing while dumping.
  res.set_content(body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
                  "application/json; charset=utf-8");
}

void set_logging(bool on) { g_logging = on; }

void log_line(const std::string& line) {
  if (!g_logging) return;
  std::lock_guard<std::mutex> lock(g_log_mutex);
  std::fprintf(stderr, "%s\n", line.c_str());
}

JsonBody parse_json_body(std::string_view text, nlohmann::ordered_json& out) {
  if (!json_depth_within(text)) return JsonBody::TooDeep;
  out = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
  return out.is_discarded() ? JsonBody::Invalid : JsonBody::Ok;
}

std::string url_encode(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    // Unreserved characters pass through unchanged, and every other byte becomes % followed by two
    // uppercase hex digits: a space becomes %20 and the byte 0xC3 becomes %C3.
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += quillary::text::hexEncode(std::string_view(reinterpret_cast<const char*>(&c), 1),
                                       quillary::text::HexCase::Upper);
    }
  }
  return out;
}

}  // namespace qb
