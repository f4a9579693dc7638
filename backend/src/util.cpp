/*
 * Small helpers with no shared state. They cover random bytes and version-4 UUIDs from libsodium,
 * conversion between ISO 8601 text and Unix milliseconds in UTC, unpadded base64url, SHA-256 and
 * HMAC-SHA-256 through OpenSSL, and text helpers for query strings, JSON nesting, case and
 * whitespace. The only ordering rule is libsodium's one-time start inside random_bytes, which
 * new_uuid relies on by calling it. Hex encoding, percent-decoding and UTF-8 repair forward to the
 * shared text helpers.
 */
#include "util.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>
#include <sodium.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "text_helpers.h"

namespace qb {

std::string random_bytes(std::size_t n) {
  // The function-local static runs sodium_init once, even when the first calls come from several
  // threads. Every later call only re-reads the stored result.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium failed to initialise");
  std::string out(n, '\0');
  randombytes_buf(out.data(), n);
  return out;
}

std::string new_uuid() {
  std::string b = random_bytes(16);
  // Sets the version nibble of byte 6 to 4 and the top two bits of byte 8 to 10, leaving 122
  // random bits.
  b[6] = static_cast<char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<char>((b[8] & 0x3f) | 0x80);
  std::string h = hex_encode(b);
  // The 32 hex characters are split 8-4-4-4-12, giving 36 characters in total, the length is_uuid
  // checks for.
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

bool is_uuid(std::string_view s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

std::string iso_from_ms(int64_t ms) {
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  int frac = static_cast<int>(ms % 1000);
  // Division truncates toward zero, so negative times are shifted down a second. For example, ms
  // -1 gives secs 0 and frac -1, which becomes secs -1 and frac 999, that is
  // 1969-12-31T23:59:59.999Z.
  if (frac < 0) {
    frac += 1000;
    secs -= 1;
  }
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, frac);
  return buf;
}

std::string now_iso() { return iso_from_ms(now_ms()); }

namespace {
// Reads exactly n decimal digits starting at pos. It fails on a short string or any non-digit, and
// leaves out untouched on failure.
bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}
}  // namespace

std::optional<int64_t> parse_iso_ms(std::string_view s) {
  int y, mo, d, h = 0, mi = 0, sec = 0;
  // The length check comes before s[4] is read, and digits itself bounds every other index.
  if (!digits(s, 0, 4, y) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' || !digits(s, 8, 2, d))
    return std::nullopt;
  std::size_t p = 10;
  int64_t frac_ms = 0;
  int64_t offset_min = 0;
  if (p < s.size() && (s[p] == 'T' || s[p] == 't' || s[p] == ' ')) {
    ++p;
    // Demands that characters exist after the hour, so a string ending right after the two hour
    // digits is refused rather than read past its end.
    if (!digits(s, p, 2, h) || p + 2 >= s.size() || s[p + 2] != ':' || !digits(s, p + 3, 2, mi)) return std::nullopt;
    p += 5;
    if (p < s.size() && s[p] == ':') {
      if (!digits(s, p + 1, 2, sec)) return std::nullopt;
      p += 3;
      if (p < s.size() && s[p] == '.') {
        ++p;
        std::size_t start = p;
        // Fraction digits are weighted 100, 10, 1, and then 0, so digits past the third are
        // truncated. For example, ".5" gives 500 and ".1234" gives 123.
        int64_t scale = 100;
        while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
          frac_ms += (s[p] - '0') * scale;
          scale /= 10;
          ++p;
        }
        if (p == start) return std::nullopt;
      }
    }
    if (p < s.size()) {
      if (s[p] == 'Z' || s[p] == 'z') {
        ++p;
      } else if (s[p] == '+' || s[p] == '-') {
        int sign = s[p] == '-' ? -1 : 1;
        int oh, om = 0;
        // Minutes in the offset are optional: "+02", "+0200" and "+02:00" all give 120 minutes.
        if (!digits(s, p + 1, 2, oh)) return std::nullopt;
        p += 3;
        if (p < s.size() && s[p] == ':') ++p;
        if (p < s.size()) {
          if (!digits(s, p, 2, om)) return std::nullopt;
          p += 2;
        }
        offset_min = sign * (oh * 60 + om);
      } else {
        return std::nullopt;
      }
    }
  }
  // Anything left over, such as a trailing "junk", refuses the whole string.
  if (p != s.size()) return std::nullopt;
  // Day is only checked against 31, not the month's length. Seconds may be 60 to allow a leap
  // second.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60) return std::nullopt;
  // Days from civil (Howard Hinnant's algorithm).
  int yy = y - (mo <= 2 ? 1 : 0);
  // The year is counted from March, so February's leap day ends the year. Worked through for
  // 1970-01-01: yy 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097 + 135080 - 719468 gives
  // day 0.
  int era = (yy >= 0 ? yy : yy - 399) / 400;
  unsigned yoe = static_cast<unsigned>(yy - era * 400);
  unsigned doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  int64_t days = static_cast<int64_t>(era) * 146097 + static_cast<int64_t>(doe) - 719468;
  // A positive offset means local time is ahead of UTC, so it is subtracted. For example,
  // 01:00+01:00 becomes 00:00Z.
  int64_t secs = days * 86400 + h * 3600 + mi * 60 + sec - offset_min * 60;
  return secs * 1000 + frac_ms;
}

std::string base64url_encode(std::string_view in) {
  static const char* tbl = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // Reserves the padded length, which is at most 2 characters more than the unpadded output
  // written below.
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
    out += tbl[(v >> 18) & 63];
    out += tbl[(v >> 12) & 63];
    out += tbl[(v >> 6) & 63];
    out += tbl[v & 63];
  }
  // No padding is written: one leftover byte gives 2 characters and two leftover bytes give 3.
  if (i + 1 == in.size()) {
    uint32_t v = uint8_t(in[i]) << 16;
    out += tbl[(v >> 18) & 63];
    out += tbl[(v >> 12) & 63];
  } else if (i + 2 == in.size()) {
    uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
    out += tbl[(v >> 18) & 63];
    out += tbl[(v >> 12) & 63];
    out += tbl[(v >> 6) & 63];
  }
  return out;
}

