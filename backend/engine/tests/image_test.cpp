/*
 * Checks image decoding and analysis, and the style prompts built from reference images. Test
 * pictures are made in memory and encoded with libjpeg, libpng and libwebp. They are then decoded
 * by detail::decodeImage and measured either by detail::analyseImage (palette, warmth, luma,
 * range) or by detail::pictureTraits (medium and greyscale). styleFromImage is the public path
 * that decodes, measures and adds an optional direction text into style_prompt_en. Tests on shared
 * photographs skip when the shared images directory is absent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>

#include <cstring>

#include "common.h"
#include "engine.h"
#include "internal.h"
#include "picture_medium.h"

using namespace quillary::engine;

namespace {

// 64×64: the left three quarters orange (230,120,40), the rest blue (30,60,200).
std::vector<unsigned char> twoColours() {
  // Pixels are packed RGB, three bytes each, in row-major order, so pixel (x, y) starts at (y * 64
  // + x) * 3.
  std::vector<unsigned char> px(64 * 64 * 3);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      unsigned char* p = &px[(y * 64 + x) * 3];
      // x < 48 covers 48 of the 64 columns, which is the 0.75 share checked later.
      if (x < 48) {
        p[0] = 230;
        p[1] = 120;
        p[2] = 40;
      } else {
        p[0] = 30;
        p[1] = 60;
        p[2] = 200;
      }
    }
  return px;
}

// libjpeg's memory destination mallocs the output buffer. It is copied into a string, and freed
// only after the compressor is destroyed.
std::string toJpeg(const std::vector<unsigned char>& px) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = 64;
  c.image_height = 64;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  // Quality 92 is lossy, so decoded colours only approximate the source, which is why the checks
  // use tolerances.
  jpeg_set_quality(&c, 92, TRUE);
  jpeg_start_compress(&c, TRUE);
  // next_scanline advances with each row written, so rows 0 to 63 are fed in order.
  while (c.next_scanline < 64) {
    JSAMPROW row = const_cast<unsigned char*>(&px[c.next_scanline * 64 * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  std::string out(reinterpret_cast<char*>(buf), size);
  jpeg_destroy_compress(&c);
  free(buf);
  return out;
}

// With libpng's simplified API, the first call with a null buffer only reports the size needed.
// The second call writes into a string of that size, which is then trimmed to the bytes actually
// written.
std::string toPng(const std::vector<unsigned char>& px) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = 64;
  img.height = 64;
  img.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&img, nullptr, &size, 0, px.data(), 0, nullptr);
  std::string out(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&img, out.data(), &size, 0, px.data(), 0, nullptr));
  out.resize(size);
  return out;
}

std::string toWebp(const std::vector<unsigned char>& px) {
  uint8_t* buf = nullptr;
  // The encoding is lossless with a stride of 64 * 3 bytes per row. The library allocates the
  // output, which is copied and then released with WebPFree.
  size_t size = WebPEncodeLosslessRGB(px.data(), 64, 64, 64 * 3, &buf);
  std::string out(reinterpret_cast<char*>(buf), size);
  WebPFree(buf);
  return out;
}

// A decode failure is recorded as a test failure carrying the decoder's message, but analysis
// still runs on whatever rgb holds.
detail::ImageStats statsOf(const std::string& bytes) {
  std::vector<unsigned char> rgb;
  int w = 0, h = 0;
  std::string err;
  EXPECT_TRUE(detail::decodeImage(bytes, rgb, w, h, err)) << err;
  return detail::analyseImage(rgb, w, h);
}

}  // namespace

TEST(Images, GeneratedImagesInEveryFormat) {
  auto px = twoColours();
  struct Case {
    const char* format;
    std::string bytes;
  };
  // The same picture in three formats must give the same analysis, within what lossy JPEG needs.
  const Case cases[] = {{"jpeg", toJpeg(px)}, {"png", toPng(px)}, {"webp", toWebp(px)}};
  for (const auto& c : cases) {
    auto st = statsOf(c.bytes);
    EXPECT_EQ(st.width, 64) << c.format;
    // The palette is ordered by share with the largest first, so orange at 0.75 comes before blue
    // at 0.25.
    ASSERT_GE(st.palette.size(), 2u) << c.format;
    EXPECT_EQ(st.palette[0].name, "orange") << c.format;
    EXPECT_NEAR(st.palette[0].share, 0.75, 0.05) << c.format;
    // Allowing the red channel to be within 12 of 230 absorbs JPEG drift.
    EXPECT_NEAR(st.palette[0].r, 230, 12) << c.format;
    EXPECT_EQ(st.palette[1].name, "blue") << c.format;
    EXPECT_NEAR(st.palette[1].share, 0.25, 0.05) << c.format;
    EXPECT_GT(st.warmth, 0.3) << c.format;  // (0.75·190 − 0.25·170)/255
    // The direction text is added as a Direction: line, next to the measured warmth and a hex
    // colour for orange.
    auto style = makeBuiltInEngine()->styleFromImage({c.bytes, "noir thriller"});
    ASSERT_TRUE(style.ok()) << c.format;
    const std::string& p = style.value().style_prompt_en;
    EXPECT_NE(p.find("warm colour temperature"), std::string::npos) << p;
    EXPECT_NE(p.find("orange #"), std::string::npos) << p;
    EXPECT_NE(p.find("Direction: noir thriller."), std::string::npos) << p;
  }
}

TEST(Images, BrokenOrForeignBytesAreRefused) {
  auto engine = makeBuiltInEngine();
  std::string jpeg = toJpeg(twoColours());
  // The cases are empty input, three short header-only byte strings, and a JPEG cut to its first
  // 40 bytes. Every one must be refused with the same error code.
  const std::string cases[] = {"", "GIF89a\x01\x00\x01\x00", jpeg.substr(0, 40),
                               std::string("\x89PNG\r\n\x1a\n", 8) + "junk", "RIFF\x10\x00\x00\x00WEBPVP8 "};
  for (const auto& bytes : cases) {
    auto r = engine->styleFromImage({bytes, ""});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, "INVALID_REFERENCE_IMAGE");
  }
}

TEST(Images, SharedPhotographs) {
  auto dir = qtest::sharedData() / "images";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "shared images not present";
  // A cat in warm indoor light.
  auto cat = statsOf(qtest::readFile(dir / "chelsea.png"));
  EXPECT_GT(cat.warmth, 0.05);
  EXPECT_EQ(cat.width, 451);
  // A rocket on its pad at blue hour, lit by small floodlights: dark, cool, mostly
  // even navy sky (low global contrast) with a wide range from the point lights.
  auto rocket = statsOf(qtest::readFile(dir / "rocket.jpg"));
  // meanLuma and range are fractions of full scale: the average brightness is under 0.3, while the
  // range is above 0.55.
  EXPECT_LT(rocket.meanLuma, 0.3);
  EXPECT_LT(rocket.warmth, -0.04);
  EXPECT_GT(rocket.range, 0.55);
  EXPECT_EQ(rocket.palette[0].name, "navy blue");
  // The same measurements appear as phrases in the style prompts: a warm temperature for the first
  // photo, and low-key, cool and point highlights for the second.
  auto engine = makeBuiltInEngine();
  auto warm = engine->styleFromImage({qtest::readFile(dir / "chelsea.png"), ""});
  auto dark = engine->styleFromImage({qtest::readFile(dir / "rocket.jpg"), ""});
  ASSERT_TRUE(warm.ok() && dark.ok());
  EXPECT_NE(warm.value().style_prompt_en.find("warm colour temperature"), std::string::npos);
  EXPECT_NE(dark.value().style_prompt_en.find("low-key"), std::string::npos);
  EXPECT_NE(dark.value().style_prompt_en.find("cool colour temperature"), std::string::npos);
  EXPECT_NE(dark.value().style_prompt_en.find("bright point highlights"), std::string::npos);
}

namespace {

// Like statsOf, but returns the medium traits instead of the colour statistics.
detail::PictureTraits traitsOf(const std::string& bytes) {
  std::vector<unsigned char> rgb;
  int w = 0, h = 0;
  std::string err;
  EXPECT_TRUE(detail::decodeImage(bytes, rgb, w, h, err)) << err;
  return detail::pictureTraits(rgb, w, h);
}

// 64×64 pictures made to show one medium each.
std::vector<unsigned char> picture(const char* kind) {
  std::vector<unsigned char> px(64 * 64 * 3);
  // A fixed seed makes the noise the same on every run.
  unsigned seed = 7;
  auto noise = [&] {
    // A linear congruential step. (seed >> 16) % 25 gives 0 to 24, so subtracting 12 yields noise
    // in the range -12 to 12.
    seed = seed * 1103515245 + 12345;
    return static_cast<int>((seed >> 16) % 25) - 12;
  };
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      unsigned char* p = &px[(y * 64 + x) * 3];
      int v[3];
      std::string k = kind;
      if (k == "drawing") {  // dark pencil strokes on white paper
        // Strokes are the diagonals where x + y is a multiple of 21, plus one line along row 30
        // from x = 11 to 49. All three channels are equal, so the picture is greyscale.
        bool stroke = (x + y) % 21 == 0 || (y == 30 && x > 10 && x < 50);
        v[0] = v[1] = v[2] = stroke ? 40 : 250;
      } else if (k == "cartoon") {  // flat colour fills with black outlines
        // Two black columns and one black row separate two flat fills with no noise, so each
        // filled area is perfectly uniform.
        bool line = x == 31 || x == 32 || y == 20;
        v[0] = line ? 0 : x < 32 ? 250 : 40;
        v[1] = line ? 0 : x < 32 ? 200 : 160;
        v[2] = line ? 0 : x < 32 ? 30 : 230;
      } else {  // a photograph: a gradient with sensor noise, grey for "grey photo"
        // The base runs from 60 at x = 0 to 186 at x = 63. For "photo", red gets +40 and blue −30,
        // each channel with its own noise. Otherwise green and blue copy red, which gives a grey
        // image.
        int base = 60 + x * 2;
        v[0] = base + noise() + (k == "photo" ? 40 : 0);
        v[1] = k == "photo" ? base + noise() : v[0];
        v[2] = k == "photo" ? base - 30 + noise() : v[0];
      }
      // Values are clamped to 0–255 before narrowing to a byte.
      for (int c = 0; c < 3; ++c) p[c] = static_cast<unsigned char>(std::clamp(v[c], 0, 255));
    }
  return px;
}

}  // namespace

TEST(Images, MediumAndGreyscaleFromThePixels) {
  struct Case {
    const char* kind;
    detail::PictureMedium medium;
    bool grey;
  };
  const Case cases[] = {{"drawing", detail::PictureMedium::Drawing, true},
                        {"cartoon", detail::PictureMedium::Animation, false},
                        {"photo", detail::PictureMedium::Photograph, false},
                        {"grey photo", detail::PictureMedium::Photograph, true}};
  for (const auto& c : cases) {
    auto t = traitsOf(toPng(picture(c.kind)));
    // On failure, the four trait scores are printed to show why the classification came out
    // differently.
    EXPECT_EQ(t.medium, c.medium) << c.kind << ": smooth " << t.smooth << " grain " << t.grain << " fill " << t.flatFill
                                  << " paper " << t.paper;
    EXPECT_EQ(t.greyscale, c.grey) << c.kind;
  }
  auto style = makeBuiltInEngine()->styleFromImage({toPng(picture("grey photo")), ""});
  ASSERT_TRUE(style.ok());
  // rfind with position 0 returning 0 means the prompt starts with this phrase: a greyscale
  // photograph leads with a black-and-white look.
  EXPECT_EQ(style.value().style_prompt_en.rfind("Black-and-white reference-matched look", 0), 0u)
      << style.value().style_prompt_en;
}

TEST(Images, SharedStillsByMedium) {
  // bbb_frame.jpg: Big Buck Bunny © Blender Foundation (CC BY 3.0), a CG animation still;
  // the other two are photographs.
  auto dir = qtest::sharedData() / "images";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "shared images not present";
  struct Case {
    const char* file;
    detail::PictureMedium medium;
    const char* phrase;
  };
  const Case cases[] = {{"bbb_frame.jpg", detail::PictureMedium::CgRender, "Medium: 3D CG render"},
                        {"chelsea.png", detail::PictureMedium::Photograph, "Medium: photograph"},
                        {"rocket.jpg", detail::PictureMedium::Photograph, "Medium: photograph"}};
  for (const auto& c : cases) {
    std::string bytes = qtest::readFile(dir / c.file);
    auto t = traitsOf(bytes);
    EXPECT_EQ(t.medium, c.medium) << c.file << ": smooth " << t.smooth << " grain " << t.grain << " fill " << t.flatFill
                                  << " paper " << t.paper;
    // None of the three stills may be classed as greyscale.
    EXPECT_FALSE(t.greyscale) << c.file;
    auto style = makeBuiltInEngine()->styleFromImage({bytes, ""});
    ASSERT_TRUE(style.ok());
    // The detected medium must appear as a Medium: line in the style prompt.
    EXPECT_NE(style.value().style_prompt_en.find(c.phrase), std::string::npos) << style.value().style_prompt_en;
  }
}
