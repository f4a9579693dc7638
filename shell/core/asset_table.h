#pragma once
// The compiled-in table of the client's files: one Brotli stream per file,
// sorted by key so a lookup is an exact, case-sensitive binary search.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quillary {

struct AssetEntry {
    std::string_view key;      // "/assets/index-....js"
    std::size_t offset;        // into AssetTable::blob
    std::size_t size;          // compressed bytes
    std::size_t originalSize;  // decompressed bytes (a capacity hint only)
};

struct AssetTable {
    const std::uint8_t* blob = nullptr;
    std::span<const AssetEntry> entries;  // sorted by key, byte order
    std::string_view scriptHash;          // "'sha256-<base64>'" of the script bundle

    const AssetEntry* find(std::string_view key) const;
};

// The table generated from the client build folder and linked into the
// executable (one per executable).
const AssetTable& embeddedAssets();

}  // namespace quillary
