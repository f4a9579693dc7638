/*
 * Maps a request path to the ordered lookup keys, and a key to its content type by its extension.
 */
#include "site_paths.h"

#include <utility>

#include "text_helpers.h"

namespace quillary {

std::string percentDecodeLossy(std::string_view path) { return text::sanitizeUtf8(text::percentDecode(path)); }

// "/docs/" gives "/docs", "/docs.html", "/docs/index.html", "/index.html". Both "/" and "" start
// from "index.html", and a path without a leading slash gets one.
std::array<std::string, 4> lookupCandidates(std::string_view path) {
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    std::string decoded = percentDecodeLossy(path);
    if (decoded.empty())
        decoded = "index.html";
    else if (decoded.front() == '/')
        decoded.erase(0, 1);
    std::string key = "/" + decoded;
    return {key, key + ".html", key + "/index.html", "/index.html"};
}

// A dot before the last slash belongs to a folder: "/a.b/c" has no extension and "/x.tar.gz" has
// ".gz". Matching in namedContentType is case-sensitive.
std::string_view extensionOf(std::string_view key) {
    auto dot = key.rfind('.');
    auto slash = key.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    return key.substr(dot);
}

std::optional<std::string_view> namedContentType(std::string_view extension) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {".html", "text/html"},    {".js", "text/javascript"},    {".css", "text/css"},
        {".svg", "image/svg+xml"}, {".json", "application/json"}, {".txt", "text/plain"},
    };
    for (const auto& [ext, type] : kTypes)
        if (extension == ext) return type;
    return std::nullopt;
}

}  // namespace quillary
