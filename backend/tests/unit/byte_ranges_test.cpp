#include <gtest/gtest.h>

#include <string>

#include "byte_ranges.h"

namespace {

// "whole", "416", or the honoured parts as "a-b,c-d".
std::string judged(const std::string& header, int64_t size) {
  qb::RangeVerdict v = qb::judge_ranges(header, size);
  if (v.kind == qb::RangeVerdict::Whole) return "whole";
  if (v.kind == qb::RangeVerdict::Unsatisfiable) return "416";
  std::string out;
  for (const auto& p : v.parts)
    out += (out.empty() ? "" : ",") + std::to_string(p.first) + "-" + std::to_string(p.last);
  return out;
}

TEST(ByteRanges, AFewDisjointRangesInsideTheFileAndNothingElse) {
  struct {
    const char* header;
    int64_t size;
    const char* want;
  } cases[] = {
      {"bytes=0-99", 1000, "0-99"},
      {"bytes=990-2000", 1000, "990-999"},  // cut at the end
      {"bytes=500-", 1000, "500-999"},
      {"bytes=-10", 1000, "990-999"},
      {"bytes=-5000", 1000, "0-999"},
      {"bytes= 0-1 , 10-11", 1000, "0-1,10-11"},
      {"bytes=10-11,0-1", 1000, "0-1,10-11"},  // sorted
      {"bytes=0-0,2-2,4-4,6-6", 1000, "0-0,2-2,4-4,6-6"},
      {"bytes=0-0,2-2,4-4,6-6,8-8", 1000, "416"},  // more than four
      {"bytes=0-9,5-14", 1000, "416"},             // overlapping
      {"bytes=0-9,9-14", 1000, "416"},
      {"bytes=0-,-1", 1000, "416"},
      {"bytes=1000-", 1000, "416"},  // past the end
      {"bytes=0-0", 0, "416"},       // an empty file has no bytes to give
      {"bytes=-0", 1000, "416"},
      {"bytes=1000-,0-1", 1000, "0-1"},  // the unsatisfiable one is dropped
      {"bytes=5-1", 1000, "whole"},      // not a range list: ignored
      {"bytes=a-b", 1000, "whole"},
      {"bytes=0-99999999999999999999", 1000, "whole"},
      {"items=0-1", 1000, "whole"},
      {"", 1000, "whole"},
  };
  for (const auto& c : cases) EXPECT_EQ(judged(c.header, c.size), c.want) << c.header;
}

TEST(ByteRanges, AHugeListIsRefusedAfterItsFifthItem) {
  std::string header = "bytes=0-1";
  for (int i = 0; i < 100'000; ++i) header += ",0-1";
  EXPECT_EQ(judged(header, 1000), "416");
}

}  // namespace
