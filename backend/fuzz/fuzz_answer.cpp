// A model server's answer text: finding its JSON (whole, fenced or in
// prose) and checking it against a list schema. Deep nesting and text of
// many brackets must neither crash nor take more than linear time.
#include <cstddef>
#include <cstdint>
#include <string>

#include "llm_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto found = qf::answer_json(text);
  if (!found) return 0;
  static const nlohmann::json schema = nlohmann::json::parse(R"({
    "type": "object", "additionalProperties": false, "required": ["items"],
    "properties": {"items": {"type": "array", "minItems": 1, "maxItems": 3, "items": {
      "type": "object", "required": ["name"], "properties": {"name": {"type": "string", "minLength": 1}}}}}})");
  (void)qf::schema_violation(schema, *found);
  (void)found->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return 0;
}
