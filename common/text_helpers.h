#pragma once
// Text helpers shared by the shell, the updater and the backend: one UTF-8
// codec, percent-decoding, hex digits and path segments.
#include <cstddef>
#include <string>
#include <string_view>

namespace quillary::text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Length of the well-formed UTF-8 sequence at s[i] (1 to 4), or, negated, the
// length of its maximal invalid subpart (the Unicode practice a browser's
// decoder follows: one U+FFFD per subpart). Overlong forms, surrogates and
// code points above U+10FFFF are invalid. `i` must be inside `s`.
int utf8SequenceAt(std::string_view s, std::size_t i);

// The code point at s[i], advancing `i` past it; an invalid subpart reads as
// U+FFFD and is skipped whole.
char32_t nextCodePoint(std::string_view s, std::size_t& i);

// Decodes UTF-8; each maximal invalid subpart becomes U+FFFD.
std::u32string decodeUtf8(std::string_view s);

// Appends the UTF-8 form of `cp`; a surrogate or a value above U+10FFFF,
// which has none, appends U+FFFD.
void appendUtf8(std::string& out, char32_t cp);
std::string encodeUtf8(std::u32string_view s);

bool isValidUtf8(std::string_view s);

// `s` with each maximal invalid subpart replaced by U+FFFD.
std::string sanitizeUtf8(std::string_view s);

// Unicode white space (the White_Space property).
bool isUnicodeSpace(char32_t c);

// Removes leading and trailing Unicode white space; bytes that are not UTF-8
// are never white space.
std::string trimUnicodeSpace(std::string_view s);

// Value of a hex digit (either case), or -1.
int hexDigitValue(char32_t c);

enum class HexCase { Lower, Upper };
// Two hex digits per byte.
std::string hexEncode(std::string_view bytes, HexCase letters = HexCase::Lower);

// "%XX" with two hex digits becomes its byte; anything else, "%" without two
// hex digits after it included, stays as written. With plusIsSpace (form
// encoding) "+" becomes a blank. The result may be any bytes.
std::string percentDecode(std::string_view s, bool plusIsSpace = false);

// A path segment that names an entry inside its folder: not empty, not "."
// or "..", and without "/", "\" or NUL.
bool isPlainSegment(std::string_view segment);

// A relative path made of plain segments only, separated by single "/".
bool isPlainRelativePath(std::string_view path);

}  // namespace quillary::text
