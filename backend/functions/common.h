// Shared pieces of the server functions: answers, request bodies, field
// checks and the ownership look-ups every function starts with.
#pragma once
#include <httplib.h>

#include <optional>
#include <string>
#include <vector>

#include "functions.h"
#include "store.h"

namespace qf {

using qb::json;

// A refusal or failure: HTTP status plus the error code the client shows.
struct Failure {
  int status = 400;
  std::string code;
};

void reply_ok(httplib::Response& res, json data = json::object());
void reply_ok_fields(httplib::Response& res, json fields);  // {"ok":true, ...fields}
void reply_error(httplib::Response& res, const Failure& f);

// The JSON object of a POST body. Refuses other methods, bodies over
// `max_bytes` and anything that is not a JSON object.
std::optional<json> read_body(const qb::FunctionCall& call, std::size_t max_bytes, httplib::Response& res);

// Field readers: they answer a Failure for a missing or ill-typed field.
// `code` is the code used when the field is wrong.
std::optional<Failure> need_string(const json& body, const char* key, std::string& out, const char* code,
                                   bool allow_empty = false);
std::optional<Failure> opt_string(const json& body, const char* key, std::string& out, const char* code);
std::optional<Failure> need_language(const json& body, std::string& out, const std::string& fallback);

// Ownership look-ups (read transactions). Another user's row is answered
// exactly like a missing one.
std::optional<json> owned_project(qb::Store& store, const std::string& user, const std::string& project_id);
// The project's current `screenplay` version; other script kinds never count.
std::optional<json> current_script(qb::Store& store, const std::string& user, const std::string& project_id);

// Calendar arithmetic for billing periods.
int64_t add_months_ms(int64_t ms, int months);

// Small HTML helper.
std::string html_escape(const std::string& s);

}  // namespace qf
