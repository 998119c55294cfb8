// Pixels, boxes, lines and discs land exactly on the pixels their rules
// name, are cut at the target's edges, and honour the drawing modes.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/draw.h"
#include "platform/numbers.h"
#include "tests/platform/image_test_support.h"

namespace {

using draw_test::ImageCanvas;
using Picture = std::vector<std::string>;

// The ink colour used for every shape. It is not 0, so Count(kInk) and Count(0) split a canvas
// into drawn and undrawn pixels.
constexpr Color kInk = 0x00C30204;

// One parameterised disc case: draw mode, centre (x, y), radius r, the expected mask, and the name
// given to the generated test.
struct DiscCase {
  const char* name;
  int32_t mode;
  int32_t x, y, r;
  Picture expected;  // 12 x 12 image
};

class DrawDiscShape : public testing::TestWithParam<DiscCase> {};

// Each case draws one disc on a fresh 12x12 canvas and compares the whole mask, so a stray pixel
// anywhere fails.
TEST_P(DrawDiscShape, CoversExactlyItsPixels) {
  const DiscCase& c = GetParam();
  ImageCanvas canvas(12, 12);
  SetDrawMode(c.mode);
  DrawDisc(c.x, c.y, c.r, kInk);
  EXPECT_EQ(canvas.Mask(), c.expected);
  // 12 x 12 = 144, so every pixel must be either ink or still 0. No other colour may be written,
  // even where the mask alone could not tell.
  EXPECT_EQ(canvas.Count(kInk) + canvas.Count(0), 144);
}

// Twelve rows of twelve dots: the mask expected when a disc draws nothing.
const Picture kEmpty(12, std::string(12, '.'));

// Radius 1 is the 2x2 block below and right of the centre in both modes.
const Picture kBlock = {
    "............", "............", "............", "............",
    "............", "............", "......##....", "......##....",
    "............", "............", "............", "............",
};
// Radius 2 and up: centred on the corner between pixels 5 and 6, inside
// columns and rows 6 - r..6 + r - 1.
const Picture kDisc2 = {
    "............", "............", "............", "............",
    ".....##.....", "....####....", "....####....", ".....##.....",
    "............", "............", "............", "............",
};
// The radius-2 outline is kDisc2 without its middle 2x2 pixels at columns and rows 5..6.
const Picture kRing2 = {
    "............", "............", "............", "............",
    ".....##.....", "....#..#....", "....#..#....", ".....##.....",
    "............", "............", "............", "............",
};
// Radius 5 spans columns and rows 1..10, that is 6 - 5 to 6 + 5 - 1.
const Picture kDisc5 = {
    "............", "....####....", "..########..", "..########..",
    ".##########.", ".##########.", ".##########.", ".##########.",
    "..########..", "..########..", "....####....", "............",
};
// Only the boundary pixels of kDisc5 remain, so the ring is one pixel wide.
const Picture kRing5 = {
    "............", "....####....", "..##....##..", "..#......#..",
    ".#........#.", ".#........#.", ".#........#.", ".#........#.",
    "..#......#..", "..##....##..", "....####....", "............",
};
// Cut at the top-left corner: the disc of radius 5 around (1, 1).
const Picture kDisc5Corner = {
    "######......", "######......", "######......", "#####.......",
    "#####.......", "###.........", "............", "............",
    "............", "............", "............", "............",
};

// Radius 0 and negative radii draw nothing in either mode. "wholly_outside" spans columns
// -25..-16, all left of the image. With INT32_MAX the outline misses the 12x12 canvas while the
// filled disc covers every pixel.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawDiscShape,
    testing::Values(DiscCase{"r0_filled", 0, 6, 6, 0, kEmpty},
                    DiscCase{"r0_outline", DRAW_OUTLINE, 6, 6, 0, kEmpty},
                    DiscCase{"negative_radius", 0, 6, 6, -3, kEmpty},
                    DiscCase{"r1_filled", 0, 6, 6, 1, kBlock},
                    DiscCase{"r1_outline", DRAW_OUTLINE, 6, 6, 1, kBlock},
                    DiscCase{"r2_filled", 0, 6, 6, 2, kDisc2},
                    DiscCase{"r2_outline", DRAW_OUTLINE, 6, 6, 2, kRing2},
                    DiscCase{"r5_filled", 0, 6, 6, 5, kDisc5},
                    DiscCase{"r5_outline", DRAW_OUTLINE, 6, 6, 5, kRing5},
                    DiscCase{"r5_cut_at_corner", 0, 1, 1, 5, kDisc5Corner},
                    DiscCase{"wholly_outside", 0, -20, 6, 5, kEmpty},
                    DiscCase{"huge_radius_outline_misses", DRAW_OUTLINE, 6, 6, INT32_MAX, kEmpty},
                    DiscCase{"huge_radius_filled_covers",
                             0, 6, 6, INT32_MAX, Picture(12, std::string(12, '#'))}),
    [](const testing::TestParamInfo<DiscCase>& info) { return std::string(info.param.name); });

