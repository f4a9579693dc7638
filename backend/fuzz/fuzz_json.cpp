// JSON request bodies: the depth-limited parse, writing the document back
// out, and the conversion of each value to the column it is meant for.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "http_util.h"
#include "query.h"
#include "schema.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  qb::json body;
  if (qb::parse_json_body(text, body) != qb::JsonBody::Ok) return 0;
  (void)body.dump(-1, ' ', false, qb::json::error_handler_t::replace);
  const qb::json* rows = &body;
  qb::json one = qb::json::array();
  if (body.is_object()) {
    one.push_back(body);
    rows = &one;
  }
  if (!rows->is_array()) return 0;
  for (const auto& row : *rows) {
    if (!row.is_object()) continue;
    for (const auto& t : qb::exposed_tables())
      for (auto it = row.begin(); it != row.end(); ++it)
        if (const auto* col = t.column(it.key())) (void)qb::convert_body_value(t, *col, it.value());
  }
  return 0;
}
