#pragma once
// The lookup rule for a request path of the client build, shared by the
// shell's local origin and the backend's site folder so both answer alike.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quillary {

// Percent-decodes `path`; byte sequences that are not UTF-8 become U+FFFD
// (one per maximal invalid subpart).
std::string percentDecodeLossy(std::string_view path);

// The keys to try, in order, for a request path without query or fragment:
// the path itself, with ".html", with "/index.html", then "/index.html".
// A trailing slash is dropped before decoding; "/" stands for "/index.html".
std::array<std::string, 4> lookupCandidates(std::string_view path);

// The extension of the key's last segment including its dot, or empty.
std::string_view extensionOf(std::string_view key);

// Content type of the six kinds the client build is made of, by exact
// extension (".html", ".js", ".css", ".svg", ".json", ".txt").
std::optional<std::string_view> namedContentType(std::string_view extension);

}  // namespace quillary
