/*
 * Turns a request path into a decompressed asset. resolveAsset tries each key from
 * lookupCandidates in order and finds it in the table by binary search. It decodes that entry's
 * Brotli bytes from the shared blob into a fresh buffer, then names the content type by extension
 * or, failing that, by the leading bytes. A candidate whose entry is absent or whose stream is
 * broken is skipped, so a later candidate can still answer.
 */
#include "core/resolve_asset.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>

namespace quillary {

const AssetEntry* AssetTable::find(std::string_view key) const {
    // Binary search over the entries: they must be sorted by key in ascending order, or lookups
    // miss.
    auto it = std::lower_bound(entries.begin(), entries.end(), key,
                               [](const AssetEntry& e, std::string_view k) { return e.key < k; });
    if (it == entries.end() || it->key != key) return nullptr;
    return &*it;
}

namespace {

// Compares magic bytes at fixed offsets, and the first match wins. Each check first makes sure the
// buffer is long enough, so short or empty data falls through to application/octet-stream.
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

std::string contentTypeFor(std::string_view key, const std::uint8_t* data, std::size_t size) {
    if (auto type = namedContentType(extensionOf(key))) return std::string(*type);
    return std::string(sniff(data, size));
}

bool brotliDecode(const std::uint8_t* in, std::size_t inSize, std::size_t sizeHint,
                  std::unique_ptr<std::uint8_t[]>& out, std::size_t& outSize) {
    BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!st) return false;
    // The original size is only a starting capacity. The floor of 64 bytes leaves room even when
    // the hint is zero.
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
        // Doubles the capacity. With a 64-byte start and 200 bytes of output it goes 64, 128, 256,
        // and only the bytes written so far are copied.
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
    for (const auto& candidate : lookupCandidates(path)) {
        const AssetEntry* e = table.find(candidate);
        if (!e) continue;
        Asset asset;
        // blob + offset addresses the entry's compressed bytes, and size is their length.
        if (!brotliDecode(table.blob + e->offset, e->size, e->originalSize, asset.data, asset.size)) continue;
        asset.contentType = contentTypeFor(e->key, asset.data.get(), asset.size);
        asset.key = std::string(e->key);
        return asset;
    }
    return std::nullopt;
}

}  // namespace quillary
