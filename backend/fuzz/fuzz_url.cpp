// Addresses and their parts: the site folder's path lookup, percent and
// base64url decoding (tokens, signed addresses), time stamps in filters, and
// the data: addresses reference images arrive in.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "reference_image.h"
#include "site_paths.h"
#include "util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto& key : quillary::lookupCandidates(text)) (void)quillary::extensionOf(key);
  (void)qb::percent_decode(text, true);
  (void)qb::sanitize_utf8(text);
  if (auto bytes = qb::base64url_decode(text)) {
    // Decoding is exact: encoding the result gives the same text back.
    if (qb::base64url_encode(*bytes) != text) __builtin_trap();
  }
  (void)qb::parse_iso_ms(text);
  (void)qf::decode_reference_image(std::string(text));
  return 0;
}
