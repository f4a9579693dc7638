#pragma once
// A WHATWG-conformant URL parser: the basic URL parser without state
// override, for special and non-special schemes, with IDNA host processing
// through ICU. It exists so that the updater judges an address exactly as a
// browser would, whatever tricks the text contains.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillary::url {

struct Url {
    std::string scheme;                 // lower case, without ":"
    std::string username;               // percent-encoded
    std::string password;               // percent-encoded
    std::optional<std::string> host;    // serialized host; empty for an empty host
    std::optional<std::uint16_t> port;  // absent when none or the scheme's default
    bool opaquePath = false;
    std::string opaque;                 // the path when opaquePath
    std::vector<std::string> segments;  // the path otherwise
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    bool special() const;
    std::string pathname() const;
    std::string href() const;
};

// Parses `input` (UTF-8) against an optional base. Absent on failure.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// Default port of a special scheme, or -1.
int defaultPort(std::string_view scheme);

}  // namespace quillary::url
