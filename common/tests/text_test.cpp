/*
 * Tests the text helpers against their rules. One table drives validation, repair, decoding and
 * re-encoding of UTF-8 together, then separate tests cover encoding of values with no UTF-8 form,
 * Unicode trimming, percent-decoding, hex and the path checks.
 */
#include "text_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace quillary::text {
namespace {

const std::string kR = "\xEF\xBF\xBD";  // U+FFFD

// Each case holds one input with all four expected results, so validation, repair and decoding are
// held to the same reading of the bytes.
struct Utf8Case {
    const char* name;
    std::string bytes;
    bool valid;
    std::string sanitized;
    std::u32string decoded;
};

class Utf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8, ValidatesSanitizesAndDecodes) {
    const Utf8Case& c = GetParam();
    EXPECT_EQ(isValidUtf8(c.bytes), c.valid);
    EXPECT_EQ(sanitizeUtf8(c.bytes), c.sanitized);
    EXPECT_EQ(decodeUtf8(c.bytes), c.decoded);
    // What decodes re-encodes to the sanitized text.
    EXPECT_EQ(encodeUtf8(decodeUtf8(c.bytes)), c.sanitized);
}

// Replacement counts follow utf8SequenceAt. A lead that its second byte rules out (overlong,
// surrogate, past U+10FFFF) yields one U+FFFD per byte, since each following byte is then a lone
// continuation, while a valid but cut-off prefix yields one. In "lead after lead" the first \xC3
// fails on its second byte and the next pair still decodes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8,
    ::testing::Values(
        Utf8Case{"empty", "", true, "", U""}, Utf8Case{"ascii", "Cut to:", true, "Cut to:", U"Cut to:"},
        Utf8Case{"cyrillic", "\xD0\x9D\xD0\xBE\xD1\x87\xD1\x8C", true, "\xD0\x9D\xD0\xBE\xD1\x87\xD1\x8C",
                 U"\u041D\u043E\u0447\u044C"},
        Utf8Case{"three and four bytes", "\xE2\x82\xAC\xF0\x9F\x8E\xAC", true, "\xE2\x82\xAC\xF0\x9F\x8E\xAC",
                 U"\u20AC\U0001F3AC"},
        Utf8Case{"largest code point", "\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
        Utf8Case{"lone continuation", "a\x80z", false, "a" + kR + "z", U"a\uFFFDz"},
        Utf8Case{"byte never in UTF-8", "\xFF", false, kR, U"\uFFFD"},
        Utf8Case{"overlong slash", "\xC0\xAF", false, kR + kR, U"\uFFFD\uFFFD"},
        Utf8Case{"overlong three bytes", "\xE0\x80\xAF", false, kR + kR + kR, U"\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"overlong four bytes", "\xF0\x80\x80\xAF", false, kR + kR + kR + kR, U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"high surrogate", "\xED\xA0\x80", false, kR + kR + kR, U"\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"low surrogate", "\xED\xBF\xBF", false, kR + kR + kR, U"\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"above U+10FFFF", "\xF4\x90\x80\x80", false, kR + kR + kR + kR, U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        // A truncated sequence is one maximal subpart: one replacement.
        Utf8Case{"truncated at the end", "ok\xE2\x82", false, "ok" + kR, U"ok\uFFFD"},
        Utf8Case{"truncated before text", "\xF0\x9F\x8Ez", false, kR + "z", U"\uFFFDz"},
        Utf8Case{"lead after lead", "\xC3\xC3\xA9", false, kR + "\xC3\xA9", U"\uFFFD\u00E9"}),
    [](const ::testing::TestParamInfo<Utf8Case>& info) {
        // Test names may hold only letters, digits and '_', so "three and four bytes" becomes
        // three_and_four_bytes.
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// 0xD800 is a surrogate and 0x110000 lies past U+10FFFF. Each becomes the three replacement bytes,
// and a valid value after them still encodes normally.
TEST(Utf8Encode, WritesReplacementForValuesWithoutUtf8) {
    std::string out;
    appendUtf8(out, 0xD800);
    appendUtf8(out, 0x110000);
    appendUtf8(out, U'\u00E9');
    EXPECT_EQ(out, kR + kR + "\xC3\xA9");
}

// Only well-formed sequences of isUnicodeSpace code points are trimmed, from both ends. Inner
// blanks and broken or overlong bytes stay.
TEST(Utf8Trim, RemovesUnicodeWhiteSpaceOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {" \t0.1.8\n ", "0.1.8"},
        {"\u00A0\u30000.1.8\u2029\u0085", "0.1.8"},
        {"\u200B0.1.8", "\u200B0.1.8"},  // zero width space is not white space
        {" 0 1 ", "0 1"},
        {"\xC2", "\xC2"},                            // broken UTF-8 is left alone
        {"\xC0\xA0x\xC0\xA0", "\xC0\xA0x\xC0\xA0"},  // an overlong blank is no blank
        {"   ", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(trimUnicodeSpace(in), out) << in;
}

// An escape is '%' and two hex digits in either case, and anything shorter or not hex passes
// through as is. In "%%41" the first '%' is kept and the rest decodes, and output is never decoded
// again.
TEST(PercentDecode, DecodesOnlyWholeEscapes) {
    const std::tuple<std::string, bool, std::string> cases[] = {
        {"a%20b", false, "a b"},
        {"%41%6a%4A", false, "AjJ"},
        {"%", false, "%"},  // % at the end
        {"100%", false, "100%"},
        {"%4", false, "%4"},  // one digit before the end
        {"%zz", false, "%zz"},
        {"%%41", false, "%A"},
        {"%2541", false, "%41"},  // decoded once only
        {"%C3%A9", false, "\xC3\xA9"},
        {"%FF", false, "\xFF"},  // any byte; checking UTF-8 is the caller's
        {"%00", false, std::string(1, '\0')},
        {"a+b", false, "a+b"},
        {"a+b%2B", true, "a b+"},  // form encoding
    };
    for (const auto& [in, plus, out] : cases) EXPECT_EQ(percentDecode(in, plus), out) << in;
}

TEST(Hex, EncodesBothCasesAndReadsDigits) {
    EXPECT_EQ(hexEncode(std::string("\x00\x0f\xa5\xff", 4)), "000fa5ff");
    EXPECT_EQ(hexEncode(std::string("\x00\x0f\xa5\xff", 4), HexCase::Upper), "000FA5FF");
    EXPECT_EQ(hexEncode(""), "");
    EXPECT_EQ(hexDigitValue('0'), 0);
    EXPECT_EQ(hexDigitValue('a'), 10);
    EXPECT_EQ(hexDigitValue('F'), 15);
    EXPECT_EQ(hexDigitValue('g'), -1);
    EXPECT_EQ(hexDigitValue(U'\uFF10'), -1);  // a full-width digit is no hex digit
}

// isPlainRelativePath splits on '/' only, so "a\\..\\b" is one segment refused for its backslash.
// A leading, trailing or doubled slash gives an empty segment, which is refused.
TEST(PathSegments, RefusesEverythingThatLeavesTheFolder) {
    const std::pair<std::string, bool> segments[] = {
        {"a", true},  {"file.txt", true}, {"...", true},  {".hidden", true}, {"", false},
        {".", false}, {"..", false},      {"a/b", false}, {"a\\b", false},   {std::string("a\0b", 3), false},
    };
    for (const auto& [s, plain] : segments) EXPECT_EQ(isPlainSegment(s), plain) << s;

    const std::pair<std::string, bool> paths[] = {
        {"user/ref.png", true}, {"a", true},   {"a/../b", false}, {"../a", false}, {"a/..", false},     {"./a", false},
        {"/a", false},          {"a/", false}, {"a//b", false},   {"", false},     {"a\\..\\b", false},
    };
    for (const auto& [p, plain] : paths) EXPECT_EQ(isPlainRelativePath(p), plain) << p;
}

}  // namespace
}  // namespace quillary::text
