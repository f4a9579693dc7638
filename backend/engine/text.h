// UTF-8 text helpers for English and Russian screenplay text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillary::engine::text {

// The shared UTF-8 codec (common/text_helpers.h): each invalid subpart becomes U+FFFD.
std::u32string decode(std::string_view s);
std::string encode(std::u32string_view s);
void append(std::string& out, char32_t cp);

char32_t lowerCp(char32_t c);
char32_t upperCp(char32_t c);
bool isLetterCp(char32_t c);
bool isCyrillicCp(char32_t c);

std::string lower(std::string_view s);
std::string upper(std::string_view s);
bool hasLower(std::string_view s);  // any lower-case letter
bool hasLetter(std::string_view s);
bool isCyrillic(std::string_view s);  // more Cyrillic than Latin letters

std::string_view trimView(std::string_view s);
std::string trim(std::string_view s);
std::string flatten(std::string_view s);  // runs of white space -> one blank, trimmed
// Flattened text split after '.', '!' or '?' followed by a blank; fragments of
// three characters or fewer stay with the next sentence.
std::vector<std::string> sentences(std::string_view s);
bool startsWith(std::string_view s, std::string_view p);
bool endsWith(std::string_view s, std::string_view p);
// Case-insensitive search; `needleLower` must already be lower-case.
bool containsLower(std::string_view haystackLower, std::string_view needleLower);
std::vector<std::string> words(std::string_view s);     // letter/digit/apostrophe runs
std::string capitalize(std::string_view s);             // first letter upper, rest lower
std::string upperFirst(std::string_view s);             // first code point upper, the rest as written
std::string lowerFirst(std::string_view s);             // first code point lower, the rest as written
std::string titleCase(std::string_view s);              // "BRICK'S POOL" -> "Brick's Pool"
std::string sentenceEnd(std::string_view s);            // ensures a final '.', '!' or '?'
std::string clip(std::string_view s, size_t maxChars);  // by code points, on a word boundary
size_t length(std::string_view s);                      // code points
std::string join(const std::vector<std::string>& parts, std::string_view sep);
// Removes Fountain emphasis markers (*, _, \) keeping the words.
std::string stripEmphasis(std::string_view s);
std::string transliterate(std::string_view s);  // Cyrillic -> Latin
// "1 scene", "3 scenes"; Russian counts agree with the number: 1 сцене, 2 сценах, 21 реплика.
std::string counted(size_t n, std::string_view one, std::string_view many);
std::string countedRu(size_t n, std::string_view one, std::string_view few, std::string_view many);

}  // namespace quillary::engine::text
