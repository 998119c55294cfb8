// Fonts by name and text on images: sizes in points at 96 dots per inch,
// "Arial" and "Fixedsys" through their substitutes, fallbacks for missing
// faces, opaque and transparent backgrounds, thresholded glyph pixels.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/cleanups.h"
#include "platform/draw.h"
#include "platform/fonts.h"
#include "tests/platform/image_test_support.h"

namespace {

using draw_test::ImageCanvas;

constexpr Color kInk = 0x00C30204;
constexpr uint32_t kWhite = 0x00FFFFFF;

// The demo's longest line, drawn into a sprite as wide as it measures.
const char kLowerScroller[] =
    ".... Xantorel-Quibbly 2007 - Thanks to the moderators & users for their faithfulness....";

// A font loaded for the test and released at its end.
struct TestFont {
  Handle font;
  TestFont(const char* face, int32_t size) : font(LoadNamedFont(kAuto, face, size)) {}
  ~TestFont() { ReleaseFont(font); }
  TestFont(const TestFont&) = delete;
  TestFont& operator=(const TestFont&) = delete;
};

// Measures the text in the font on a scratch image.
struct Extent {
  int32_t width, height;
};
Extent Measure(Handle font, const char* text) {
  ImageCanvas scratch(1, 1);
  UseDrawFont(font ? FontHandleOf(font) : -1);
  return {TextWidthPx(text), TextHeightPx(text)};
}

// The Fixedsys stand-in is Terminus Bold's 28-pixel strike: 22 points are
// 29.3 pixels, and 28 is the nearest strike. Its cells are 14 x 28.
TEST(Fonts, FixedsysIsTheNearestStrikeOfABoldMonospaceFace) {
  TestFont fixedsys("Fixedsys", 22);
  ASSERT_NE(fixedsys.font, 0);
  EXPECT_EQ(Measure(fixedsys.font, "M").height, 28);
  EXPECT_EQ(Measure(fixedsys.font, "M").width, 14);
  EXPECT_EQ(Measure(fixedsys.font, "iiii").width, Measure(fixedsys.font, "MMMM").width);
  EXPECT_EQ(Measure(fixedsys.font, kLowerScroller).width, 88 * 14);
}

// Arial at 8 points is 11 pixels high (em), Liberation Sans with Arial's
// widths: a proportional face whose cell is a little taller than the em.
TEST(Fonts, ArialAtEightPointsMeasuresLikeASmallSans) {
  TestFont arial("Arial", 8);
  ASSERT_NE(arial.font, 0);
  const Extent hello = Measure(arial.font, "Hello");
  EXPECT_GE(hello.height, 12);
  EXPECT_LE(hello.height, 15);
  EXPECT_GE(hello.width, 22);
  EXPECT_LE(hello.width, 32);
  EXPECT_LT(Measure(arial.font, "iiii").width, Measure(arial.font, "MMMM").width);
  EXPECT_EQ(Measure(arial.font, "Hello").width + Measure(arial.font, " world").width,
            Measure(arial.font, "Hello world").width);
}

TEST(Fonts, SizesArePointsAtNinetySixDotsPerInch) {
  // A scalable face's em is size x 96 / 72 pixels, so widths scale with it.
  TestFont small("Arial", 30);   // 40 pixels
  TestFont large("Arial", 60);   // 80 pixels
  const int32_t w40 = Measure(small.font, "MMMMMMMMMM").width;
  const int32_t w80 = Measure(large.font, "MMMMMMMMMM").width;
  // Liberation Sans's M is 0.833 em wide: 33 and 67 pixels, rounded per glyph.
  EXPECT_NEAR(w40, 333, 10);
  EXPECT_NEAR(w80, 667, 10);
}

struct DrawCase {
  const char* face;
  int32_t size;
};

class TextDrawing : public testing::TestWithParam<DrawCase> {};

// In DRAW_TRANSPARENT_TEXT mode only glyph pixels change, each to exactly
// the text colour; with the opaque background the text's cell turns white
// around the glyphs and nothing outside the cell changes.
TEST_P(TextDrawing, TransparentLeavesTheBackgroundOpaqueFillsTheCell) {
  TestFont font(GetParam().face, GetParam().size);
  ASSERT_NE(font.font, 0);
  const char* text = "Quibbly 2007 - gfx & code";
  const Extent extent = Measure(font.font, text);
  ASSERT_GT(extent.width, 0);
  ASSERT_GT(extent.height, 0);
  constexpr uint32_t kBackground = 0x00330000;
  const int32_t width = extent.width + 8, height = extent.height + 6;

  ImageCanvas transparent(width, height, kBackground);
  UseDrawFont(FontHandleOf(font.font));
  SetDrawMode(DRAW_TRANSPARENT_TEXT);
  DrawTextAt(4, 3, text, kInk);
  const int64_t glyph_pixels = transparent.Count(kInk);
  EXPECT_GT(glyph_pixels, extent.width);  // more than a pixel per column on average
  EXPECT_EQ(glyph_pixels + transparent.Count(kBackground), int64_t{width} * height);

  ImageCanvas opaque(width, height, kBackground);
  UseDrawFont(FontHandleOf(font.font));
  DrawTextAt(4, 3, text, kInk);
  EXPECT_EQ(opaque.Count(kInk), glyph_pixels);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const bool in_cell = x >= 4 && x < 4 + extent.width && y >= 3 && y < 3 + extent.height;
      if (transparent.at(x, y) == kInk) {
        ASSERT_EQ(opaque.at(x, y), kInk) << x << "," << y;
      } else {
        ASSERT_EQ(opaque.at(x, y), in_cell ? kWhite : kBackground) << x << "," << y;
      }
    }
  }
}

