// Answer helpers and the process log (which never carries secrets: callers
// pass only fixed texts, methods, paths without query strings and statuses).
#pragma once
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

namespace qb {

void send_json(httplib::Response& res, int status, const nlohmann::ordered_json& body);
void log_line(const std::string& line);
void set_logging(bool on);
std::string url_encode(const std::string& s);

// Parses a request body as JSON, refusing documents nested deeper than
// kMaxJsonDepth before any parsing.
enum class JsonBody { Ok, Invalid, TooDeep };
JsonBody parse_json_body(std::string_view text, nlohmann::ordered_json& out);

}  // namespace qb