// The effects paint ring discs radius by radius in outline mode and rely on
// the rings adding up to a disc. Every pixel of the filled disc of radius R
// is painted by exactly one of the radii 2..R or by the 2x2 block of radius
// 1, except three middle pixels that no radius reaches: radius 1 lies below
// and right of the centre, the circles of radius 2 and up around it. (For
// R = 2 the block's bottom-right pixel also pokes out at the disc's cut-off
// corner.)
TEST(DrawDiscRings, ConsecutiveRadiiCoverTheDiscOfTheLast) {
  // With the last radius at 100 the disc spans 105 - 100 = 5 to 105 + 99 = 204, inside the
  // 210-pixel canvas, so no ring is cut.
  constexpr int32_t kSize = 210, kCentre = 105;
  for (int32_t last : {2, 3, 5, 40, 100}) {
    SCOPED_TRACE("last radius " + std::to_string(last));
    // The filled reference is drawn before the rings canvas is made. The loop relies on draws
    // landing on the most recently made canvas in filled mode.
    ImageCanvas filled(kSize, kSize);
    DrawDisc(kCentre, kCentre, last, kInk);
    // Each ring painted in its own colour onto a canvas of a colour none uses.
    constexpr uint32_t kUntouched = 0x00FFFFFF;
    ImageCanvas rings(kSize, kSize, kUntouched);
    SetDrawMode(DRAW_OUTLINE);
    // Colour i + 1 gives radius 0 colour 1 instead of 0, and colours up to 101 never equal
    // kUntouched. Radii 0 and 1 are drawn too, so the radius-1 block counts as painted.
    for (int32_t i = 0; i <= last; ++i) DrawDisc(kCentre, kCentre, i, static_cast<Color>(i + 1));
    int64_t holes = 0;
    for (int32_t y = 0; y < kSize; ++y) {
      for (int32_t x = 0; x < kSize; ++x) {
        const bool in_disc = filled.at(x, y) == kInk;
        const bool painted = rings.at(x, y) != kUntouched;
        // With centre 105 the middle pixels are (104,104), (105,104) and (104,105). (105,105) is
        // left out because the radius-1 block covers it.
        const bool middle = (x == kCentre - 1 || x == kCentre) && (y == kCentre - 1 || y == kCentre) &&
                            !(x == kCentre && y == kCentre);
        // For last = 2 the block paints (106,106), which row 7 of kDisc2 shows is outside the
        // filled disc's cut-off corner.
        const bool poking_corner = last == 2 && x == kCentre + 1 && y == kCentre + 1;
        if (middle) {
          EXPECT_FALSE(painted) << x << "," << y;
          holes += !painted;
        } else {
          // Outside the middle, a pixel must be painted by some ring exactly when the filled disc
          // covers it.
          EXPECT_EQ(painted, in_disc || poking_corner) << x << "," << y;
        }
      }
    }
    // Exactly the three middle pixels stay unpainted for every last radius.
    EXPECT_EQ(holes, 3);
  }
}

