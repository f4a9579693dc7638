// Which byte ranges of a file answer are sent. A Range header may list many
// ranges, each answered in full: a few overlapping ones would multiply the
// answer, so only a few disjoint ones are ever honoured.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace qb {

inline constexpr std::size_t kMaxRanges = 4;

struct ByteRange {
  int64_t first, last;  // inclusive
};

struct RangeVerdict {
  enum { Whole, Parts, Unsatisfiable } kind = Whole;
  std::vector<ByteRange> parts;  // Parts: ascending, disjoint, within the file
};

// `header` is the Range header's value, `size` the file's length. A header
// that is not a byte-range list is ignored (the whole file); one with more
// than kMaxRanges ranges, overlapping ones, or none that lies in the file is
// unsatisfiable (416).
RangeVerdict judge_ranges(std::string_view header, int64_t size);

}  // namespace qb
