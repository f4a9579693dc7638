// The one failure value of the backend: an expected refusal or failure with
// its HTTP status, code and message. The table interface answers it as the
// record below; other areas answer the same value in their own wire shape.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <variant>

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

// A value, or the failure that took its place.
template <typename T>
using Outcome = std::variant<T, ApiError>;

}  // namespace qb
