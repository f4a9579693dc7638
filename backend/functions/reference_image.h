// Reference images arrive as RFC 2397 data URLs with base64 content. The
// type is decided by the bytes themselves, never by the declared media type.
#pragma once
#include <cstdint>
#include <string>
#include <variant>

namespace qf {

inline constexpr std::size_t kMaxReferenceBytes = 10485760;

struct ReferenceImage {
  std::string bytes;
  std::string content_type;  // image/jpeg, image/png or image/webp
  std::string extension;     // jpg, png, webp
};

// On failure, the error code: INVALID_REFERENCE_IMAGE or REFERENCE_IMAGE_TOO_LARGE.
std::variant<ReferenceImage, std::string> decode_reference_image(const std::string& data_url);

// "image/png" etc. for JPEG, PNG and WEBP signatures; empty otherwise.
std::string sniff_image_type(const std::string& bytes);

}  // namespace qf
