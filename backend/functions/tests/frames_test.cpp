// The picture headers the frames function reads a generated picture's size
// from: each format's layout, and headers cut short or lying about their kind.
#include <gtest/gtest.h>

#include <string>

#include "frames.h"

namespace {

using std::string;

// Builds bytes from ints; values above 127 are stored in char as their low eight bits.
string bytes(std::initializer_list<int> values) {
  string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// The PNG signature is followed by a 13-byte IHDR holding width and height as big-endian 32-bit
// values; png(1024, 576) writes 00 00 04 00 and 00 00 02 40. Bit depth 8 and color type 2 come
// after them.
string png(uint32_t w, uint32_t h) {
  string s = "\x89PNG\r\n\x1A\n" + bytes({0, 0, 0, 13}) + "IHDR";
  for (uint32_t v : {w, h})
    for (int shift : {24, 16, 8, 0}) s += static_cast<char>((v >> shift) & 0xFF);
  return s + bytes({8, 2, 0, 0, 0});
}

// A JPEG with an APP0 segment before its frame header (SOF0 or SOF2).
string jpeg(int w, int h, int sof = 0xC0) {
  // APP0's length of 16 counts its own two bytes, hence 14 filler bytes. The frame header gives
  // precision 8, then height and width as big-endian 16-bit values, then 3 components, with no
  // component records after that.
  return bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 16}) + string(14, 'j') +
         bytes({0xFF, sof, 0, 17, 8, h >> 8, h & 0xFF, w >> 8, w & 0xFF, 3});
}

// The RIFF size field is left as zero; the layout only puts "WEBP" at offset 8 and the chunk right
// after it.
string riff(const string& chunk, const string& body) { return "RIFF" + bytes({0, 0, 0, 0}) + "WEBP" + chunk + body; }

// VP8X stores width−1 and height−1 as 24-bit little-endian values (FF 03 00 = 1023). VP8L packs
// them as 14-bit fields after 0x2F (FF C3 8F 00 gives 1023 and 575). VP8 gives 16-bit values after
// the 9D 01 2A mark (00 04 = 1024, 40 02 = 576).
TEST(PictureSize, ReadsEachFormatsHeader) {
  struct Case {
    const char* what;
    string picture;
    int width, height;
  } cases[] = {
      {"PNG", png(1024, 576), 1024, 576},
      {"baseline JPEG after APP0", jpeg(1280, 720), 1280, 720},
      {"progressive JPEG", jpeg(640, 480, 0xC2), 640, 480},
      {"WEBP extended", riff("VP8X", bytes({10, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x03, 0, 0x3F, 0x02, 0})), 1024, 576},
      {"WEBP lossless", riff("VP8L", bytes({5, 0, 0, 0, 0x2F, 0xFF, 0xC3, 0x8F, 0, 0, 0, 0, 0, 0})), 1024, 576},
      {"WEBP lossy", riff("VP8 ", bytes({10, 0, 0, 0, 0, 0, 0, 0x9D, 0x01, 0x2A, 0x00, 0x04, 0x40, 0x02})), 1024, 576},
  };
  for (const auto& c : cases) {
    auto size = qf::picture_size(c.picture);
    ASSERT_TRUE(size.has_value()) << c.what;
    EXPECT_EQ(size->width, c.width) << c.what;
    EXPECT_EQ(size->height, c.height) << c.what;
  }
}

TEST(PictureSize, RefusesWhatItCannotRead) {
  // Cutting its last six bytes removes the width, the height and the component count from this
  // picture's frame header.
  const string full_jpeg = jpeg(1280, 720);
  struct Case {
    const char* what;
    string picture;
  } cases[] = {
      {"nothing", ""},
      {"a GIF", "GIF89a" + string(40, '\0')},
      {"PNG signature only", png(8, 8).substr(0, 12)},
      {"PNG without IHDR first", "\x89PNG\r\n\x1A\n" + bytes({0, 0, 0, 13}) + "IDAT" + string(13, '\0')},
      {"JPEG cut before its frame header", full_jpeg.substr(0, full_jpeg.size() - 6)},
      {"JPEG with a zero segment length", bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 0}) + string(30, '\0')},
      {"WEBP of an unknown chunk", riff("ABCD", string(20, '\0'))},
      {"WEBP lossy without its key frame mark", riff("VP8 ", string(20, '\0'))},
  };
  for (const auto& c : cases) EXPECT_FALSE(qf::picture_size(c.picture).has_value()) << c.what;
}

}  // namespace
