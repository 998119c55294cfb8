// The program icon built into the demo is the font strip's capital D, each
// pixel doubled and added to the demo's dark blue, centred inside a border
// of the gradient bars' violet and blue: what tools/make_icon draws from the
// committed strip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "assets/assets.h"
#include "platform/png_codec.h"

namespace {

constexpr int32_t kSide = 48;
constexpr uint32_t kDarkBlue = 0x330000;  // 0x00BBGGRR, as the frame's background
constexpr uint32_t kViolet = 0x5A187E;
constexpr uint32_t kBlue = 0xFF0000;

uint32_t AddSaturating(uint32_t a, uint32_t b) {
  uint32_t sum = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    sum |= std::min<uint32_t>(255, (a >> shift & 0xFF) + (b >> shift & 0xFF)) << shift;
  }
  return sum;
}

TEST(ProgramIcon, IsTheFontStripsDDoubledOnDarkBlueInsideTheBarsColours) {
  Surface icon{}, strip{};
  ASSERT_TRUE(DecodePng(icon_png, icon_png_size, icon));
  ASSERT_TRUE(DecodePng(font_strip_png, font_strip_png_size, strip));
  ASSERT_EQ(icon.width, kSide);
  ASSERT_EQ(icon.height, kSide);

  // The D's ink in its cell (code 68, 40-pixel cells from code 32).
  const int32_t cell = (68 - 32) * 40;
  int32_t left = 40, right = -1, top = strip.height, bottom = -1;
  for (int32_t y = 0; y < strip.height; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      if ((strip.pixels[y * strip.width + cell + x] & 0xFFFFFF) == 0) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  ASSERT_GE(right, left) << "the strip has no D";
  const int32_t ink_width = 2 * (right - left + 1), ink_height = 2 * (bottom - top + 1);
  const int32_t x0 = (kSide - ink_width) / 2, y0 = (kSide - ink_height) / 2;

  int32_t glyph_pixels = 0;
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) {
      const int32_t edge = std::min({x, y, kSide - 1 - x, kSide - 1 - y});
      uint32_t expected = edge == 0 ? kViolet : edge == 1 ? kBlue : kDarkBlue;
      const bool on_glyph = x >= x0 && x < x0 + ink_width && y >= y0 && y < y0 + ink_height;
      if (on_glyph) {
        const int32_t strip_x = cell + left + (x - x0) / 2, strip_y = top + (y - y0) / 2;
        const uint32_t texel = strip.pixels[strip_y * strip.width + strip_x];
        expected = AddSaturating(expected, texel);
        glyph_pixels += (texel & 0xFFFFFF) != 0;
      }
      ASSERT_EQ(icon.pixels[y * kSide + x] & 0xFFFFFF, expected) << x << "," << y;
    }
  }
  EXPECT_GT(glyph_pixels, 200) << "a D of some size";
}

}  // namespace
