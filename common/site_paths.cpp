#include "site_paths.h"

#include <utility>

namespace quillary {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Length of the valid UTF-8 sequence at s[i], or of its maximal invalid
// subpart (negated), following the Unicode "maximal subpart" practice.
int utf8Sequence(const std::string& s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    int need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) need = 1;
    else if (c == 0xE0) { need = 2; lo = 0xA0; }
    else if (c >= 0xE1 && c <= 0xEC) need = 2;
    else if (c == 0xED) { need = 2; hi = 0x9F; }
    else if (c >= 0xEE && c <= 0xEF) need = 2;
    else if (c == 0xF0) { need = 3; lo = 0x90; }
    else if (c >= 0xF1 && c <= 0xF3) need = 3;
    else if (c == 0xF4) { need = 3; hi = 0x8F; }
    else return -1;
    for (int k = 1; k <= need; ++k) {
        if (i + k >= s.size()) return -k;
        unsigned char t = b(i + k);
        unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (t < l || t > h) return -k;
    }
    return need + 1;
}

}  // namespace

std::string percentDecodeLossy(std::string_view path) {
    std::string bytes;
    bytes.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size()) {
            int h = hexValue(path[i + 1]), l = hexValue(path[i + 2]);
            if (h >= 0 && l >= 0) {
                bytes.push_back(static_cast<char>(h * 16 + l));
                i += 2;
                continue;
            }
        }
        bytes.push_back(path[i]);
    }
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        int n = utf8Sequence(bytes, i);
        if (n > 0) {
            out.append(bytes, i, n);
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            i += -n;
        }
    }
    return out;
}

std::array<std::string, 4> lookupCandidates(std::string_view path) {
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    std::string decoded = percentDecodeLossy(path);
    if (decoded.empty()) decoded = "index.html";
    else if (decoded.front() == '/') decoded.erase(0, 1);
    std::string key = "/" + decoded;
    return {key, key + ".html", key + "/index.html", "/index.html"};
}

std::string_view extensionOf(std::string_view key) {
    auto dot = key.rfind('.');
    auto slash = key.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    return key.substr(dot);
}

std::optional<std::string_view> namedContentType(std::string_view extension) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {".html", "text/html"},    {".js", "text/javascript"},     {".css", "text/css"},
        {".svg", "image/svg+xml"}, {".json", "application/json"}, {".txt", "text/plain"},
    };
    for (const auto& [ext, type] : kTypes)
        if (extension == ext) return type;
    return std::nullopt;
}

}  // namespace quillary
