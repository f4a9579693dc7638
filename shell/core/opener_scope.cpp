#include "core/opener_scope.h"

#include <cctype>

namespace quillary {

namespace {

bool globMatch(std::string_view pattern, std::string_view text) {
    // Only a trailing "*" occurs in the scope; it matches any rest.
    if (!pattern.empty() && pattern.back() == '*') {
        pattern.remove_suffix(1);
        return text.substr(0, pattern.size()) == pattern;
    }
    return pattern == text;
}

}  // namespace

std::optional<std::string> addressInOpenerScope(std::string_view url) {
    // As a URL parser reads an address: blanks and controls at either end do
    // not count, tabs and line breaks inside are dropped, the scheme is
    // case-insensitive.
    while (!url.empty() && static_cast<unsigned char>(url.front()) <= 0x20) url.remove_prefix(1);
    while (!url.empty() && static_cast<unsigned char>(url.back()) <= 0x20) url.remove_suffix(1);
    std::string cleaned;
    for (char c : url)
        if (c != '\t' && c != '\n' && c != '\r') cleaned.push_back(c);

    auto colon = cleaned.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(cleaned[0])))
        return std::nullopt;
    for (std::size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(cleaned[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
        cleaned[i] = static_cast<char>(std::tolower(c));
    }
    // Controls elsewhere in the address are never part of a valid one.
    for (char c : cleaned)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;

    for (std::string_view pattern : kOpenerScope)
        if (globMatch(pattern, cleaned)) {
            // A bare scheme names no address.
            if (cleaned.size() == pattern.size() - 1) return std::nullopt;
            return cleaned;
        }
    return std::nullopt;
}

}  // namespace quillary
