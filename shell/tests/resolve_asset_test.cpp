/*
 * Tests resolveAsset against an in-memory table built like the generated one: keys sorted, each
 * file compressed with Brotli into one shared blob, and each entry recording offset, packed size
 * and original size. One static fixture serves most tests. A missing path falls back to its
 * directory's index.html, then to /index.html, and a stream that fails to decode counts as
 * missing. Content types follow known extensions; for a path like /file.dat they are sniffed from
 * the leading bytes.
 */
#include "core/resolve_asset.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quillary {
namespace {

// The buffer is sized to Brotli's worst case plus slack, then cut to the length the encoder writes
// back through size. The quality is 9 with the default window.
std::string compress(const std::string& data) {
    std::size_t size = BrotliEncoderMaxCompressedSize(data.size()) + 16;
    std::string out(size, '\0');
    EXPECT_TRUE(BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                                      reinterpret_cast<const uint8_t*>(data.data()), &size,
                                      reinterpret_cast<uint8_t*>(out.data())));
    out.resize(size);
    return out;
}

// Appends numbered lines until the text reaches 516346 bytes, then cuts the last line. Every call
// gives the same text, so a test can compare against a fresh copy.
std::string bundleText() {
    std::string js;
    for (int i = 0; js.size() < 516346; ++i)
        js += "export const v" + std::to_string(i) + " = " + std::to_string(i * 7) + ";\n";
    js.resize(516346);
    return js;
}

// A small table built the way the generator builds one: sorted keys, one
// Brotli stream each, all in one blob.
struct FixtureTable {
    std::string blob;
    std::vector<std::string> keys;
    std::vector<AssetEntry> entries;
    AssetTable table;

    // broken names one key whose stream is replaced by bytes that are not Brotli; its originalSize
    // still records the real data length.
    explicit FixtureTable(std::vector<std::pair<std::string, std::string>> files, std::string broken = "") {
        std::sort(files.begin(), files.end());
        keys.reserve(files.size());
        for (auto& [key, data] : files) {
            std::string packed = key == broken ? std::string("\x1b\x7f not brotli at all") : compress(data);
            keys.push_back(key);
            // The offset is the blob length before this stream is appended, so the entry's bytes
            // are blob[offset, offset + packed size).
            entries.push_back({keys.back(), blob.size(), packed.size(), data.size()});
            blob += packed;
        }
        // The table points into blob, so it is made only after the last append, since an append
        // can move blob's storage.
        table = {reinterpret_cast<const std::uint8_t*>(blob.data()), entries, "'sha256-x'"};
    }
};

const std::string kPng = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

// Built once on first use and shared by every test that calls it; none of them changes it.
FixtureTable& fixture() {
    static FixtureTable t(
        {
            {"/index.html", "<!doctype html><title>start</title>"},
            {"/assets/index-XNNVI3Mb.js", bundleText()},
            {"/assets/index-BbQQvtv2.css", "body{}"},
            {"/favicon.svg", "<svg/>"},
            {"/landing/index.html", "<title>landing</title>"},
            {"/terms/index.html", "<title>terms</title>"},
            {"/robots.txt", "User-agent: *"},
            {"/updates/linux.json", "{}"},
            {"/pictures/still.png", kPng},
            {"/downloads/blob.bin", std::string("\x01\x02\x03 opaque", 10)},
            {"/broken.html", "never readable"},
            {"/\xEF\xBF\xBD.txt", "replacement"},
        },
        "/broken.html");
    return t;
}

struct Case {
    const char* path;
    const char* key;
    const char* type;
};

