// MakeSpriteFromPng decodes a PNG from memory into a sprite of its size:
// 8-bit RGB exactly, other kinds converted (grey, palette, 16-bit,
// interlaced, transparency onto black); it reads nothing past the given
// size and refuses truncated, damaged and oversized images cleanly.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform_fixture.h"

namespace {

using PngSprites = HeadlessPlatform;

// The fields go straight to png_set_IHDR; a palette or tRNS chunk is written only when its vector
// is not empty.
struct PngLayout {
  uint32_t width;
  uint32_t height;
  int bit_depth;
  int colour_type;
  int interlace = PNG_INTERLACE_NONE;
  std::vector<png_color> palette = {};
  std::vector<uint8_t> transparency = {};  // tRNS entries for a palette
};

// libpng's write callback: the I/O pointer is the output vector that EncodePng hands to
// png_set_write_fn, so each chunk of encoded bytes is appended to it in order.
void AppendBytes(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Bytes go straight into the vector, so a flush has nothing to do.
void FlushNothing(png_structp) {}

// Encodes raw rows (already in the PNG's own layout) with libpng.
std::vector<uint8_t> EncodePng(const PngLayout& layout, const std::vector<uint8_t>& rows) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng jumps back here on any encoding error; the test then fails and the caller gets an empty
  // vector.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "encoding the test image failed";
    return {};
  }
  png_set_write_fn(png, &out, AppendBytes, FlushNothing);
  png_set_IHDR(png, info, layout.width, layout.height, layout.bit_depth, layout.colour_type, layout.interlace,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!layout.palette.empty()) {
    png_set_PLTE(png, info, layout.palette.data(), static_cast<int>(layout.palette.size()));
  }
  if (!layout.transparency.empty()) {
    png_set_tRNS(png, info, layout.transparency.data(), static_cast<int>(layout.transparency.size()),
                 nullptr);
  }
  png_write_info(png, info);
  // Rows must hold exactly height rows of equal length with no padding: 3 x 2 RGB gives 18 / 2 = 9
  // bytes per row.
  const size_t stride = rows.size() / layout.height;
  std::vector<png_bytep> pointers(layout.height);
  for (uint32_t y = 0; y < layout.height; ++y) {
    pointers[y] = const_cast<png_bytep>(rows.data() + y * stride);
  }
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A handle with no surface gives an empty vector, so the comparison fails instead of dereferencing
// null.
std::vector<uint32_t> PixelsOf(Handle sprite) {
  const Surface* surface = SpriteSurface(sprite);
  return surface != nullptr ? surface->pixels : std::vector<uint32_t>{};
}

TEST_F(PngSprites, KindsOfImageDecodeToTheirColours) {
  struct Case {
    const char* what;
    PngLayout layout;
    std::vector<uint8_t> rows;
    std::vector<uint32_t> expected;  // 0x00BBGGRR, row after row
  };
  const std::vector<png_color> palette = {{10, 20, 30}, {200, 100, 0}, {255, 255, 255}};
  // Pixels are 0x00BBGGRR, so RGB 1, 2, 3 reads 0x030201. 1-bit grey 101 gives white, black,
  // white. 16-bit samples 0x12FF, 0x3400, 0xAB80 keep their high bytes: 0xAB3412. Alpha 128 on
  // palette white gives 128 = 0x80 per channel; RGBA 200, 100, 50 at alpha 128 gives 100, 50, 25;
  // grey 255 at alpha 51 gives 0x33.
  const Case cases[] = {
      {"8-bit RGB",
       {3, 2, 8, PNG_COLOR_TYPE_RGB},
       {1, 2, 3, 40, 50, 60, 255, 0, 128, 0, 0, 0, 9, 8, 7, 255, 255, 255},
       {0x030201, 0x3C3228, 0x8000FF, 0x000000, 0x070809, 0xFFFFFF}},
      {"8-bit grey", {2, 1, 8, PNG_COLOR_TYPE_GRAY}, {0, 200}, {0x000000, 0xC8C8C8}},
      {"1-bit grey", {3, 1, 1, PNG_COLOR_TYPE_GRAY}, {0b10100000}, {0xFFFFFF, 0, 0xFFFFFF}},
      {"16-bit RGB keeps the high bytes",
       {1, 1, 16, PNG_COLOR_TYPE_RGB},
       {0x12, 0xFF, 0x34, 0x00, 0xAB, 0x80},
       {0xAB3412}},
      {"palette",
       {3, 1, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, palette},
       {2, 0, 1},
       {0xFFFFFF, 0x1E140A, 0x0064C8}},
      {"palette with transparency, onto black",
       {3, 1, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, palette, {0, 255, 128}},
       {0, 1, 2},
       {0x000000, 0x0064C8, 0x808080}},
      {"RGBA onto black",
       {3, 1, 8, PNG_COLOR_TYPE_RGB_ALPHA},
       {200, 100, 50, 255, 200, 100, 50, 0, 200, 100, 50, 128},
       {0x3264C8, 0x000000, 0x193264}},
      {"grey with alpha",
       {1, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA},
       {255, 51},
       {0x333333}},
      {"interlaced RGB",
       {2, 2, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7},
       {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4},
       {0x010101, 0x020202, 0x030303, 0x040404}},
  };
  // Each case is encoded, decoded, checked for size and pixels, and its sprite released before the
  // next.
  for (const Case& c : cases) {
    const std::vector<uint8_t> png = EncodePng(c.layout, c.rows);
    const Handle sprite = MakeSpriteFromPng(kAuto, png.data(), png.size(), 0);
    ASSERT_NE(sprite, 0) << c.what;
    const Surface* surface = SpriteSurface(sprite);
    EXPECT_EQ(surface->width, static_cast<int32_t>(c.layout.width)) << c.what;
    EXPECT_EQ(surface->height, static_cast<int32_t>(c.layout.height)) << c.what;
    EXPECT_EQ(PixelsOf(sprite), c.expected) << c.what;
    ReleaseSprite(sprite);
  }
}

// Bytes i * 7 wrap modulo 256, giving an 8 x 8 image of varied data shared by the tests below.
std::vector<uint8_t> SmallRgbPng() {
  std::vector<uint8_t> rows(8 * 8 * 3);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 7);
  return EncodePng({8, 8, 8, PNG_COLOR_TYPE_RGB}, rows);
}

