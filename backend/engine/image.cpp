// Reference image decoding (JPEG, PNG, WEBP) and pixel statistics.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstring>

#include "internal.h"

namespace quillary::engine::detail {
namespace {

// Dimensions are judged from the header, before anything is allocated or
// inflated. A JPEG is decoded at a reduced scale, so its cost stays small up
// to a large photo; PNG and WEBP are decoded in full, so a few kilobytes of
// compressed flat colour could otherwise ask for hundreds of megabytes and
// seconds of work per request.
constexpr long long kMaxPixels = 50'000'000;
constexpr long long kMaxFullDecodePixels = 4096LL * 4096;
// The most memory one decode may take. A progressive JPEG keeps every
// coefficient of the whole image until its last scan, whatever the output
// scale (about 2 bytes per sample), so its need is worked out from the header
// and a file over the budget is refused before decoding starts.
constexpr long long kDecodeBudgetBytes = 64LL * 1024 * 1024;
// A progressive file may repeat scans without end; real ones have a few dozen.
constexpr int kMaxJpegScans = 500;

struct JpegErr {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpegFail(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<JpegErr*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  longjmp(e->jump, 1);
}

void jpegScanLimit(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->is_decompressor && d->input_scan_number > kMaxJpegScans) {
    auto* e = reinterpret_cast<JpegErr*>(cinfo->err);
    std::snprintf(e->message, sizeof e->message, "too many scans");
    longjmp(e->jump, 1);
  }
}

// Bytes the decoder holds for the whole image: a progressive (or
// multi-scan) file's coefficients, 64 two-byte values per block of each
// component, besides the output.
long long jpegWorkingBytes(jpeg_decompress_struct& cinfo) {
  if (!jpeg_has_multiple_scans(&cinfo)) return 0;
  long long bytes = 0;
  for (int c = 0; c < cinfo.num_components; ++c) {
    const jpeg_component_info& comp = cinfo.comp_info[c];
    bytes += static_cast<long long>(comp.width_in_blocks) * comp.height_in_blocks * DCTSIZE2 *
             static_cast<long long>(sizeof(JCOEF));
  }
  return bytes;
}

bool decodeJpeg(std::string_view bytes, std::vector<unsigned char>& rgb, int& w, int& h, std::string& error) {
  jpeg_decompress_struct cinfo;
  JpegErr err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  err.message[0] = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    error = std::string("JPEG: ") + err.message;
    return false;
  }
  jpeg_progress_mgr progress{};
  progress.progress_monitor = jpegScanLimit;
  jpeg_create_decompress(&cinfo);
  cinfo.progress = &progress;
  cinfo.mem->max_memory_to_use = kDecodeBudgetBytes;
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  // Decode at a reduced scale: statistics need no more than ~1/8 of a large photo.
  if (static_cast<long long>(cinfo.image_width) * cinfo.image_height > kMaxPixels) {
    jpeg_destroy_decompress(&cinfo);
    error = "JPEG: image too large";
    return false;
  }
  if (jpegWorkingBytes(cinfo) > kDecodeBudgetBytes) {
    jpeg_destroy_decompress(&cinfo);
    error = "JPEG: image too large to decode";
    return false;
  }
  if (cinfo.image_width > 1600 || cinfo.image_height > 1600) {
    cinfo.scale_num = 1;
    cinfo.scale_denom = 4;
  }
  if (cinfo.image_width > 6400 || cinfo.image_height > 6400) {
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
  }
  jpeg_start_decompress(&cinfo);
  w = static_cast<int>(cinfo.output_width);
  h = static_cast<int>(cinfo.output_height);
  rgb.assign(static_cast<size_t>(w) * h * 3, 0);
  while (cinfo.output_scanline < cinfo.output_height) {
    unsigned char* row = rgb.data() + static_cast<size_t>(cinfo.output_scanline) * w * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

bool decodePng(std::string_view bytes, std::vector<unsigned char>& rgb, int& w, int& h, std::string& error) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) {
    error = std::string("PNG: ") + img.message;
    return false;
  }
  if (static_cast<long long>(img.width) * img.height > kMaxFullDecodePixels) {
    png_image_free(&img);
    error = "PNG: image too large";
    return false;
  }
  img.format = PNG_FORMAT_RGB;  // alpha composited onto black by libpng when present
  w = static_cast<int>(img.width);
  h = static_cast<int>(img.height);
  rgb.assign(PNG_IMAGE_SIZE(img), 0);
  if (!png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr)) {
    error = std::string("PNG: ") + img.message;
    png_image_free(&img);
    return false;
  }
  return true;
}

bool decodeWebp(std::string_view bytes, std::vector<unsigned char>& rgb, int& w, int& h, std::string& error) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  if (!WebPGetInfo(data, bytes.size(), &w, &h)) {
    error = "WEBP: not a decodable image";
    return false;
  }
  if (static_cast<long long>(w) * h > kMaxFullDecodePixels) {
    error = "WEBP: image too large";
    return false;
  }
  // A lossless file is decoded into a whole-image buffer of four bytes a
  // pixel before it is converted to the output.
  WebPBitstreamFeatures features{};
  if (WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK) {
    error = "WEBP: not a decodable image";
    return false;
  }
  long long working = static_cast<long long>(w) * h * (features.format == 2 ? 4 + 3 : 3);
  if (working > kDecodeBudgetBytes) {
    error = "WEBP: image too large to decode";
    return false;
  }
  rgb.assign(static_cast<size_t>(w) * h * 3, 0);
  if (!WebPDecodeRGBInto(data, bytes.size(), rgb.data(), rgb.size(), w * 3)) {
    error = "WEBP: decoding failed";
    return false;
  }
  return true;
}

