// The basic URL parser, state by state, as browsers implement it. The input is
// decoded to code points first; components are built as UTF-8 with percent
// escapes. Only what an absolute or relative parse needs is here (no setters).
#include "updater/url.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <string>

#include "text_helpers.h"

namespace quillary::url {
namespace {

constexpr char32_t kEof = 0xFFFFFFFF;

using text::appendUtf8;
using text::decodeUtf8;
using text::hexDigitValue;
using text::percentDecode;

std::string toUtf8(const std::u32string& s) { return text::encodeUtf8(s); }

// Percent-encode sets, as predicates on one byte of the UTF-8 form.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

bool inSet(unsigned char b, EncodeSet set) {
    if (b < 0x20 || b > 0x7E) return true;
    switch (set) {
        case EncodeSet::C0Control: return false;
        case EncodeSet::Fragment: return b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
        case EncodeSet::Query: return b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
        case EncodeSet::SpecialQuery: return b == ' ' || b == '"' || b == '#' || b == '<' || b == '>' || b == '\'';
        case EncodeSet::Path:
            return b == ' ' || b == '"' || b == '#' || b == '<' || b == '>' || b == '?' || b == '`' || b == '{' ||
                   b == '}';
        case EncodeSet::Userinfo:
            return b == ' ' || b == '"' || b == '#' || b == '<' || b == '>' || b == '?' || b == '^' || b == '`' ||
                   b == '{' || b == '}' || b == '/' || b == ':' || b == ';' || b == '=' || b == '@' || b == '[' ||
                   b == '\\' || b == ']' || b == '|';
    }
    return false;
}

void percentEncode(std::string& out, char32_t cp, EncodeSet set) {
    std::string bytes;
    appendUtf8(bytes, cp);
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned char b : bytes) {
        if (inSet(b, set)) {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0xF]);
        } else {
            out.push_back(static_cast<char>(b));
        }
    }
}

bool isAsciiAlpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }
char32_t asciiLower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

bool isForbiddenHost(char32_t c) {
    switch (c) {
        case 0x00:
        case 0x09:
        case 0x0A:
        case 0x0D:
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|': return true;
        default: return false;
    }
}

bool isForbiddenDomain(char32_t c) { return isForbiddenHost(c) || c <= 0x1F || c == '%' || c == 0x7F; }

// ---- IPv6 ----

std::optional<std::array<std::uint16_t, 8>> parseIpv6(const std::u32string& in) {
    std::array<std::uint16_t, 8> address{};
    int pieceIndex = 0;
    int compress = -1;
    size_t p = 0;
    auto c = [&](size_t at) -> char32_t { return at < in.size() ? in[at] : kEof; };
    if (c(p) == ':') {
        if (c(p + 1) != ':') return std::nullopt;
        p += 2;
        compress = ++pieceIndex;
    }
    while (c(p) != kEof) {
        if (pieceIndex == 8) return std::nullopt;
        if (c(p) == ':') {
            if (compress != -1) return std::nullopt;
            ++p;
            compress = ++pieceIndex;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && hexDigitValue(c(p)) >= 0) {
            value = value * 16 + static_cast<unsigned>(hexDigitValue(c(p)));
            ++p;
            ++length;
        }
        if (c(p) == '.') {
            if (length == 0) return std::nullopt;
            p -= static_cast<size_t>(length);
            if (pieceIndex > 6) return std::nullopt;
            int numbersSeen = 0;
            while (c(p) != kEof) {
                int ipv4Piece = -1;
                if (numbersSeen > 0) {
                    if (c(p) == '.' && numbersSeen < 4) {
                        ++p;
                    } else {
                        return std::nullopt;
                    }
                }
                if (!isAsciiDigit(c(p))) return std::nullopt;
                while (isAsciiDigit(c(p))) {
                    int number = static_cast<int>(c(p) - '0');
                    if (ipv4Piece == -1) {
                        ipv4Piece = number;
                    } else if (ipv4Piece == 0) {
                        return std::nullopt;
                    } else {
                        ipv4Piece = ipv4Piece * 10 + number;
                    }
                    if (ipv4Piece > 255) return std::nullopt;
                    ++p;
                }
                address[pieceIndex] = static_cast<std::uint16_t>(address[pieceIndex] * 0x100 + ipv4Piece);
                ++numbersSeen;
                if (numbersSeen == 2 || numbersSeen == 4) ++pieceIndex;
            }
            if (numbersSeen != 4) return std::nullopt;
            break;
        } else if (c(p) == ':') {
            ++p;
            if (c(p) == kEof) return std::nullopt;
        } else if (c(p) != kEof) {
            return std::nullopt;
        }
        address[pieceIndex] = static_cast<std::uint16_t>(value);
        ++pieceIndex;
    }
    if (compress != -1) {
        int swaps = pieceIndex - compress;
        pieceIndex = 7;
        while (pieceIndex != 0 && swaps > 0) {
            std::swap(address[pieceIndex], address[compress + swaps - 1]);
            --pieceIndex;
            --swaps;
        }
    } else if (pieceIndex != 8) {
        return std::nullopt;
    }
    return address;
}