TEST_F(PngSprites, TheSpriteIsPlainWithTheDefaultKeyAndTheWholeImageSelected) {
  const std::vector<uint8_t> png = SmallRgbPng();
  // The default key is changed before the sprite is made and set back to 0 at the end; pixel 63 is
  // (7, 7) of the 8-wide sprite.
  SetSpriteKeyColor(kAuto, 0x0000FF);
  const Handle sprite = MakeSpriteFromPng(kAuto, png.data(), png.size(), 0);
  ASSERT_NE(sprite, 0);
  // The sprite was made without SPRITE_TEXTURE, so MakeQuad must refuse it.
  EXPECT_EQ(MakeQuad(kAuto, sprite), 0);  // not a texture
  BlitSprite(sprite, 0, 0);
  EXPECT_EQ(Pixel(7, 7), SpriteSurface(sprite)->pixels[63]);
  SetSpriteKeyColor(kAuto, 0);
}

TEST_F(PngSprites, EveryTruncationIsRefused) {
  const std::vector<uint8_t> png = SmallRgbPng();
  ::testing::internal::CaptureStderr();
  // Every prefix of the file, from empty to one byte short, must be refused.
  for (size_t size = 0; size < png.size(); ++size) {
    // An exact-size copy, so that AddressSanitizer sees any read past it.
    const std::vector<uint8_t> part(png.begin(), png.begin() + static_cast<ptrdiff_t>(size));
    EXPECT_EQ(MakeSpriteFromPng(kAuto, part.data(), part.size(), 0), 0) << size << " bytes";
  }
  ::testing::internal::GetCapturedStderr();
  // The complete file still decodes, so the refusals above come from the missing bytes alone.
  EXPECT_NE(MakeSpriteFromPng(kAuto, png.data(), png.size(), 0), 0);
}

