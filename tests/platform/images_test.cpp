// Images: made black, copied with black outside the source, drawn 1:1 or
// stretched with an averaging reduction and an interpolating enlargement.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "platform/cleanups.h"
#include "platform/draw.h"
#include "platform/numbers.h"
#include "tests/platform/image_test_support.h"

namespace {

using draw_test::ImageCanvas;

// A channel is its exact value rounded: at most half a step away (and a
// hair, for the test's own floating-point sums).
constexpr double kRounding = 0.5 + 1e-9;

// Sets the image's pixels from a list, row after row.
void Fill(Handle image, const std::vector<uint32_t>& pixels) {
  Surface* surface = ImageSurface(image);
  ASSERT_NE(surface, nullptr);
  ASSERT_EQ(surface->pixels.size(), pixels.size());
  surface->pixels = pixels;
}

TEST(Images, MakeImageIsBlackAndTakesItsNumber) {
  const Handle image = MakeImage(kAuto, 3, 2);
  ASSERT_GT(image, 0);
  const Surface* surface = ImageSurface(image);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->width, 3);
  EXPECT_EQ(surface->height, 2);
  EXPECT_EQ(surface->pixels, std::vector<uint32_t>(6, 0));
  EXPECT_EQ(MakeImage(77, 1, 1), 77);
  EXPECT_NE(ImageSurface(77), nullptr);
  ReleaseImage(77);
  ReleaseImage(image);
  EXPECT_EQ(ImageSurface(image), nullptr);
  EXPECT_EQ(ImageSurface(77), nullptr);
}

TEST(Images, RefusedSizesAndNumbersMakeNothing) {
  EXPECT_EQ(MakeImage(kAuto, 0, 5), 0);
  EXPECT_EQ(MakeImage(kAuto, 5, -1), 0);
  EXPECT_EQ(MakeImage(0, 5, 5), 0);
  EXPECT_EQ(MakeImage(-2, 5, 5), 0);
  EXPECT_EQ(MakeImage(INT32_MAX, 5, 5), 0);  // would need a table of 2^31 entries
  ReleaseImage(0);
  ReleaseImage(-1);
  ReleaseImage(999999);
  EXPECT_EQ(ImageHandleOf(0), 0);
  EXPECT_EQ(ImageHandleOf(999999), 0);
}

