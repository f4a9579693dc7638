/*
 * UTF-8 reading, writing and repair, Unicode-space trimming, hex and percent decoding, and
 * path-segment checks. utf8SequenceAt is the core: for the byte at i it returns the length of a
 * well-formed sequence, or minus the length of the maximal invalid subpart. decodeUtf8,
 * isValidUtf8, sanitizeUtf8 and trimUnicodeSpace all step through text by that value, so decoding
 * and repair put U+FFFD in the same places.
 */
#include "text_helpers.h"

namespace quillary::text {

// Requires i < s.size(). Returns 1 to 4 for a valid sequence, -1 for a byte that cannot lead one,
// and -k when byte k after the lead is missing or out of range. For example, "\xE2\x82" at the end
// gives -2, and "\xE0\x80" gives -1.
int utf8SequenceAt(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) return 1;
    int need;
    // The second byte's range carries the rules against overlong forms,
    // surrogates and values past U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
        need = 1;
    else if (c == 0xE0)
        need = 2, lo = 0xA0;
    else if (c >= 0xE1 && c <= 0xEC)
        need = 2;
    else if (c == 0xED)
        need = 2, hi = 0x9F;
    else if (c >= 0xEE && c <= 0xEF)
        need = 2;
    else if (c == 0xF0)
        need = 3, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3)
        need = 3;
    else if (c == 0xF4)
        need = 3, hi = 0x8F;
    else
        return -1;
    // Only the first trailing byte has the narrowed range; later ones need 80..BF.
    for (int k = 1; k <= need; ++k) {
        if (i + k >= s.size()) return -k;
        const unsigned char t = byte(i + k);
        if (t < (k == 1 ? lo : 0x80) || t > (k == 1 ? hi : 0xBF)) return -k;
    }
    return need + 1;
}

char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    const int n = utf8SequenceAt(s, i);
    if (n < 0) {
        i += static_cast<std::size_t>(-n);
        return kReplacementCharacter;
    }
    const auto byte = [&](int k) { return static_cast<unsigned char>(s[i + k]); };
    // The lead keeps 5, 4 or 3 payload bits for lengths 2 to 4, and each continuation adds six:
    // \xC3\xA9 gives (0x03 << 6) | 0x29 = 0xE9.
    char32_t cp = n == 1 ? byte(0) : n == 2 ? byte(0) & 0x1F : n == 3 ? byte(0) & 0x0F : byte(0) & 0x07;
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (byte(k) & 0x3F);
    i += static_cast<std::size_t>(n);
    return cp;
}

std::u32string decodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) out.push_back(nextCodePoint(s, i));
    return out;
}

void appendUtf8(std::string& out, char32_t cp) {
    // Surrogates and values past U+10FFFF have no UTF-8 form, so swapping in U+FFFD first means
    // the branches below only see encodable values.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacementCharacter;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string encodeUtf8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) appendUtf8(out, c);
    return out;
}

bool isValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const int n = utf8SequenceAt(s, i);
        if (n < 0) return false;
        i += static_cast<std::size_t>(n);
    }
    return true;
}

// Uses the same stepping as nextCodePoint, so each invalid subpart becomes one U+FFFD and the
// result equals encodeUtf8(decodeUtf8(s)).
std::string sanitizeUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const int n = utf8SequenceAt(s, i);
        if (n > 0) {
            out.append(s.substr(i, static_cast<std::size_t>(n)));
            i += static_cast<std::size_t>(n);
        } else {
            out += "\xEF\xBF\xBD";
            i += static_cast<std::size_t>(-n);
        }
    }
    return out;
}

bool isUnicodeSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string trimUnicodeSpace(std::string_view s) {
    // The code point at s[i] when it is white space, with its length.
    const auto spaceAt = [&](std::size_t i, std::size_t& length) {
        // An invalid sequence is never white space, so broken bytes stop the trim.
        const int n = utf8SequenceAt(s, i);
        if (n < 0) return false;
        std::size_t next = i;
        length = static_cast<std::size_t>(n);
        return isUnicodeSpace(nextCodePoint(s, next));
    };
    std::size_t begin = 0, end = s.size(), length = 0;
    while (begin < end && spaceAt(begin, length)) begin += length;
    while (end > begin) {
        // The start of the last sequence: back over at most three continuation bytes.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        // If the sequence read from start is invalid, is not space, or ends before end (as with
        // stray continuation bytes), the trim stops there rather than cutting into it.
        if (!spaceAt(start, length) || start + length != end) break;
        end = start;
    }
    return std::string(s.substr(begin, end - begin));
}

int hexDigitValue(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

// Each byte gives two digits, high nibble first, so the output is exactly twice as long as the
// input.
std::string hexEncode(std::string_view bytes, HexCase letters) {
    const char* digits = letters == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0xF]);
    }
    return out;
}

std::string percentDecode(std::string_view s, bool plusIsSpace) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // i + 2 < s.size() makes sure both digits exist, and a '%' without two hex digits is
        // copied as is. Skipping the two digits afterwards means escaped output is never read
        // again: "%2541" gives "%41".
        if (s[i] == '%' && i + 2 < s.size()) {
            const int high = hexDigitValue(static_cast<unsigned char>(s[i + 1]));
            const int low = hexDigitValue(static_cast<unsigned char>(s[i + 2]));
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(plusIsSpace && s[i] == '+' ? ' ' : s[i]);
    }
    return out;
}

bool isPlainSegment(std::string_view segment) {
    // The explicit length keeps the NUL in the set; a plain literal would end at it.
    return !segment.empty() && segment != "." && segment != ".." &&
           segment.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// Splits on '/' only. An empty path, or a leading, trailing or doubled slash, each produce an
// empty segment and fail.
bool isPlainRelativePath(std::string_view path) {
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        if (!isPlainSegment(path.substr(start, slash == std::string_view::npos ? slash : slash - start))) return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

}  // namespace quillary::text
