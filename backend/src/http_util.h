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

}  // namespace qb