std::optional<std::string> base64url_decode(std::string_view in) {
  auto val = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
  };
  // A single trailing character carries only 6 bits, less than one byte, so such lengths cannot be
  // valid.
  if (in.size() % 4 == 1) return std::nullopt;
  std::string out;
  uint32_t buf = 0;
  int bits = 0;
  for (char c : in) {
    int v = val(c);
    if (v < 0) return std::nullopt;
    // Older bits shift out of the top of buf, but only the low bits still pending are ever read.
    buf = (buf << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buf >> bits) & 0xff);
    }
  }
  // The leftover bits must be zero: one text per byte string, so a token
  // cannot be varied in its last character and still be accepted.
  if (bits > 0 && (buf & ((1u << bits) - 1)) != 0) return std::nullopt;
  // Worked example: "QQ" is 12 bits, giving byte 0x41 with four zero bits left over, which is
  // accepted. "QR" leaves 0001 and is refused.
  return out;
}

std::string hex_encode(std::string_view bytes) { return quillary::text::hexEncode(bytes); }

std::string sha256(std::string_view data) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
  return std::string(reinterpret_cast<char*>(md), sizeof md);
}

std::string hmac_sha256(std::string_view key, std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // With SHA-256, len comes back as 32.
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), md, &len);
  return std::string(reinterpret_cast<char*>(md), len);
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  // Only a difference in length returns early. Otherwise every byte is compared, so the time taken
  // does not depend on where the first difference is.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string percent_decode(std::string_view s, bool plus_is_space) {
  return quillary::text::percentDecode(s, plus_is_space);
}

std::string sanitize_utf8(std::string_view s) { return quillary::text::sanitizeUtf8(s); }

std::vector<std::pair<std::string, std::string>> parse_query_string(std::string_view q) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t start = 0;
  // Using <= lets the last piece after the final '&' be read. Empty pieces, as in "a&&b" or an
  // empty query, add nothing.
  while (start <= q.size()) {
    std::size_t amp = q.find('&', start);
    if (amp == std::string_view::npos) amp = q.size();
    std::string_view pair = q.substr(start, amp - start);
    if (!pair.empty()) {
      std::size_t eq = pair.find('=');
      if (eq == std::string_view::npos)
        out.emplace_back(percent_decode(pair, true), "");
      else
        out.emplace_back(percent_decode(pair.substr(0, eq), true), percent_decode(pair.substr(eq + 1), true));
    }
    start = amp + 1;
  }
  return out;
}

bool json_depth_within(std::string_view text, int max_depth) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // The check happens as each opener is seen. For example, "[[1]]" with max_depth 1 fails at
      // the second '['.
      if (++depth > max_depth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

std::string to_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string trim(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  // Input that is all whitespace gives an empty string.
  return std::string(s.substr(a, b - a));
}

}  // namespace qb