TEST(ResolveAsset, FindsTheEntryThroughTheFallbacks) {
    // "/%61ssets" decodes to "/assets". "/projects", "/broken" and the undecodable "/%zz" have no
    // entry and no index.html of their own, so they fall back to /index.html. "/landing" and
    // "/landing/" both reach landing/index.html.
    const Case cases[] = {
        {"/", "/index.html", "text/html"},
        {"", "/index.html", "text/html"},
        {"/index.html", "/index.html", "text/html"},
        {"/landing/", "/landing/index.html", "text/html"},
        {"/landing", "/landing/index.html", "text/html"},
        {"/terms", "/terms/index.html", "text/html"},
        {"/projects", "/index.html", "text/html"},
        {"/INDEX.HTML", "/index.html", "text/html"},  // case-sensitive: falls back, not a match
        {"/assets/index-XNNVI3Mb.js", "/assets/index-XNNVI3Mb.js", "text/javascript"},
        {"/%61ssets/index-XNNVI3Mb.js", "/assets/index-XNNVI3Mb.js", "text/javascript"},
        {"/assets/index-BbQQvtv2.css", "/assets/index-BbQQvtv2.css", "text/css"},
        {"/favicon.svg", "/favicon.svg", "image/svg+xml"},
        {"/robots.txt", "/robots.txt", "text/plain"},
        {"/updates/linux.json", "/updates/linux.json", "application/json"},
        {"/pictures/still.png", "/pictures/still.png", "image/png"},
        {"/downloads/blob.bin", "/downloads/blob.bin", "application/octet-stream"},
        {"/broken.html", "/index.html", "text/html"},  // a broken stream counts as missing
        {"/broken", "/index.html", "text/html"},
        {"/%FF.txt", "/\xEF\xBF\xBD.txt", "text/plain"},     // invalid UTF-8 becomes U+FFFD
        {"/%E2%82.txt", "/\xEF\xBF\xBD.txt", "text/plain"},  // one U+FFFD for a truncated sequence
        {"/%zz", "/index.html", "text/html"},
    };
    // Each path must resolve to some asset; the case names the key it lands on and the type sent
    // with it.
    for (const Case& c : cases) {
        auto asset = resolveAsset(fixture().table, c.path);
        ASSERT_TRUE(asset) << c.path;
        EXPECT_EQ(asset->key, c.key) << c.path;
        EXPECT_EQ(asset->contentType, c.type) << c.path;
    }
}

TEST(ResolveAsset, DecompressesTheScriptBundleExactly) {
    auto asset = resolveAsset(fixture().table, "/assets/index-XNNVI3Mb.js");
    ASSERT_TRUE(asset);
    ASSERT_EQ(asset->size, 516346u);
    // A byte-for-byte comparison of all 516346 bytes, not only the size.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(asset->data.get()), asset->size), bundleText());
}

TEST(ResolveAsset, DecodesWithoutASizeHint) {
    // The hint only sizes the first buffer; a short one still decodes fully.
    auto& t = fixture();
    const AssetEntry* e = t.table.find("/assets/index-XNNVI3Mb.js");
    ASSERT_TRUE(e);
    std::unique_ptr<std::uint8_t[]> out;
    std::size_t size = 0;
    // A hint of 1 byte forces the output buffer to grow many times and still yields the full
    // 516346 bytes.
    ASSERT_TRUE(brotliDecode(t.table.blob + e->offset, e->size, 1, out, size));
    EXPECT_EQ(size, 516346u);
    // A stream cut short is broken.
    EXPECT_FALSE(brotliDecode(t.table.blob + e->offset, e->size / 2, e->originalSize, out, size));
}

// Here /index.html itself cannot be decoded, so a missing path has nothing to fall back on and
// resolves to nothing, while an intact entry still resolves.
TEST(ResolveAsset, NothingWhenEvenTheStartDocumentIsBroken) {
    FixtureTable t({{"/index.html", "x"}, {"/a.txt", "a"}}, "/index.html");
    EXPECT_FALSE(resolveAsset(t.table, "/missing"));
    EXPECT_TRUE(resolveAsset(t.table, "/a.txt"));
}

TEST(ContentType, SniffsOtherExtensions) {
    const std::pair<std::string, const char*> cases[] = {
        {kPng, "image/png"},
        {"\xFF\xD8\xFF\xE0", "image/jpeg"},
        {"GIF89a", "image/gif"},
        {std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "image/webp"},
        {"%PDF-1.7", "application/pdf"},
        {std::string("\0asm\1\0\0\0", 8), "application/wasm"},
        {"wOF2", "font/woff2"},
        {"MZ\x90", "application/vnd.microsoft.portable-executable"},
        {"plain words", "application/octet-stream"},
        {"", "application/octet-stream"},
    };
    // The path is the same every time, so only the leading bytes choose the type; unrecognised
    // bytes and empty input give application/octet-stream.
    for (const auto& [bytes, type] : cases)
        EXPECT_EQ(contentTypeFor("/file.dat", reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), type)
            << type;
}

}  // namespace
}  // namespace quillary
