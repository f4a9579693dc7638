// Small helpers shared by the backend: ids, time, encodings, digests.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clock.h"

namespace qb {

std::string random_bytes(std::size_t n);
std::string new_uuid();  // random (version 4) UUID, lower-case
bool is_uuid(std::string_view s);

std::string iso_from_ms(int64_t ms);  // 2025-01-02T03:04:05.678Z
std::string now_iso();
// Accepts ISO 8601 date-times with optional fraction and zone (Z, +hh:mm, +hhmm, none = UTC).
std::optional<int64_t> parse_iso_ms(std::string_view s);

std::string base64url_encode(std::string_view bytes);
std::optional<std::string> base64url_decode(std::string_view text);
std::string hex_encode(std::string_view bytes);

std::string sha256(std::string_view data);                             // raw digest
std::string hmac_sha256(std::string_view key, std::string_view data);  // raw MAC
bool constant_time_equal(std::string_view a, std::string_view b);

// Percent-decoding; with plus_is_space, '+' becomes ' ' (form encoding).
std::string percent_decode(std::string_view s, bool plus_is_space);
// Replaces byte sequences that are not valid UTF-8 with U+FFFD.
std::string sanitize_utf8(std::string_view s);
// Splits a raw query string into decoded key/value pairs, in order.
std::vector<std::pair<std::string, std::string>> parse_query_string(std::string_view q);

// Nesting allowed in a JSON document from a request. Deeper documents are
// refused before they are parsed: rows holding them could never be written
// back out without exhausting the stack.
inline constexpr int kMaxJsonDepth = 128;
// True when no array or object in `text` nests deeper than `max_depth`
// (brackets inside strings do not count). Says nothing about validity.
bool json_depth_within(std::string_view text, int max_depth = kMaxJsonDepth);

std::string to_lower(std::string_view s);
std::string trim(std::string_view s);

}  // namespace qb
