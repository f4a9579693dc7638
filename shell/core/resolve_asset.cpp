#include "core/resolve_asset.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>

namespace quillary {

const AssetEntry* AssetTable::find(std::string_view key) const {
    auto it = std::lower_bound(entries.begin(), entries.end(), key,
                               [](const AssetEntry& e, std::string_view k) { return e.key < k; });
    if (it == entries.end() || it->key != key) return nullptr;
    return &*it;
}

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

bool hasSuffix(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string_view sniff(const std::uint8_t* d, std::size_t n) {
    auto starts = [&](std::string_view magic, std::size_t at = 0) {
        return n >= at + magic.size() && std::memcmp(d + at, magic.data(), magic.size()) == 0;
    };
    using namespace std::string_view_literals;
    if (starts("\x89PNG\r\n\x1a\n"sv)) return "image/png";
    if (starts("\xFF\xD8\xFF"sv)) return "image/jpeg";
    if (starts("GIF87a"sv) || starts("GIF89a"sv)) return "image/gif";
    if (starts("RIFF"sv) && starts("WEBP"sv, 8)) return "image/webp";
    if (starts("\0\0\1\0"sv)) return "image/vnd.microsoft.icon";
    if (starts("%PDF-"sv)) return "application/pdf";
    if (starts("\0asm"sv)) return "application/wasm";
    if (starts("wOF2"sv)) return "font/woff2";
    if (starts("wOFF"sv)) return "font/woff";
    if (starts("PK\3\4"sv)) return "application/zip";
    if (starts("\x1f\x8b"sv)) return "application/gzip";
    if (starts("MZ"sv)) return "application/vnd.microsoft.portable-executable";
    if (starts("<?xml"sv)) return "text/xml";
    return "application/octet-stream";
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

std::string contentTypeFor(std::string_view key, const std::uint8_t* data, std::size_t size) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {".html", "text/html"}, {".js", "text/javascript"},   {".css", "text/css"},
        {".svg", "image/svg+xml"}, {".json", "application/json"}, {".txt", "text/plain"},
    };
    for (const auto& [ext, type] : kTypes)
        if (hasSuffix(key, ext)) return std::string(type);
    return std::string(sniff(data, size));
}

bool brotliDecode(const std::uint8_t* in, std::size_t inSize, std::size_t sizeHint,
                  std::unique_ptr<std::uint8_t[]>& out, std::size_t& outSize) {
    BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!st) return false;
    std::size_t cap = std::max<std::size_t>(sizeHint, 64);
    auto buf = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[cap]);
    std::size_t total = 0;
    std::size_t availIn = inSize;
    const std::uint8_t* nextIn = in;
    BrotliDecoderResult r;
    for (;;) {
        std::size_t availOut = cap - total;
        std::uint8_t* nextOut = buf.get() + total;
        r = BrotliDecoderDecompressStream(st, &availIn, &nextIn, &availOut, &nextOut, nullptr);
        total = cap - availOut;
        if (r != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) break;
        std::size_t bigger = cap * 2;
        auto grown = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[bigger]);
        std::memcpy(grown.get(), buf.get(), total);
        buf = std::move(grown);
        cap = bigger;
    }
    BrotliDecoderDestroyInstance(st);
    // Trailing bytes after the end of the stream make it broken as well.
    if (r != BROTLI_DECODER_RESULT_SUCCESS || availIn != 0) return false;
    out = std::move(buf);
    outSize = total;
    return true;
}

std::optional<Asset> resolveAsset(const AssetTable& table, std::string_view path) {
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    std::string decoded = percentDecodeLossy(path);
    if (decoded.empty()) decoded = "index.html";
    else if (decoded.front() == '/') decoded.erase(0, 1);
    const std::string key = "/" + decoded;

    const std::string candidates[] = {key, key + ".html", key + "/index.html", "/index.html"};
    for (const auto& candidate : candidates) {
        const AssetEntry* e = table.find(candidate);
        if (!e) continue;
        Asset asset;
        if (!brotliDecode(table.blob + e->offset, e->size, e->originalSize, asset.data, asset.size))
            continue;
        asset.contentType = contentTypeFor(e->key, asset.data.get(), asset.size);
        asset.key = std::string(e->key);
        return asset;
    }
    return std::nullopt;
}

}  // namespace quillary
