#include "core/backend_address.h"

#include <regex>

namespace quillary {

std::optional<std::string> loopbackBackendUrl(const char* given) {
    if (!given) return std::nullopt;
    static const std::regex kLoopback(R"(http://(127\.0\.0\.1|localhost):([1-9][0-9]{0,4}))");
    std::string url = given;
    std::smatch match;
    if (!std::regex_match(url, match, kLoopback) || std::stoi(match[2].str()) > 65535) return std::nullopt;
    return url;
}

std::string backendAddressScript(const std::string& url) {
    // The address is checked above: digits, dots and letters only, no quote to escape.
    return "Object.defineProperty(window, '__QUILLARY_BACKEND_URL__', {value: '" + url +
           "', enumerable: false, configurable: false, writable: false});";
}

}  // namespace quillary