// An outline is one pixel wide: no ring holds a 2x2 block of its own pixels,
// and each ring is exactly what its filled disc adds to the one inside it
// (inside radius 2 lie the middle 2x2 pixels around the centre corner).
TEST(DrawDiscRings, OutlineIsTheDiscWithoutTheNextSmallerOne) {
  // Radius 64 spans 65 - 64 = 1 to 65 + 63 = 128, inside the 130-pixel canvas.
  constexpr int32_t kSize = 130, kCentre = 65;
  for (int32_t r = 2; r <= 64; ++r) {
    SCOPED_TRACE("radius " + std::to_string(r));
    ImageCanvas outer(kSize, kSize);
    DrawDisc(kCentre, kCentre, r, kInk);
    ImageCanvas inner(kSize, kSize);
    // Radius 1's block lies below and right of the centre, not around it. So for r = 2 the inside
    // is the 2x2 box at 64..65.
    if (r == 2) {
      FillBox(kCentre - 1, kCentre - 1, 2, 2, kInk);
    } else {
      DrawDisc(kCentre, kCentre, r - 1, kInk);
    }
    ImageCanvas ring(kSize, kSize);
    // Outline mode is set only for the ring canvas. Outer and inner of the next radius are drawn
    // filled on their own fresh canvases.
    SetDrawMode(DRAW_OUTLINE);
    DrawDisc(kCentre, kCentre, r, kInk);
    for (int32_t y = 0; y < kSize; ++y) {
      for (int32_t x = 0; x < kSize; ++x) {
        const bool expected = outer.at(x, y) == kInk && inner.at(x, y) != kInk;
        // ASSERT stops at the first wrong pixel, which keeps the output short over 63 radii of
        // 16900 pixels each.
        ASSERT_EQ(ring.at(x, y) == kInk, expected) << x << "," << y;
        if (x + 1 < kSize && y + 1 < kSize) {
          // Any 2x2 block all in ink would mean the ring is thicker than one pixel there.
          ASSERT_FALSE(ring.at(x, y) == kInk && ring.at(x + 1, y) == kInk &&
                       ring.at(x, y + 1) == kInk && ring.at(x + 1, y + 1) == kInk)
              << x << "," << y;
        }
      }
    }
  }
}

// A box case: mode, top-left corner, width, height and the expected 6x5 mask.
struct BoxCase {
  const char* name;
  int32_t mode;
  int32_t x, y, w, h;
  Picture expected;  // 6 x 5 image
};

class FillBoxShape : public testing::TestWithParam<BoxCase> {};

// Each case fills or outlines one box on a fresh 6x5 canvas and compares every pixel.
TEST_P(FillBoxShape, CoversExactlyItsPixels) {
  const BoxCase& c = GetParam();
  ImageCanvas canvas(6, 5);
  SetDrawMode(c.mode);
  FillBox(c.x, c.y, c.w, c.h, kInk);
  EXPECT_EQ(canvas.Mask(), c.expected);
}

