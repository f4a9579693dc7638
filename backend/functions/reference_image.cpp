/*
 * Turns a base64 data URL into image bytes and a type taken from those bytes. The size is worked
 * out from the encoded length before any decoding, so an oversized image is refused without being
 * decoded. The decoded bytes are then matched against the JPEG, PNG and WEBP signatures.
 */
#include "reference_image.h"

#include <cstring>

namespace qf {
namespace {

// Maps one base64 character to its 6-bit value; '=' and any other character give -1, so padding
// has to be cut off before the decoding loop.
int b64(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string sniff_image_type(const std::string& b) {
  auto starts = [&](std::size_t at, const char* sig, std::size_t n) {
    return b.size() >= at + n && std::memcmp(b.data() + at, sig, n) == 0;
  };
  if (starts(0, "\xFF\xD8\xFF", 3)) return "image/jpeg";
  if (starts(0, "\x89PNG\r\n\x1A\n", 8)) return "image/png";
  if (starts(0, "RIFF", 4) && starts(8, "WEBP", 4)) return "image/webp";
  return "";
}

std::variant<ReferenceImage, std::string> decode_reference_image(const std::string& url) {
  const std::string bad = "INVALID_REFERENCE_IMAGE";
  if (url.compare(0, 5, "data:") != 0) return bad;
  auto comma = url.find(',');
  if (comma == std::string::npos) return bad;
  std::string meta = url.substr(5, comma - 5);
  if (meta.size() < 7 || meta.compare(meta.size() - 7, 7, ";base64") != 0) return bad;

  // Judge the size before decoding: base64 holds 3 bytes in 4 characters.
  std::size_t text = url.size() - comma - 1;
  std::size_t pad = 0;
  // Counts at most two trailing '=' and never walks back past the comma; for example "QUJD" gives
  // pad 0 and "QUI=" gives pad 1.
  for (std::size_t i = url.size(); i > comma + 1 && url[i - 1] == '=' && pad < 2; --i) ++pad;
  if (text % 4 != 0) return bad;
  // Four characters hold three bytes, less the padding: 16 characters with pad 2 decode to 12 - 2
  // = 10 bytes. Because text is a multiple of 4 whenever pad is above zero, the subtraction cannot
  // wrap.
  if (text / 4 * 3 - pad > kMaxReferenceBytes) return "REFERENCE_IMAGE_TOO_LARGE";

  ReferenceImage img;
  img.bytes.reserve(text / 4 * 3);
  uint32_t acc = 0;
  int bits = 0;
  // The padding is left out of the loop. acc keeps only the bits it needs, since older bits shift
  // out of the 32-bit word, and each full byte is taken from the top of the bits not yet used.
  // Leftover bits at the end are dropped.
  for (std::size_t i = comma + 1; i < url.size() - pad; ++i) {
    int v = b64(static_cast<unsigned char>(url[i]));
    if (v < 0) return bad;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      img.bytes += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  img.content_type = sniff_image_type(img.bytes);
  // An empty payload decodes to no bytes and matches no signature, so it is refused here.
  if (img.content_type.empty()) return bad;
  img.extension = img.content_type == "image/jpeg" ? "jpg" : img.content_type == "image/png" ? "png" : "webp";
  return img;
}

}  // namespace qf