// The demo keys black out of its text sprites: text drawn on black must
// give only black and the text colour, never a dark in-between.
TEST_P(TextDrawing, OnBlackGivesOnlyBlackAndTheColour) {
  TestFont font(GetParam().face, GetParam().size);
  const Extent extent = Measure(font.font, kLowerScroller);
  ImageCanvas sprite(extent.width, extent.height);
  UseDrawFont(FontHandleOf(font.font));
  SetDrawMode(DRAW_TRANSPARENT_TEXT);
  DrawTextAt(0, 0, kLowerScroller, kInk);
  EXPECT_GT(sprite.Count(kInk), 0);
  EXPECT_EQ(sprite.Count(kInk) + sprite.Count(0), int64_t{extent.width} * extent.height);
}

INSTANTIATE_TEST_SUITE_P(Faces, TextDrawing,
                         testing::Values(DrawCase{"Fixedsys", 22}, DrawCase{"Arial", 8},
                                         DrawCase{"NoSuchFace Xq", 12}),
                         [](const testing::TestParamInfo<DrawCase>& info) {
                           std::string name = info.param.face;
                           return name.substr(0, name.find(' ')) + std::to_string(info.param.size);
                         });

// A face that is not installed falls back to another, reported once.
TEST(Fonts, MissingFaceFallsBackAndIsReportedOnce) {
  testing::internal::CaptureStderr();
  TestFont first("Quibbly Imaginary Sans", 12);
  TestFont second("Quibbly Imaginary Sans", 14);
  const std::string report = testing::internal::GetCapturedStderr();
  ASSERT_NE(first.font, 0);
  ASSERT_NE(second.font, 0);
  EXPECT_GT(Measure(first.font, "Text").width, 0);
  EXPECT_GT(Measure(first.font, "Text").height, 0);
  const size_t at = report.find("fonts: ");
  ASSERT_NE(at, std::string::npos) << report;
  EXPECT_NE(report.find("Quibbly Imaginary Sans"), std::string::npos) << report;
  EXPECT_EQ(report.find("fonts: ", at + 1), std::string::npos) << report;
}

TEST(Fonts, KnownFacesAreNotReported) {
  testing::internal::CaptureStderr();
  TestFont arial("Arial", 8);
  TestFont fixedsys("Fixedsys", 22);
  TestFont generic("monospace", 10);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Fonts, SystemFontIsTheDefaultAndTheFallbackForDeadHandles) {
  const Extent system = Measure(0, "System text");
  EXPECT_GT(system.width, 0);
  EXPECT_GT(system.height, 0);

  ImageCanvas canvas(4, 4);
  EXPECT_EQ(TextWidthPx("System text"), system.width);  // no UseDrawFont: the system font
  UseDrawFont(-1);
  EXPECT_EQ(TextWidthPx("System text"), system.width);
  UseDrawFont(0);
  EXPECT_EQ(TextWidthPx("System text"), system.width);
  const Handle image = MakeImage(kAuto, 1, 1);
  UseDrawFont(ImageHandleOf(image));  // not a font handle
  EXPECT_EQ(TextWidthPx("System text"), system.width);
  ReleaseImage(image);

  Handle font = LoadNamedFont(kAuto, "Fixedsys", 22);
  const NativeHandle native = FontHandleOf(font);
  ASSERT_NE(native, 0);
  UseDrawFont(native);
  EXPECT_EQ(TextWidthPx("System text"), 11 * 14);
  ReleaseFont(font);
  EXPECT_EQ(FontHandleOf(font), 0);
  EXPECT_EQ(TextWidthPx("System text"), system.width);
}