TEST(Images, CopyImageRectLeavesBlackWhatLiesOutsideTheSource) {
  const Handle source = MakeImage(kAuto, 4, 3);
  Fill(source, {1, 2, 3, 4,  //
                5, 6, 7, 8,  //
                9, 10, 11, 12});
  struct Case {
    int32_t x, y, w, h;
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      {0, 0, 4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {1, 1, 2, 1, {6, 7}},
      {-1, 1, 6, 3, {0, 5, 6, 7, 8, 0,  //
                     0, 9, 10, 11, 12, 0,  //
                     0, 0, 0, 0, 0, 0}},
      {3, -2, 2, 3, {0, 0, 0, 0, 4, 0}},
      {10, 10, 2, 2, {0, 0, 0, 0}},
      {INT32_MIN, INT32_MAX, 1, 1, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
    const Handle copy = CopyImageRect(source, kAuto, c.x, c.y, c.w, c.h);
    ASSERT_GT(copy, 0);
    EXPECT_EQ(ImageSurface(copy)->width, c.w);
    EXPECT_EQ(ImageSurface(copy)->pixels, c.expected);
    ReleaseImage(copy);
  }
  EXPECT_EQ(CopyImageRect(source, kAuto, 0, 0, 0, 3), 0);
  EXPECT_EQ(CopyImageRect(0, kAuto, 0, 0, 2, 2), 0);
  // A copy may take the source's own number: it replaces the source.
  EXPECT_EQ(CopyImageRect(source, source, 1, 1, 2, 2), source);
  EXPECT_EQ(ImageSurface(source)->pixels, (std::vector<uint32_t>{6, 7, 10, 11}));
  ReleaseImage(source);
}

TEST(Images, DrawImageHandleCopiesAtNaturalSize) {
  const Handle source = MakeImage(kAuto, 2, 2);
  Fill(source, {0x11, 0x22, 0x33, 0x44});
  const NativeHandle bitmap = ImageHandleOf(source);
  ASSERT_NE(bitmap, 0);
  struct Case {
    int32_t x, y, w, h;
    std::vector<uint32_t> expected;  // 3 x 3 target, starting at 0x99
  };
  const uint32_t n = 0x99;
  const Case cases[] = {
      {0, 0, 0, 0, {0x11, 0x22, n, 0x33, 0x44, n, n, n, n}},
      {1, 1, 2, 2, {n, n, n, n, 0x11, 0x22, n, 0x33, 0x44}},
      {1, 0, 0, 5, {n, 0x11, 0x22, n, 0x33, 0x44, n, n, n}},  // h alone: natural size
      {-1, -1, 0, 0, {0x44, n, n, n, n, n, n, n, n}},
      {2, 2, 2, 2, {n, n, n, n, n, n, n, n, 0x11}},
      {5, 0, 2, 2, {n, n, n, n, n, n, n, n, n}},
      {0, 0, -2, 2, {n, n, n, n, n, n, n, n, n}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
    ImageCanvas canvas(3, 3, n);
    DrawImageHandle(bitmap, c.x, c.y, c.w, c.h);
    EXPECT_EQ(canvas.surface().pixels, c.expected);
  }
  ReleaseImage(source);
}

TEST(Images, StaleOrForeignBitmapHandlesDrawNothing) {
  const Handle source = MakeImage(kAuto, 2, 2);
  Fill(source, {5, 5, 5, 5});
  const NativeHandle bitmap = ImageHandleOf(source);
  ImageCanvas canvas(2, 2);
  DrawImageHandle(source, 0, 0, 0, 0);  // a plain handle is not a bitmap handle
  DrawImageHandle(0, 0, 0, 0, 0);
  DrawImageHandle(-1, 0, 0, 0, 0);
  EXPECT_EQ(canvas.Count(0), 4);
  ReleaseImage(source);
  DrawImageHandle(bitmap, 0, 0, 0, 0);
  EXPECT_EQ(canvas.Count(0), 4);
}

TEST(Images, AnImageDrawnOntoItselfReadsWhatItWas) {
  const Handle image = MakeImage(kAuto, 3, 1);
  Fill(image, {1, 2, 3});
  ASSERT_NE(BeginDraw(ImageTarget(image)), 0);
  DrawImageHandle(ImageHandleOf(image), 1, 0, 0, 0);
  EndDraw();
  EXPECT_EQ(ImageSurface(image)->pixels, (std::vector<uint32_t>{1, 1, 2}));
  ReleaseImage(image);
}

// The gradient bars' profile: a one-row-per-step ramp drawn with
// DrawLineRel into a 500-row image, its first rows grabbed (rows beyond the
// image come out black) and squeezed into a 15-row bar. Every bar row must be
// the mean of the ramp rows that fall on it, not a picked row.
struct RampCase {
  const char* name;
  Color colour;
  int32_t ramp_rows;  // rows the ramp draws: twice the largest channel
};

class RampSqueeze : public testing::TestWithParam<RampCase> {};

TEST_P(RampSqueeze, EveryBarRowIsTheMeanOfItsRampRows) {
  const RampCase& c = GetParam();
  constexpr int32_t kWidth = 64, kImageRows = 500, kBarRows = 15;
  const Handle ramp = MakeImage(kAuto, kWidth, kImageRows);
  ASSERT_NE(BeginDraw(ImageTarget(ramp)), 0);
  // The ramp as the bars draw it; `rows` remembers each row's colour.
  std::vector<Color> rows;
  int32_t r = 0, g = 0, b = 0;
  const int32_t tr = RedOf(c.colour), tg = GreenOf(c.colour), tb = BlueOf(c.colour);
  do {
    r = std::min(r + 1, tr), g = std::min(g + 1, tg), b = std::min(b + 1, tb);
    DrawLineRel(0, static_cast<int32_t>(rows.size()), kWidth, 0, MakeColor(r, g, b));
    rows.push_back(MakeColor(r, g, b));
  } while (r != tr || g != tg || b != tb);
  do {
    r = std::max(r - 1, 0), g = std::max(g - 1, 0), b = std::max(b - 1, 0);
    DrawLineRel(0, static_cast<int32_t>(rows.size()), kWidth, 0, MakeColor(r, g, b));
    rows.push_back(MakeColor(r, g, b));
  } while (r != 0 || g != 0 || b != 0);
  EndDraw();
  ASSERT_EQ(static_cast<int32_t>(rows.size()), c.ramp_rows);
  for (size_t i = kImageRows; i < rows.size(); ++i) rows[i] = 0;  // lost to the image height

  const Handle grabbed = CopyImageRect(ramp, kAuto, 0, 0, kWidth, c.ramp_rows);
  ReleaseImage(ramp);
  ImageCanvas bar(kWidth, kBarRows);
  DrawImageHandle(ImageHandleOf(grabbed), 0, 0, kWidth, kBarRows);
  ReleaseImage(grabbed);

  // Bar row t covers ramp rows t * n / 15 .. (t + 1) * n / 15, the rows at
  // either end counting with the part of them that falls on it.
  const double per_row = static_cast<double>(c.ramp_rows) / kBarRows;
  for (int32_t t = 0; t < kBarRows; ++t) {
    double sum[3] = {0, 0, 0};
    const double from = t * per_row, to = (t + 1) * per_row;
    for (int32_t i = static_cast<int32_t>(from); i < c.ramp_rows && i < to; ++i) {
      const double share = std::min<double>(i + 1, to) - std::max<double>(i, from);
      sum[0] += share * RedOf(rows[i]);
      sum[1] += share * GreenOf(rows[i]);
      sum[2] += share * BlueOf(rows[i]);
    }
    for (int32_t x = 0; x < kWidth; ++x) {
      const Color got = bar.at(x, t);
      SCOPED_TRACE(testing::Message() << "bar row " << t << " column " << x);
      EXPECT_LE(std::abs(RedOf(got) - sum[0] / per_row), kRounding);
      EXPECT_LE(std::abs(GreenOf(got) - sum[1] / per_row), kRounding);
      EXPECT_LE(std::abs(BlueOf(got) - sum[2] / per_row), kRounding);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RampSqueeze,
                         testing::Values(RampCase{"blue_510_rows", 0x00FF0000, 510},
                                         RampCase{"violet_252_rows", 0x005A187E, 252},
                                         RampCase{"black_2_rows", 0x00000000, 2}),
                         [](const testing::TestParamInfo<RampCase>& info) {
                           return std::string(info.param.name);
                         });

// 510 rows into 15 is 34 whole rows each, so the mean is exact: with the
// blue ramp 1..255, 254..0 cut to 500 rows, bar row 0 is the mean of 1..34
// (17.5, rounded up), and the middle row holds the peak.
TEST(ImageStretch, ExactMeansOfTheBlueRamp) {
  const Handle ramp = MakeImage(kAuto, 1, 510);
  std::vector<uint32_t> blue(510, 0);
  for (int32_t i = 0; i < 500; ++i) blue[i] = static_cast<uint32_t>(i < 255 ? i + 1 : 509 - i) << 16;
  Fill(ramp, blue);
  ImageCanvas bar(1, 15);
  DrawImageHandle(ImageHandleOf(ramp), 0, 0, 1, 15);
  ReleaseImage(ramp);
  for (int32_t t = 0; t < 15; ++t) {
    uint32_t sum = 0;
    for (int32_t i = 34 * t; i < 34 * (t + 1); ++i) sum += blue[i] >> 16;
    EXPECT_EQ(bar.at(0, t), ((sum + 17) / 34) << 16) << "bar row " << t;
  }
  EXPECT_EQ(bar.at(0, 0), 18u << 16);
}

// Enlargements interpolate between the two source pixels nearest to each
// target pixel's centre and hold the edge pixels at the borders.
TEST(ImageStretch, EnlargementInterpolates) {
  const Handle source = MakeImage(kAuto, 2, 1);
  Fill(source, {0, 200});
  ImageCanvas wide(8, 1);
  DrawImageHandle(ImageHandleOf(source), 0, 0, 8, 1);
  const std::vector<uint32_t> expected = {0, 0, 25, 75, 125, 175, 200, 200};
  EXPECT_EQ(wide.surface().pixels, expected);

  // Both axes at once: 2 x 2 to 4 x 4, each channel on its own.
  const Handle square = MakeImage(kAuto, 2, 2);
  Fill(square, {0x000000, 0x0000FF, 0xFF0000, 0xFFFF00});
  ImageCanvas big(4, 4);
  DrawImageHandle(ImageHandleOf(square), 0, 0, 4, 4);
  // Along each axis the four target pixel centres sit at source positions
  // -1/4, 1/4, 3/4 and 5/4 (from the first pixel's centre): weights 0, 1/4,
  // 3/4 and 1 toward the second pixel, the outer two held at the edges.
  const int32_t weights[4] = {0, 64, 192, 256};  // in 256ths toward the second pixel
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      const double wx = weights[x] / 256.0, wy = weights[y] / 256.0;
      const double red = 255 * wx * (1 - wy) + 0 * (1 - wx) * wy + 0 * wx * wy;
      const double green = 255 * wx * wy;
      const double blue = 255 * wy;
      const Color got = big.at(x, y);
      SCOPED_TRACE(testing::Message() << x << "," << y);
      EXPECT_LE(std::abs(RedOf(got) - red), kRounding);
      EXPECT_LE(std::abs(GreenOf(got) - green), kRounding);
      EXPECT_LE(std::abs(BlueOf(got) - blue), kRounding);
    }
  }
  ReleaseImage(square);
  ReleaseImage(source);
}

// One axis reduced, the other enlarged: 4 x 1 into 2 x 3.
TEST(ImageStretch, AxesScaleEachOnItsOwn) {
  const Handle source = MakeImage(kAuto, 4, 1);
  Fill(source, {10, 20, 100, 201});
  ImageCanvas canvas(2, 3);
  DrawImageHandle(ImageHandleOf(source), 0, 0, 2, 3);
  // (10 + 20) / 2 = 15 and (100 + 201) / 2 = 150.5, rounded up.
  EXPECT_EQ(canvas.surface().pixels, (std::vector<uint32_t>{15, 151, 15, 151, 15, 151}));
  ReleaseImage(source);
}

// A stretch far larger than the target only costs, and only touches, what
// the target shows.
TEST(ImageStretch, CutAtTheTargetsEdges) {
  const Handle source = MakeImage(kAuto, 2, 2);
  Fill(source, {0x10, 0x10, 0x10, 0x10});
  ImageCanvas canvas(5, 4, 0x99);
  DrawImageHandle(ImageHandleOf(source), -3, 2, 6, 6);
  EXPECT_EQ(canvas.Mask(0x99),
            (std::vector<std::string>{".....", ".....", "###..", "###.."}));
  DrawImageHandle(ImageHandleOf(source), -1000000, -1000000, INT32_MAX, INT32_MAX);
  EXPECT_EQ(canvas.Count(0x10), 20);
  ReleaseImage(source);
}

TEST(Images, ReleaseAllImagesFreesEveryImage) {
  const Handle a = MakeImage(kAuto, 2, 2);
  const Handle b = MakeImage(kAuto, 3, 3);
  ReleaseAllImages();
  EXPECT_EQ(ImageSurface(a), nullptr);
  EXPECT_EQ(ImageSurface(b), nullptr);
  EXPECT_EQ(MakeImage(kAuto, 1, 1), 1);
  ReleaseAllImages();
}

}  // namespace
