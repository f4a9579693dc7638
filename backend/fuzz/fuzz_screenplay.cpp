// The screenplay parser. Besides not crashing, every scene must be a slice
// of the text it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto script = quillary::engine::parseScreenplay(text);
  for (const auto& s : script.scenes)
    if (s.begin > s.end || s.end > text.size()) std::abort();
  return 0;
}