TEST_F(PngSprites, DamagedDataIsRefused) {
  const std::vector<uint8_t> png = SmallRgbPng();
  // Offsets: 0 signature, 16 the width in the header chunk, 33 on the
  // length and type of the data chunk, the data itself, its CRC, the end.
  const size_t offsets[] = {0, 3, 16, 19, 24, 33, 37, 45, 50, png.size() - 20, png.size() - 9,
                            png.size() - 2};
  ::testing::internal::CaptureStderr();
  // XOR with 0x5A changes four bits of the byte at each offset; every damaged copy must give 0.
  for (size_t offset : offsets) {
    std::vector<uint8_t> damaged = png;
    damaged[offset] ^= 0x5A;
    EXPECT_EQ(MakeSpriteFromPng(kAuto, damaged.data(), damaged.size(), 0), 0) << "at " << offset;
  }
  // A null pointer with a nonzero size and plain text must both be refused, and at least one
  // refusal must have logged the expected line.
  EXPECT_EQ(MakeSpriteFromPng(kAuto, nullptr, 100, 0), 0);
  const char text[] = "this is not a picture at all";
  EXPECT_EQ(MakeSpriteFromPng(kAuto, text, sizeof text, 0), 0);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("platform: PNG refused"), std::string::npos);
}

TEST_F(PngSprites, OversizedImagesAreRefusedBeforeTheirPixelsAreTaken) {
  struct Case {
    uint32_t width;
    uint32_t height;
  };
  // 16385 is one past the side accepted below; 8192 x 4096 keeps both sides under that and must
  // still be refused.
  const Case cases[] = {{16385, 1}, {1, 16385}, {8192, 4096}};
  ::testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    // 1-bit grey rows of zeros compress to almost nothing.
    const std::vector<uint8_t> rows(static_cast<size_t>((c.width + 7) / 8) * c.height, 0);
    const std::vector<uint8_t> png = EncodePng({c.width, c.height, 1, PNG_COLOR_TYPE_GRAY}, rows);
    EXPECT_EQ(MakeSpriteFromPng(kAuto, png.data(), png.size(), 0), 0) << c.width << "x" << c.height;
  }
  ::testing::internal::GetCapturedStderr();
  // 2048 bytes of 0xFF make one white row of 16384 pixels, the widest side that must decode.
  const std::vector<uint8_t> rows(16384 / 8, 0xFF);
  const std::vector<uint8_t> png = EncodePng({16384, 1, 1, PNG_COLOR_TYPE_GRAY}, rows);
  EXPECT_NE(MakeSpriteFromPng(kAuto, png.data(), png.size(), 0), 0);  // the largest side
}

TEST_F(PngSprites, TheFontStripDecodes) {
  // The file is read relative to SOURCE_DIR; without it the test is skipped rather than failed.
  std::ifstream file(std::string(SOURCE_DIR) + "/assets/font_strip.png", std::ios::binary);
  if (!file) GTEST_SKIP() << "no font strip in this tree";
  const std::vector<uint8_t> png((std::istreambuf_iterator<char>(file)),
                                 std::istreambuf_iterator<char>());
  const Handle sprite = MakeSpriteFromPng(kAuto, png.data(), png.size(), 0);
  ASSERT_NE(sprite, 0);
  EXPECT_EQ(SpriteSurface(sprite)->width, 3900);
  EXPECT_EQ(SpriteSurface(sprite)->height, 21);
}

}  // namespace
