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
  nlohmann::json details = nullptr;
  nlohmann::json hint = nullptr;

  nlohmann::json body() const {
    return {{"code", code}, {"details", details}, {"hint", hint}, {"message", message}};
  }
};

}  // namespace qb
