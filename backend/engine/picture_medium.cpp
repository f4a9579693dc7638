/*
 * Samples a decoded RGB picture on an interior grid and counts, at each point, flat
 * neighbourhoods, colourless and near-white pixels, a coarse colour histogram and fine texture
 * away from edges. It turns these counts into shares and picks a medium by fixed thresholds,
 * testing drawing, then animation, then CG render, and otherwise leaving photograph; `mediumName`
 * gives the label.
 */
#include "picture_medium.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace quillary::engine::detail {

PictureTraits pictureTraits(const std::vector<unsigned char>& rgb, int w, int h) {
  PictureTraits t;
  // Returns the default traits (photograph, all shares zero) when the picture is under 3×3 or the
  // buffer is shorter than w·h·3 bytes.
  if (w < 3 || h < 3 || rgb.size() < static_cast<size_t>(w) * h * 3) return t;
  auto at = [&](int x, int y, int c) { return static_cast<int>(rgb[(static_cast<size_t>(y) * w + x) * 3 + c]); };
  auto luma = [&](int x, int y) { return 0.299 * at(x, y, 0) + 0.587 * at(x, y, 1) + 0.114 * at(x, y, 2); };
  // a large picture is read on a grid of about a million points
  int step = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(w) * h / 1.0e6)));
  size_t n = 0, smooth = 0, grey = 0, paper = 0, quiet = 0;
  double grain = 0;
  std::array<size_t, 4096> bins{};
  // The grid skips the border rows and columns so every point has all four neighbours in range.
  for (int y = 1; y + 1 < h; y += step)
    for (int x = 1; x + 1 < w; x += step) {
      ++n;
      int mx = 0, lo = 255, hi = 0;
      for (int c = 0; c < 3; ++c) {
        int v = at(x, y, c);
        mx = std::max({mx, std::abs(v - at(x + 1, y, c)), std::abs(v - at(x, y + 1, c))});
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
      smooth += mx <= 2;
      grey += hi - lo <= 10;
      paper += lo >= 225 && hi - lo <= 16;
      // Each channel is cut to 16 levels and packed into a 12-bit index, so (255,0,128) lands in
      // bin 15<<8 | 0<<4 | 8 = 3848.
      bins[(at(x, y, 0) >> 4) << 8 | (at(x, y, 1) >> 4) << 4 | at(x, y, 2) >> 4]++;
      // fine texture: how far a pixel sits from the mean of its four neighbours, away from edges
      double l = luma(x, y), a = luma(x - 1, y), b = luma(x + 1, y), c = luma(x, y - 1), d = luma(x, y + 1);
      double edge = std::max(std::abs(a - b), std::abs(c - d));
      if (edge < 12) {
        grain += std::abs(l - (a + b + c + d) / 4);
        ++quiet;
      }
    }
  if (n == 0) return t;
  // Sorting loses which colour each bin held; only the 12 largest counts are used.
  std::sort(bins.begin(), bins.end(), std::greater<>());
  size_t top = 0;
  for (size_t k = 0; k < 12; ++k) top += bins[k];
  t.smooth = static_cast<double>(smooth) / n;
  // Averaged over quiet points only and scaled to 0..1; zero when every point sits on an edge.
  t.grain = quiet ? grain / quiet / 255.0 : 0;
  t.flatFill = static_cast<double>(top) / n;
  t.paper = static_cast<double>(paper) / n;
  t.greyscale = static_cast<double>(grey) / n >= 0.97;
  // Order matters: a picture that meets both the drawing and the animation thresholds is called a
  // drawing.
  if (t.paper >= 0.4 && t.flatFill >= 0.8)
    t.medium = PictureMedium::Drawing;
  else if (t.flatFill >= 0.75 && t.smooth >= 0.6)
    t.medium = PictureMedium::Animation;
  else if (t.smooth >= 0.35 && t.grain < 0.004)
    t.medium = PictureMedium::CgRender;
  return t;
}

std::string mediumName(PictureMedium m) {
  switch (m) {
    case PictureMedium::CgRender: return "CG render";
    case PictureMedium::Animation: return "2D animation";
    case PictureMedium::Drawing: return "drawing";
    default: return "photograph";
  }
}

}  // namespace quillary::engine::detail
