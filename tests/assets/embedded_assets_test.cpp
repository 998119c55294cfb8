// The data built into the program has the shape the demo's effects rely on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "assets/assets.h"

namespace {

unsigned BigEndian32(const unsigned char* p) {
  return (unsigned(p[0]) << 24) | (unsigned(p[1]) << 16) | (unsigned(p[2]) << 8) | p[3];
}

}  // namespace

TEST(EmbeddedAssets, FontStripIsA3900By21RgbPng) {
  ASSERT_GT(font_strip_png_size, 33u);
  const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_EQ(std::memcmp(font_strip_png, signature, 8), 0);
  EXPECT_EQ(std::memcmp(font_strip_png + 12, "IHDR", 4), 0);
  EXPECT_EQ(BigEndian32(font_strip_png + 16), 3900u);  // width: cells for codes 32..129
  EXPECT_EQ(BigEndian32(font_strip_png + 20), 21u);    // height
  EXPECT_EQ(font_strip_png[24], 8);                    // bits per channel
  EXPECT_EQ(font_strip_png[25], 2);                    // RGB, no alpha
  EXPECT_EQ(font_strip_png[28], 0);                    // not interlaced
}

TEST(EmbeddedAssets, CreditsAreSixtyFourBase64CharactersWithOnePad) {
  std::string text(reinterpret_cast<const char*>(credits_b64), credits_b64_size);
  ASSERT_EQ(text.size(), 64u);  // 47 bytes of credits
  EXPECT_EQ(credits_b64[64], 0) << "the text is used as a terminated string";
  EXPECT_EQ(text.back(), '=');
  EXPECT_NE(text[62], '=');
  EXPECT_EQ(text.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
}