std::string serializeIpv6(const std::array<std::uint16_t, 8>& a) {
    // The first longest run of two or more zero pieces is compressed.
    int compress = -1, bestLen = 1;
    for (int i = 0; i < 8;) {
        if (a[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && a[j] == 0) ++j;
        if (j - i > bestLen) bestLen = j - i, compress = i;
        i = j;
    }
    std::string out = "[";
    bool ignore0 = false;
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && a[i] == 0) continue;
        ignore0 = false;
        if (compress == i) {
            out += (i == 0) ? "::" : ":";
            ignore0 = true;
            continue;
        }
        std::string piece;
        unsigned v = a[i];
        do {
            piece.insert(piece.begin(), kHex[v & 0xF]);
            v >>= 4;
        } while (v != 0);
        out += piece;
        if (i != 7) out += ":";
    }
    return out + "]";
}

// ---- IPv4 ----

// Parses one dotted part: decimal, 0x-hex or 0-octal. Saturates far above
// 2^32, which every caller refuses anyway.
std::optional<std::uint64_t> parseIpv4Number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    int radix = 10;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        radix = 16;
        s.remove_prefix(2);
    } else if (s.size() >= 2 && s[0] == '0') {
        radix = 8;
        s.remove_prefix(1);
    }
    if (s.empty()) return 0;
    std::uint64_t value = 0;
    for (char ch : s) {
        int d = hexDigitValue(static_cast<unsigned char>(ch));
        if (d < 0 || d >= radix || (radix == 10 && !isAsciiDigit(static_cast<unsigned char>(ch)))) return std::nullopt;
        if (value < (std::uint64_t{1} << 40)) value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(d);
    }
    return value;
}

std::vector<std::string_view> splitDots(std::string_view s) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t dot = s.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, dot - start));
        start = dot + 1;
    }
}