TEST(Fonts, NothingToMeasure) {
  TestFont arial("Arial", 8);
  EXPECT_EQ(TextWidthPx("abc"), 0);  // no drawing open
  EXPECT_EQ(TextHeightPx("abc"), 0);
  ImageCanvas canvas(4, 4);
  UseDrawFont(FontHandleOf(arial.font));
  EXPECT_EQ(TextWidthPx(""), 0);
  EXPECT_EQ(TextHeightPx(""), 0);
  EXPECT_EQ(TextWidthPx(nullptr), 0);
  EXPECT_EQ(TextHeightPx(nullptr), 0);
  DrawTextAt(0, 0, "", kInk);
  DrawTextAt(0, 0, nullptr, kInk);
  EXPECT_EQ(canvas.Count(0), 16);
}

TEST(Fonts, RefusedNumbersLoadNothing) {
  EXPECT_EQ(LoadNamedFont(0, "Arial", 8), 0);
  EXPECT_EQ(LoadNamedFont(-7, "Arial", 8), 0);
  EXPECT_EQ(LoadNamedFont(INT32_MAX, "Arial", 8), 0);
  EXPECT_EQ(FontHandleOf(0), 0);
  EXPECT_EQ(FontHandleOf(4242), 0);
  ReleaseFont(0);
  ReleaseFont(4242);
  // No face name or no size still gives a font.
  TestFont unnamed(nullptr, 0);
  EXPECT_NE(unnamed.font, 0);
  TestFont huge("Arial", INT32_MAX);
  EXPECT_NE(huge.font, 0);
}

// Text reaching past the image, or wholly beside it, is cut, never written
// outside (the sanitizers watch); glyphs beside the image are not rendered.
TEST(Fonts, TextIsCutAtTheImageEdges) {
  TestFont fixedsys("Fixedsys", 22);
  ImageCanvas canvas(20, 10, 0x00123456);
  UseDrawFont(FontHandleOf(fixedsys.font));
  DrawTextAt(-7, -9, kLowerScroller, kInk);
  EXPECT_GT(canvas.Count(kWhite), 0);
  EXPECT_GT(canvas.Count(kInk), 0);
  ImageCanvas untouched(20, 10, 0x00123456);
  UseDrawFont(FontHandleOf(fixedsys.font));
  DrawTextAt(INT32_MIN, 0, kLowerScroller, kInk);
  DrawTextAt(INT32_MAX - 5, 0, kLowerScroller, kInk);
  DrawTextAt(0, INT32_MAX, kLowerScroller, kInk);
  DrawTextAt(0, INT32_MIN, kLowerScroller, kInk);
  EXPECT_EQ(untouched.Count(0x00123456), 200);
}

// UTF-8 sequences are one character; a byte that starts no valid sequence
// is the Latin-1 character of its value.
TEST(Fonts, TextIsUtf8WithLatin1ForStrayBytes) {
  TestFont arial("Arial", 30);
  const int32_t utf8 = Measure(arial.font, "\xC3\x84").width;     // Ä in UTF-8
  const int32_t latin1 = Measure(arial.font, "\xC4").width;       // Ä in Latin-1
  const int32_t broken = Measure(arial.font, "\xC3" "A").width;   // Ã then A
  EXPECT_GT(utf8, 0);
  EXPECT_EQ(utf8, latin1);
  EXPECT_EQ(broken, Measure(arial.font, "\xC3\x83" "A").width);
}

TEST(Fonts, ReleaseAllFontsFreesEveryFontAndStartsAgain) {
  const Handle a = LoadNamedFont(kAuto, "Arial", 8);
  ASSERT_NE(a, 0);
  ReleaseAllFonts();
  EXPECT_EQ(FontHandleOf(a), 0);
  TestFont again("Arial", 8);
  EXPECT_NE(again.font, 0);
  EXPECT_GT(Measure(again.font, "abc").width, 0);
  EXPECT_GT(Measure(0, "abc").width, 0);
}

}  // namespace
