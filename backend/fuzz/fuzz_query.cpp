// REST query strings: decoding, the filter language, and the SQL built from
// it for every exposed table.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "query.h"
#include "schema.h"
#include "util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = qb::parse_query(qb::parse_query_string(text));
  const auto* q = std::get_if<qb::Query>(&parsed);
  if (!q) return 0;
  for (const auto& t : qb::exposed_tables()) {
    (void)qb::build_select(t, *q, "00000000-0000-4000-8000-000000000001");
    (void)qb::build_count(t, *q, "00000000-0000-4000-8000-000000000001");
    (void)qb::build_delete(t, *q, "00000000-0000-4000-8000-000000000001");
  }
  return 0;
}
