// What kind of picture a reference image is, read from its decoded pixels: a
// photograph, a computer-generated render, flat drawn animation or a drawing,
// and whether it is greyscale.
#pragma once

#include <string>
#include <vector>

namespace quillary::engine::detail {

enum class PictureMedium { Photograph, CgRender, Animation, Drawing };

struct PictureTraits {
  PictureMedium medium = PictureMedium::Photograph;
  bool greyscale = false;
  double smooth = 0;    // share of pixels whose neighbours differ by at most 2 of 255 in every channel
  double grain = 0;     // mean deviation of a pixel from its neighbours' mean, where there is no edge, 0..1
  double flatFill = 0;  // share of pixels covered by the 12 most common colours (16 levels a channel)
  double paper = 0;     // share of near-white, colourless pixels
};

// `rgb`: 3 bytes a pixel, rows top to bottom.
PictureTraits pictureTraits(const std::vector<unsigned char>& rgb, int w, int h);
std::string mediumName(PictureMedium m);  // "photograph", "CG render", "2D animation", "drawing"

}  // namespace quillary::engine::detail
