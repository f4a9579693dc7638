#pragma once
// Answers a request path of the local origin from the asset table.
#include "core/asset_table.h"
#include "site_paths.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillary {

struct Asset {
    std::unique_ptr<std::uint8_t[]> data;  // a fresh buffer per request
    std::size_t size = 0;
    std::string contentType;
    std::string key;  // the entry that answered
};

// `path` is the request's path without query or fragment. Empty when not
// even "/index.html" could be produced.
std::optional<Asset> resolveAsset(const AssetTable& table, std::string_view path);

// Content type by extension for the six known kinds, else by content, else
// "application/octet-stream".
std::string contentTypeFor(std::string_view key, const std::uint8_t* data, std::size_t size);

// Decompresses one Brotli stream into a fresh buffer; false when broken.
bool brotliDecode(const std::uint8_t* in, std::size_t inSize, std::size_t sizeHint,
                  std::unique_ptr<std::uint8_t[]>& out, std::size_t& outSize);

}  // namespace quillary
