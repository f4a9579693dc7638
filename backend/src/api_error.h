// An error answer of the table interface: HTTP status plus the record the
// client library hands to its caller as-is.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace qb {

struct ApiError {
  int status = 400;
  std::string code;
  std::string message;
  nlohmann::ordered_json details = nullptr;
  nlohmann::ordered_json hint = nullptr;

  nlohmann::ordered_json body() const {
    return {{"code", code}, {"details", details}, {"hint", hint}, {"message", message}};
  }
};

}  // namespace qb
