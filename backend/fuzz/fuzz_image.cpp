// Reference image decoding (JPEG, PNG, WEBP) with its size limits.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<unsigned char> rgb;
  int w = 0, h = 0;
  std::string error;
  // A successful decode must give exactly three bytes per pixel, so 2×3 pixels must give 18; any
  // mismatch traps, and the fuzzer keeps that input.
  if (quillary::engine::detail::decodeImage(std::string_view(reinterpret_cast<const char*>(data), size), rgb, w, h,
                                            error) &&
      rgb.size() != static_cast<size_t>(w) * h * 3)
    __builtin_trap();
  return 0;
}