// Outlines keep only the first and last rows and columns, and a 1- or 2-wide outline is solid.
// "border_around_everything" puts its border on columns -1 and 6 and rows -1 and 5, all off the
// image. Zero or negative sizes draw nothing. "far_corner_huge" has x + w beyond INT32_MAX, and
// still nothing may appear.
INSTANTIATE_TEST_SUITE_P(
    Cases, FillBoxShape,
    testing::Values(
        BoxCase{"filled", 0, 1, 1, 4, 3, {"......", ".####.", ".####.", ".####.", "......"}},
        BoxCase{"border_only", DRAW_OUTLINE, 1, 1, 4, 3,
                {"......", ".####.", ".#..#.", ".####.", "......"}},
        BoxCase{"border_only_5x5", DRAW_OUTLINE, 0, 0, 5, 5,
                {"#####.", "#...#.", "#...#.", "#...#.", "#####."}},
        BoxCase{"one_pixel", 0, 2, 3, 1, 1, {"......", "......", "......", "..#...", "......"}},
        BoxCase{"one_pixel_outline", DRAW_OUTLINE, 2, 3, 1, 1,
                {"......", "......", "......", "..#...", "......"}},
        BoxCase{"one_column_outline", DRAW_OUTLINE, 4, 0, 1, 4,
                {"....#.", "....#.", "....#.", "....#.", "......"}},
        BoxCase{"two_by_two_outline", DRAW_OUTLINE, 0, 3, 2, 2,
                {"......", "......", "......", "##....", "##...."}},
        BoxCase{"border_cut_top_left", DRAW_OUTLINE, -1, -1, 4, 4,
                {"..#...", "..#...", "###...", "......", "......"}},
        BoxCase{"filled_cut_bottom_right", 0, 4, 3, 100, 100,
                {"......", "......", "......", "....##", "....##"}},
        BoxCase{"border_around_everything", DRAW_OUTLINE, -1, -1, 8, 7,
                {"......", "......", "......", "......", "......"}},
        BoxCase{"zero_width", 0, 1, 1, 0, 3, {"......", "......", "......", "......", "......"}},
        BoxCase{"negative_height", 0, 1, 1, 3, -2,
                {"......", "......", "......", "......", "......"}},
        BoxCase{"far_corner_huge", 0, INT32_MAX - 1, INT32_MAX - 1, INT32_MAX, INT32_MAX,
                {"......", "......", "......", "......", "......"}}),
    [](const testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

// A line case: start point, offset from it to the end point, and the expected 6x5 mask.
struct LineCase {
  const char* name;
  int32_t x, y, dx, dy;
  Picture expected;  // 6 x 5 image
};

class DrawLineRelShape : public testing::TestWithParam<LineCase> {};

TEST_P(DrawLineRelShape, SetsEveryPixelButTheEndPoint) {
  const LineCase& c = GetParam();
  ImageCanvas canvas(6, 5);
  DrawLineRel(c.x, c.y, c.dx, c.dy, kInk);
  EXPECT_EQ(canvas.Mask(), c.expected);
}

// The end point itself is never set. "row_from_zero" ends at x = 4 but sets 0..3. "steep" from
// (0,0) by (2,5) sets (0,0), (0,1), (1,2), (1,3) and (2,4). "ends_just_before_the_image" ends at
// INT32_MIN + INT32_MAX = -1, so its last pixel is -2 and none shows. The far-away diagonal ends
// at (-1,-1) and crosses (0,0)..(4,4).
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawLineRelShape,
    testing::Values(
        LineCase{"row_from_zero", 0, 2, 4, 0, {"......", "......", "####..", "......", "......"}},
        LineCase{"full_row", 0, 1, 6, 0, {"......", "######", "......", "......", "......"}},
        LineCase{"leftward", 5, 0, -4, 0, {"..####", "......", "......", "......", "......"}},
        LineCase{"downward", 1, 0, 0, 3, {".#....", ".#....", ".#....", "......", "......"}},
        LineCase{"upward", 1, 4, 0, -3, {"......", "......", ".#....", ".#....", ".#...."}},
        LineCase{"diagonal", 0, 0, 4, 4, {"#.....", ".#....", "..#...", "...#..", "......"}},
        LineCase{"steep", 0, 0, 2, 5, {"#.....", "#.....", ".#....", ".#....", "..#..."}},
        LineCase{"shallow_up_left", 5, 4, -5, -2,
                 {"......", "......", ".#....", "..##..", "....##"}},
        LineCase{"single_step", 3, 3, 1, 0, {"......", "......", "......", "...#..", "......"}},
        LineCase{"no_length", 3, 3, 0, 0, {"......", "......", "......", "......", "......"}},
        LineCase{"through_from_outside", -3, -3, 10, 10,
                 {"#.....", ".#....", "..#...", "...#..", "....#."}},
        LineCase{"longest_row", -10, 3, INT32_MAX, 0,
                 {"......", "......", "......", "######", "......"}},
        LineCase{"ends_just_before_the_image", INT32_MIN, 3, INT32_MAX, 0,
                 {"......", "......", "......", "......", "......"}},
        LineCase{"longest_diagonal_from_far_away", INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN,
                 {"#.....", ".#....", "..#...", "...#..", "....#."}}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// Only (3,2) lies inside the 4x3 image. (4,0) and (0,3) are one past the right and bottom edges,
// and the extreme pair must not land anywhere in the image.
TEST(DrawPixels, PutPixelSetsOnePixelAndIgnoresPixelsOffTheImage) {
  ImageCanvas canvas(4, 3);
  PutPixel(3, 2, kInk);
  PutPixel(-1, 0, kInk);
  PutPixel(4, 0, kInk);
  PutPixel(0, 3, kInk);
  PutPixel(INT32_MIN, INT32_MAX, kInk);
  EXPECT_EQ(canvas.Mask(), (Picture{"....", "....", "...#"}));
  EXPECT_EQ(canvas.at(3, 2), kInk);
}

TEST(DrawPixels, ColoursKeepNoBitsAboveBlue) {
  ImageCanvas canvas(2, 1);
  // The high byte 0xFF is dropped, leaving 0x00123456.
  PutPixel(0, 0, 0xFF123456);
  FillBox(1, 0, 1, 1, MakeColor(300, 0, 0));  // red 300 carries into green
  EXPECT_EQ(canvas.at(0, 0), 0x00123456u);
  // Red 300 is 0x12C. Its low byte 0x2C stays in red and the 1 lands in green, giving 0x0000012C.
  EXPECT_EQ(canvas.at(1, 0), 0x0000012Cu);
}

// Inverting shapes flip each of their pixels exactly once, so drawing the
// same shape twice gives the picture back.
TEST(DrawModes, InvertFlipsEachPixelOnce) {
  // Inverting turns this background into kBackground ^ 0x00FFFFFF whatever the ink colour, so the
  // two colours tell flipped pixels from unflipped.
  constexpr uint32_t kBackground = 0x00102030;
  // Both the filled and the outline inverting modes are checked.
  for (int32_t mode : {DRAW_INVERT, DRAW_INVERT | DRAW_OUTLINE}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    ImageCanvas canvas(16, 16, kBackground);
    SetDrawMode(mode);
    DrawDisc(8, 8, 6, kInk);
    EXPECT_GT(canvas.Count(kBackground ^ 0x00FFFFFF), 0);
    // 16 x 16 = 256: every pixel is the background or its inverse, so no ink was written.
    EXPECT_EQ(canvas.Count(kBackground) + canvas.Count(kBackground ^ 0x00FFFFFF), 256);
    // This second disc restores the picture. Each box, line and radius-1 block is then drawn twice
    // in a row, so a pixel flipped an odd number of times would stay inverted.
    DrawDisc(8, 8, 6, kInk);
    FillBox(1, 2, 9, 5, kInk);
    FillBox(1, 2, 9, 5, kInk);
    DrawLineRel(0, 15, 16, -15, kInk);
    DrawLineRel(0, 15, 16, -15, kInk);
    DrawDisc(3, 3, 1, kInk);
    DrawDisc(3, 3, 1, kInk);
    // After all the pairs, all 256 pixels must be the background again.
    EXPECT_EQ(canvas.Count(kBackground), 256);
  }
}

TEST(DrawModes, BeginDrawStartsFilledAgain) {
  const Handle image = MakeImage(kAuto, 6, 6);
  ASSERT_NE(BeginDraw(ImageTarget(image)), 0);
  SetDrawMode(DRAW_OUTLINE);
  // A second BeginDraw while one is open still succeeds and sets the mode back to filled. So
  // FillBox paints all 36 pixels, not just the border.
  ASSERT_NE(BeginDraw(ImageTarget(image)), 0);
  FillBox(0, 0, 6, 6, kInk);
  EndDraw();
  EXPECT_EQ(ImageSurface(image)->pixels, std::vector<uint32_t>(36, kInk));
  ReleaseImage(image);
}

// These calls come before any BeginDraw and must leave the image untouched.
TEST(DrawTargets, NothingIsDrawnWithoutAnOpenDrawing) {
  const Handle image = MakeImage(kAuto, 4, 4);
  ASSERT_NE(image, 0);
  PutPixel(1, 1, kInk);
  FillBox(0, 0, 4, 4, kInk);
  DrawLineRel(0, 0, 4, 4, kInk);
  DrawDisc(2, 2, 2, kInk);
  ASSERT_NE(BeginDraw(ImageTarget(image)), 0);
  EndDraw();
  // After EndDraw, drawing is closed again.
  FillBox(0, 0, 4, 4, kInk);
  // All 16 pixels keep the 0 the new image started with.
  EXPECT_EQ(ImageSurface(image)->pixels, std::vector<uint32_t>(16, 0));
  ReleaseImage(image);
}

TEST(DrawTargets, BeginDrawRefusesTargetsThatDoNotExist) {
  // Handles 0 and 12345 name no image, and the raw targets {0, 0} and {7, 1} are refused as well.
  EXPECT_EQ(BeginDraw(ImageTarget(0)), 0);
  EXPECT_EQ(BeginDraw(ImageTarget(12345)), 0);
  EXPECT_EQ(BeginDraw(SpriteTarget(0)), 0);
  EXPECT_EQ(BeginDraw(DrawTarget{0, 0}), 0);
  EXPECT_EQ(BeginDraw(DrawTarget{7, 1}), 0);
  const Handle image = MakeImage(kAuto, 2, 2);
  // A DrawTarget built from 3 and the image gets the same answer as ImageTarget(image).
  EXPECT_EQ(BeginDraw(DrawTarget{3, image}), BeginDraw(ImageTarget(image)));
  EXPECT_NE(BeginDraw(ImageTarget(image)), 0);
  EndDraw();
  ReleaseImage(image);
}

// A target released while drawing is open is no longer drawn on.
TEST(DrawTargets, ReleasedTargetIsNotDrawnOn) {
  const Handle image = MakeImage(kAuto, 4, 4);
  ASSERT_NE(BeginDraw(ImageTarget(image)), 0);
  // The image is released while its drawing is still open. The fill and disc that follow must not
  // write to it.
  ReleaseImage(image);
  FillBox(0, 0, 4, 4, kInk);
  DrawDisc(2, 2, 3, kInk);
  // The released handle has no surface left.
  EXPECT_EQ(ImageSurface(image), nullptr);
  EndDraw();
}

}  // namespace
