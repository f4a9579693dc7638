// Range headers against a file size: whatever is honoured must be a few
// disjoint ranges inside the file, so no answer outgrows its file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "byte_ranges.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the file's size, the rest is the header.
  int64_t file = (int64_t{data[0]} << 8 | data[1]) * 37;
  std::string_view header(reinterpret_cast<const char*>(data) + 2, size - 2);
  qb::RangeVerdict v = qb::judge_ranges(header, file);
  if (v.kind != qb::RangeVerdict::Parts) {
    if (!v.parts.empty()) std::abort();
    return 0;
  }
  if (v.parts.empty() || v.parts.size() > qb::kMaxRanges) std::abort();
  int64_t sent = 0, after = -1;
  for (const auto& p : v.parts) {
    if (p.first <= after || p.first > p.last || p.last >= file) std::abort();
    sent += p.last - p.first + 1;
    after = p.last;
  }
  if (sent > file) std::abort();
  return 0;
}
