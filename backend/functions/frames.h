// quillary-frames: a picture for a storyboard shot or a bible entry, drawn by
// an image service that speaks the common images API, checked like a
// reference image, kept in storage under the project with every earlier
// version, and charged through the ledger.
#pragma once
#include <optional>
#include <string>

#include "functions.h"

namespace qf {

struct Module;

// Width and height from a PNG, JPEG or WEBP header; nullopt when the bytes
// are none of these or the header is cut short.
struct PictureSize {
  int width = 0;
  int height = 0;
};
std::optional<PictureSize> picture_size(const std::string& bytes);

// The most pixels a picture may hold: decoded at 4 bytes a pixel it must fit
// the memory budget of one generation.
inline constexpr long long kMaxFramePixels = 4096LL * 4096LL;
inline constexpr int kMaxFrameSide = 8192;

// How many generations one user may have under way at once.
inline constexpr int kFramesAtOnce = 2;

void register_frames(Module& m, qb::FunctionRegistry& r);

}  // namespace qf
