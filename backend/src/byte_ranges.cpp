/*
 * Parses an HTTP Range header against a body of `size` bytes into sorted, non-overlapping
 * inclusive byte ranges. A header without `bytes=` or with a malformed spec gives the default
 * verdict, meaning the whole body; too many specs, none inside the body, or overlapping ranges
 * give Unsatisfiable.
 */
#include "byte_ranges.h"

#include <algorithm>
#include <optional>

namespace qb {
namespace {

std::string_view strip(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A decimal count of at most 18 digits (no sign, no overflow).
std::optional<int64_t> count(std::string_view s) {
  // Eighteen digits stay below 10^18, so n * 10 plus a digit cannot overflow int64_t.
  if (s.empty() || s.size() > 18) return std::nullopt;
  int64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

RangeVerdict judge_ranges(std::string_view header, int64_t size) {
  RangeVerdict whole, refused;
  refused.kind = RangeVerdict::Unsatisfiable;
  header = strip(header);
  if (header.size() < 6 || header.substr(0, 6) != "bytes=") return whole;
  std::string_view list = header.substr(6);
  std::vector<ByteRange> parts;
  std::size_t listed = 0;
  while (true) {
    std::size_t comma = list.find(',');
    std::string_view spec = strip(list.substr(0, comma));
    // Counted before anything else is looked at, so a long list costs little.
    if (++listed > kMaxRanges) return refused;
    std::size_t dash = spec.find('-');
    if (dash == std::string_view::npos) return whole;
    auto a = count(strip(spec.substr(0, dash)));
    std::string_view tail = strip(spec.substr(dash + 1));
    auto b = count(tail);
    if (dash == 0 || strip(spec.substr(0, dash)).empty()) {
      // The last n bytes.
      if (!b) return whole;
      // Example with size 100: -30 gives 70..99 and -500 gives 0..99, while -0 or an empty body
      // adds nothing.
      if (*b > 0 && size > 0) parts.push_back({std::max<int64_t>(0, size - *b), size - 1});
    } else {
      if (!a || (!tail.empty() && (!b || *b < *a))) return whole;
      // Example with size 100: 90-200 and 90- both give 90..99, and 150-160 starts past the end
      // and is dropped.
      if (*a < size) parts.push_back({*a, tail.empty() ? size - 1 : std::min(*b, size - 1)});
    }
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  if (parts.empty()) return refused;
  std::sort(parts.begin(), parts.end(), [](const ByteRange& x, const ByteRange& y) { return x.first < y.first; });
  // Adjacent ranges pass: 0-49,50-99 is kept, but 0-50,50-99 shares byte 50 and is refused.
  for (std::size_t i = 1; i < parts.size(); ++i)
    if (parts[i].first <= parts[i - 1].last) return refused;
  RangeVerdict out;
  out.kind = RangeVerdict::Parts;
  out.parts = std::move(parts);
  return out;
}

}  // namespace qb