bool endsInANumber(std::string_view s) {
    auto parts = splitDots(s);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    std::string_view last = parts.back();
    if (!last.empty() && std::all_of(last.begin(), last.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        return true;
    return parseIpv4Number(last).has_value();
}

std::optional<std::string> parseIpv4(std::string_view s) {
    auto parts = splitDots(s);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = parseIpv4Number(part);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    for (size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return std::nullopt;
    if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
    std::uint64_t ipv4 = numbers.back();
    for (size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((ipv4 >> shift) & 0xFF);
        if (shift) out += '.';
    }
    return out;
}

// ---- domains ----

// UTS #46 processing with the options browsers use for URLs: non-transitional,
// CheckBidi and CheckJoiners on, STD3 rules, CheckHyphens and DNS length
// verification off (their errors are ignored below).
std::optional<std::string> domainToAscii(const std::u32string& domain) {
    bool plainAscii = std::all_of(domain.begin(), domain.end(), [](char32_t c) { return c < 0x80; });
    if (plainAscii) {
        std::string lower;
        for (char32_t c : domain) lower.push_back(static_cast<char>(asciiLower(c)));
        bool punycodeLabel = false;
        for (auto label : splitDots(lower))
            if (label.substr(0, 4) == "xn--") punycodeLabel = true;
        if (!punycodeLabel) return lower;
    }
    std::u16string src;
    for (char32_t c : domain) {
        if (c >= 0x10000) {
            src.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            src.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            src.push_back(static_cast<char16_t>(c));
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
        &status);
    if (U_FAILURE(status)) return std::nullopt;
    std::u16string dest(src.size() * 4 + 64, u'\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t len =
        uidna_nameToASCII(idna, reinterpret_cast<const UChar*>(src.data()), static_cast<int32_t>(src.size()),
                          reinterpret_cast<UChar*>(dest.data()), static_cast<int32_t>(dest.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        dest.assign(static_cast<size_t>(len) + 1, u'\0');
        info = UIDNA_INFO_INITIALIZER;
        len =
            uidna_nameToASCII(idna, reinterpret_cast<const UChar*>(src.data()), static_cast<int32_t>(src.size()),
                              reinterpret_cast<UChar*>(dest.data()), static_cast<int32_t>(dest.size()), &info, &status);
    }
    uidna_close(idna);
    if (U_FAILURE(status)) return std::nullopt;
    constexpr uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                  UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                  UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    if ((info.errors & ~kIgnored) != 0) return std::nullopt;
    std::string out;
    for (int32_t i = 0; i < len; ++i) {
        if (dest[static_cast<size_t>(i)] >= 0x80) return std::nullopt;
        out.push_back(static_cast<char>(dest[static_cast<size_t>(i)]));
    }
    return out;
}

std::optional<std::string> parseOpaqueHost(const std::u32string& in) {
    std::string out;
    for (char32_t c : in) {
        if (isForbiddenHost(c)) return std::nullopt;
        percentEncode(out, c, EncodeSet::C0Control);
    }
    return out;
}

std::optional<std::string> parseHost(const std::u32string& in, bool notSpecial) {
    if (!in.empty() && in.front() == '[') {
        if (in.back() != ']') return std::nullopt;
        auto v6 = parseIpv6(in.substr(1, in.size() - 2));
        if (!v6) return std::nullopt;
        return serializeIpv6(*v6);
    }
    if (notSpecial) return parseOpaqueHost(in);
    std::u32string domain = decodeUtf8(percentDecode(toUtf8(in)));
    auto ascii = domainToAscii(domain);
    if (!ascii || ascii->empty()) return std::nullopt;
    for (char ch : *ascii)
        if (isForbiddenDomain(static_cast<unsigned char>(ch))) return std::nullopt;
    if (endsInANumber(*ascii)) return parseIpv4(*ascii);
    return ascii;
}

// ---- path helpers ----

bool isSingleDot(const std::string& s) { return s == "." || s == "%2e" || s == "%2E"; }

bool isDoubleDot(const std::string& s) {
    if (s.size() < 2 || s.size() > 6) return false;
    std::string l;
    for (char ch : s) l.push_back(static_cast<char>(asciiLower(static_cast<unsigned char>(ch))));
    return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

bool isWindowsDriveLetter(std::string_view s, bool normalizedOnly) {
    return s.size() == 2 && isAsciiAlpha(static_cast<unsigned char>(s[0])) &&
           (s[1] == ':' || (!normalizedOnly && s[1] == '|'));
}

bool startsWithWindowsDriveLetter(const std::u32string& in, size_t p) {
    if (in.size() - p < 2 || p > in.size()) return false;
    if (!isAsciiAlpha(in[p]) || (in[p + 1] != ':' && in[p + 1] != '|')) return false;
    if (in.size() - p == 2) return true;
    char32_t c = in[p + 2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
}

void shortenPath(Url& url) {
    if (url.scheme == "file" && url.segments.size() == 1 && isWindowsDriveLetter(url.segments[0], true)) return;
    if (!url.segments.empty()) url.segments.pop_back();
}

bool isSpecialScheme(std::string_view s) {
    return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment
};

}  // namespace

int defaultPort(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return -1;
}

bool Url::special() const { return isSpecialScheme(scheme); }

std::string Url::pathname() const {
    if (opaquePath) return opaque;
    std::string out;
    for (const auto& s : segments) out += "/" + s;
    return out;
}

std::string Url::href() const {
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) out += ":" + password;
            out += "@";
        }
        out += *host;
        if (port) out += ":" + std::to_string(*port);
    }
    if (!host && !opaquePath && segments.size() > 1 && segments[0].empty()) out += "/.";
    out += pathname();
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

std::optional<Url> parse(std::string_view rawInput, const Url* base) {
    // Leading and trailing C0 controls and spaces go; tabs and newlines
    // anywhere are removed.
    std::u32string decoded = decodeUtf8(rawInput);
    size_t b = 0, e = decoded.size();
    while (b < e && decoded[b] <= 0x20) ++b;
    while (e > b && decoded[e - 1] <= 0x20) --e;
    std::u32string in;
    for (size_t i = b; i < e; ++i)
        if (decoded[i] != 0x09 && decoded[i] != 0x0A && decoded[i] != 0x0D) in.push_back(decoded[i]);

    Url url;
    State state = State::SchemeStart;
    std::u32string buffer;
    bool atSignSeen = false, insideBrackets = false, passwordTokenSeen = false;
    auto at = [&](size_t i) -> char32_t { return i < in.size() ? in[i] : kEof; };
    auto remainingStartsWith = [&](size_t p, char32_t ch) { return at(p + 1) == ch; };

    // The pointer may step one before the start ("start over"), hence signed.
    for (long p = 0;; ++p) {
        const char32_t c = p >= 0 ? at(static_cast<size_t>(p)) : kEof;
        const size_t up = static_cast<size_t>(p);
        switch (state) {
            case State::SchemeStart:
                if (isAsciiAlpha(c)) {
                    buffer.push_back(asciiLower(c));
                    state = State::Scheme;
                } else {
                    state = State::NoScheme;
                    --p;
                }
                break;
            case State::Scheme:
                if (isAsciiAlpha(c) || isAsciiDigit(c) || c == '+' || c == '-' || c == '.') {
                    buffer.push_back(asciiLower(c));
                } else if (c == ':') {
                    url.scheme = toUtf8(buffer);
                    buffer.clear();
                    if (url.scheme == "file") {
                        state = State::File;
                    } else if (url.special() && base && base->scheme == url.scheme) {
                        state = State::SpecialRelativeOrAuthority;
                    } else if (url.special()) {
                        state = State::SpecialAuthoritySlashes;
                    } else if (remainingStartsWith(up, '/')) {
                        state = State::PathOrAuthority;
                        ++p;
                    } else {
                        url.opaquePath = true;
                        state = State::OpaquePath;
                    }
                } else {
                    buffer.clear();
                    state = State::NoScheme;
                    p = -1;
                }
                break;
            case State::NoScheme:
                if (!base || (base->opaquePath && c != '#')) return std::nullopt;
                if (base->opaquePath && c == '#') {
                    url.scheme = base->scheme;
                    url.opaquePath = true;
                    url.opaque = base->opaque;
                    url.query = base->query;
                    url.fragment = "";
                    state = State::Fragment;
                } else if (base->scheme != "file") {
                    state = State::Relative;
                    --p;
                } else {
                    state = State::File;
                    --p;
                }
                break;
            case State::SpecialRelativeOrAuthority:
                if (c == '/' && remainingStartsWith(up, '/')) {
                    state = State::SpecialAuthorityIgnoreSlashes;
                    ++p;
                } else {
                    state = State::Relative;
                    --p;
                }
                break;
            case State::PathOrAuthority:
                if (c == '/') {
                    state = State::Authority;
                } else {
                    state = State::Path;
                    --p;
                }
                break;
            case State::Relative:
                url.scheme = base->scheme;
                if (c == '/' || (url.special() && c == '\\')) {
                    state = State::RelativeSlash;
                } else {
                    url.username = base->username;
                    url.password = base->password;
                    url.host = base->host;
                    url.port = base->port;
                    url.segments = base->segments;
                    url.query = base->query;
                    if (c == '?') {
                        url.query = "";
                        state = State::Query;
                    } else if (c == '#') {
                        url.fragment = "";
                        state = State::Fragment;
                    } else if (c != kEof) {
                        url.query.reset();
                        shortenPath(url);
                        state = State::Path;
                        --p;
                    }
                }
                break;
            case State::RelativeSlash:
                if (url.special() && (c == '/' || c == '\\')) {
                    state = State::SpecialAuthorityIgnoreSlashes;
                } else if (c == '/') {
                    state = State::Authority;
                } else {
                    url.username = base->username;
                    url.password = base->password;
                    url.host = base->host;
                    url.port = base->port;
                    state = State::Path;
                    --p;
                }
                break;
            case State::SpecialAuthoritySlashes:
                state = State::SpecialAuthorityIgnoreSlashes;
                if (c == '/' && remainingStartsWith(up, '/')) {
                    ++p;
                } else {
                    --p;
                }
                break;
            case State::SpecialAuthorityIgnoreSlashes:
                if (c != '/' && c != '\\') {
                    state = State::Authority;
                    --p;
                }
                break;
            case State::Authority:
                if (c == '@') {
                    if (atSignSeen) buffer.insert(0, U"%40");
                    atSignSeen = true;
                    for (char32_t cp : buffer) {
                        if (cp == ':' && !passwordTokenSeen) {
                            passwordTokenSeen = true;
                            continue;
                        }
                        percentEncode(passwordTokenSeen ? url.password : url.username, cp, EncodeSet::Userinfo);
                    }
                    buffer.clear();
                } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
                    if (atSignSeen && buffer.empty()) return std::nullopt;
                    p -= static_cast<long>(buffer.size()) + 1;
                    buffer.clear();
                    state = State::Host;
                } else {
                    buffer.push_back(c);
                }
                break;
            case State::Host:
                if (c == ':' && !insideBrackets) {
                    if (buffer.empty()) return std::nullopt;
                    auto host = parseHost(buffer, !url.special());
                    if (!host) return std::nullopt;
                    url.host = *host;
                    buffer.clear();
                    state = State::Port;
                } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
                    --p;
                    if (url.special() && buffer.empty()) return std::nullopt;
                    auto host = parseHost(buffer, !url.special());
                    if (!host) return std::nullopt;
                    url.host = *host;
                    buffer.clear();
                    state = State::PathStart;
                } else {
                    if (c == '[') insideBrackets = true;
                    if (c == ']') insideBrackets = false;
                    buffer.push_back(c);
                }
                break;
            case State::Port:
                if (isAsciiDigit(c)) {
                    buffer.push_back(c);
                } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
                    if (!buffer.empty()) {
                        unsigned long port = 0;
                        for (char32_t d : buffer) {
                            port = port * 10 + (d - '0');
                            if (port > 65535) return std::nullopt;
                        }
                        if (static_cast<int>(port) == defaultPort(url.scheme)) {
                            url.port.reset();
                        } else {
                            url.port = static_cast<std::uint16_t>(port);
                        }
                        buffer.clear();
                    }
                    state = State::PathStart;
                    --p;
                } else {
                    return std::nullopt;
                }
                break;
            case State::File:
                url.scheme = "file";
                url.host = "";
                if (c == '/' || c == '\\') {
                    state = State::FileSlash;
                } else if (base && base->scheme == "file") {
                    url.host = base->host;
                    url.segments = base->segments;
                    url.query = base->query;
                    if (c == '?') {
                        url.query = "";
                        state = State::Query;
                    } else if (c == '#') {
                        url.fragment = "";
                        state = State::Fragment;
                    } else if (c != kEof) {
                        url.query.reset();
                        if (!startsWithWindowsDriveLetter(in, up)) {
                            shortenPath(url);
                        } else {
                            url.segments.clear();
                        }
                        state = State::Path;
                        --p;
                    }
                } else {
                    state = State::Path;
                    --p;
                }
                break;
            case State::FileSlash:
                if (c == '/' || c == '\\') {
                    state = State::FileHost;
                } else {
                    if (base && base->scheme == "file") {
                        url.host = base->host;
                        if (!startsWithWindowsDriveLetter(in, up) && !base->segments.empty() &&
                            isWindowsDriveLetter(base->segments[0], true))
                            url.segments.push_back(base->segments[0]);
                    }
                    state = State::Path;
                    --p;
                }
                break;
            case State::FileHost:
                if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
                    --p;
                    std::string asText = toUtf8(buffer);
                    if (isWindowsDriveLetter(asText, false)) {
                        state = State::Path;  // the buffer becomes the first segment
                    } else if (buffer.empty()) {
                        url.host = "";
                        state = State::PathStart;
                    } else {
                        auto host = parseHost(buffer, false);
                        if (!host) return std::nullopt;
                        url.host = (*host == "localhost") ? "" : *host;
                        buffer.clear();
                        state = State::PathStart;
                    }
                } else {
                    buffer.push_back(c);
                }
                break;
            case State::PathStart:
                if (url.special()) {
                    state = State::Path;
                    if (c != '/' && c != '\\') --p;
                } else if (c == '?') {
                    url.query = "";
                    state = State::Query;
                } else if (c == '#') {
                    url.fragment = "";
                    state = State::Fragment;
                } else if (c != kEof) {
                    state = State::Path;
                    if (c != '/') --p;
                }
                break;
            case State::Path: {
                bool slash = c == '/' || (url.special() && c == '\\');
                if (c == kEof || slash || c == '?' || c == '#') {
                    // The buffer holds the segment's already-encoded text.
                    std::string segment = toUtf8(buffer);
                    if (isDoubleDot(segment)) {
                        shortenPath(url);
                        if (!slash) url.segments.emplace_back();
                    } else if (isSingleDot(segment) && !slash) {
                        url.segments.emplace_back();
                    } else if (!isSingleDot(segment)) {
                        if (url.scheme == "file" && url.segments.empty() && isWindowsDriveLetter(segment, false))
                            segment[1] = ':';
                        url.segments.push_back(segment);
                    }
                    buffer.clear();
                    if (c == '?') {
                        url.query = "";
                        state = State::Query;
                    }
                    if (c == '#') {
                        url.fragment = "";
                        state = State::Fragment;
                    }
                } else {
                    std::string enc;
                    percentEncode(enc, c, EncodeSet::Path);
                    for (unsigned char ch : enc) buffer.push_back(ch);
                }
                break;
            }
            case State::OpaquePath:
                if (c == '?') {
                    url.query = "";
                    state = State::Query;
                } else if (c == '#') {
                    url.fragment = "";
                    state = State::Fragment;
                } else if (c != kEof) {
                    percentEncode(url.opaque, c, EncodeSet::C0Control);
                }
                break;
            case State::Query:
                if (c == '#' || c == kEof) {
                    EncodeSet set = url.special() ? EncodeSet::SpecialQuery : EncodeSet::Query;
                    for (char32_t cp : buffer) percentEncode(*url.query, cp, set);
                    buffer.clear();
                    if (c == '#') {
                        url.fragment = "";
                        state = State::Fragment;
                    }
                } else {
                    buffer.push_back(c);
                }
                break;
            case State::Fragment:
                if (c != kEof) percentEncode(*url.fragment, c, EncodeSet::Fragment);
                break;
        }
        if (p >= static_cast<long>(in.size())) break;
    }
    return url;
}

}  // namespace quillary::url
