// Answer helpers and the process log (which never carries secrets: callers
// pass only fixed texts, methods, paths without query strings and statuses).
#pragma once
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "util.h"

namespace qb {

void send_json(httplib::Response& res, int status, const nlohmann::ordered_json& body);
void log_line(const std::string& line);
void set_logging(bool on);
std::string url_encode(const std::string& s);

// Parses a request body as JSON, refusing documents nested deeper than
// kMaxJsonDepth before any parsing.
enum class JsonBody { Ok, Invalid, TooDeep };
JsonBody parse_json_body(std::string_view text, nlohmann::ordered_json& out);
// Any other JSON text the backend reads (tokens, stored values, a model
// server's replies): a discarded value when invalid or nested too deep.
template <class Json = nlohmann::ordered_json>
Json parse_json_bounded(std::string_view text) {
  if (!json_depth_within(text)) return Json(Json::value_t::discarded);
  return Json::parse(text.begin(), text.end(), nullptr, false);
}

}  // namespace qb