std::string colourName(int r, int g, int b) {
  double R = r / 255.0, G = g / 255.0, B = b / 255.0;
  double mx = std::max({R, G, B}), mn = std::min({R, G, B});
  double v = mx, s = mx > 0 ? (mx - mn) / mx : 0, hue = 0;
  if (mx > mn) {
    if (mx == R)
      hue = 60 * std::fmod((G - B) / (mx - mn), 6.0);
    else if (mx == G)
      hue = 60 * ((B - R) / (mx - mn) + 2);
    else
      hue = 60 * ((R - G) / (mx - mn) + 4);
    if (hue < 0) hue += 360;
  }
  // a dark colour has little spread between channels and still reads as a colour ("#28362F" is dark green)
  if (s < 0.18 || mx - mn < 0.04) {
    if (v < 0.12) return "black";
    if (v < 0.4) return "charcoal grey";
    if (v < 0.75) return "grey";
    return "white";
  }
  std::string base;
  if (hue < 15 || hue >= 345)
    base = "red";
  else if (hue < 40)
    base = (v < 0.6 ? "brown" : "orange");
  else if (hue < 52)
    base = (v < 0.55 ? "olive brown" : "amber");
  else if (hue < 70)
    base = "yellow";
  else if (hue < 160)
    base = "green";
  else if (hue < 195)
    base = "teal";
  else if (hue < 250)
    base = "blue";
  else if (hue < 290)
    base = "purple";
  else
    base = "magenta";
  if (base == "blue" && v < 0.45) return "navy blue";
  if (v < 0.3 && base != "brown") return "dark " + base;
  if (s < 0.35 && v > 0.7) return "pale " + base;
  return base;
}

}  // namespace

bool decodeImage(std::string_view bytes, std::vector<unsigned char>& rgb, int& w, int& h, std::string& error) {
  auto at = [&](size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0; };
  if (bytes.size() >= 3 && at(0) == 0xFF && at(1) == 0xD8 && at(2) == 0xFF) return decodeJpeg(bytes, rgb, w, h, error);
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0)
    return decodePng(bytes, rgb, w, h, error);
  if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 && std::memcmp(bytes.data() + 8, "WEBP", 4) == 0)
    return decodeWebp(bytes, rgb, w, h, error);
  error = "not a JPEG, PNG or WEBP image";
  return false;
}

ImageStats analyseImage(const std::vector<unsigned char>& rgb, int w, int h) {
  ImageStats st;
  st.width = w;
  st.height = h;
  long long n = static_cast<long long>(w) * h;
  if (n <= 0) return st;
  int step = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(n) / 90000.0)));  // ~90k samples
  double sumL = 0, sumL2 = 0, sumS = 0, sumWarm = 0;
  long long count = 0, dark = 0, bright = 0;
  struct Bin {
    long long n = 0;
    double r = 0, g = 0, b = 0;
  };
  std::vector<Bin> bins(512);
  std::vector<long long> hist(256, 0);
  for (int y = 0; y < h; y += step) {
    for (int x = 0; x < w; x += step) {
      const unsigned char* p = rgb.data() + (static_cast<size_t>(y) * w + x) * 3;
      double R = p[0] / 255.0, G = p[1] / 255.0, B = p[2] / 255.0;
      double L = 0.2126 * R + 0.7152 * G + 0.0722 * B;
      double mx = std::max({R, G, B}), mn = std::min({R, G, B});
      sumL += L;
      sumL2 += L * L;
      sumS += mx > 0 ? (mx - mn) / mx : 0;
      sumWarm += R - B;
      ++hist[std::min(255, static_cast<int>(L * 255.0))];
      if (L < 0.15) ++dark;
      if (L > 0.85) ++bright;
      Bin& bin = bins[(p[0] >> 5) * 64 + (p[1] >> 5) * 8 + (p[2] >> 5)];
      ++bin.n;
      bin.r += p[0];
      bin.g += p[1];
      bin.b += p[2];
      ++count;
    }
  }
  st.meanLuma = sumL / count;
  st.contrast = std::sqrt(std::max(0.0, sumL2 / count - st.meanLuma * st.meanLuma));
  st.saturation = sumS / count;
  st.warmth = sumWarm / count;
  st.shadows = static_cast<double>(dark) / count;
  st.highlights = static_cast<double>(bright) / count;
  long long acc = 0;
  int p1 = -1, p99 = 255;
  for (int i = 0; i < 256; ++i) {
    acc += hist[i];
    if (p1 < 0 && acc >= count / 100) p1 = i;
    if (acc >= count - count / 100) {
      p99 = i;
      break;
    }
  }
  st.range = (p99 - std::max(0, p1)) / 255.0;
  std::vector<size_t> idx(bins.size());
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = i;
  std::sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return bins[a].n > bins[b].n; });
  for (size_t i : idx) {
    if (bins[i].n == 0 || st.palette.size() >= 5) break;
    int r = static_cast<int>(bins[i].r / bins[i].n), g = static_cast<int>(bins[i].g / bins[i].n),
        b = static_cast<int>(bins[i].b / bins[i].n);
    double share = static_cast<double>(bins[i].n) / count;
    std::string name = colourName(r, g, b);
    auto same = std::find_if(st.palette.begin(), st.palette.end(), [&](const auto& s) { return s.name == name; });
    if (same != st.palette.end()) {
      same->share += share;
      continue;
    }
    if (share < 0.02 && !st.palette.empty()) break;
    st.palette.push_back({r, g, b, share, name});
  }
  return st;
}

}  // namespace quillary::engine::detail
