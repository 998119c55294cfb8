// Each effect kind drawn alone on a headless back buffer, checked by its
// pixels: where it draws, in which colours, and what it leaves alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "app/demo_effects.h"
#include "tests/app/app_test_support.h"

namespace {

constexpr uint32_t kClear = 0x00010203;  // a colour no effect draws, to see what is untouched

class EffectPixels : public HeadlessScreen {
 protected:
  // Clears, runs `draw` inside a quad pass set up as the main loop sets it.
  template <typename Draw>
  void Frame(Draw draw, uint32_t clear = kClear) {
    ClearBackBuffer(clear);
    BeginQuadPass();
    SetQuadFiltering(1);
    SetQuadBlend(BLEND_SRC_ALPHA, BLEND_ONE);
    draw();
    EndQuadPass();
  }

  std::vector<uint32_t> Snapshot() {
    const uint32_t* p = BackBufferPixels();
    return std::vector<uint32_t>(p, p + 640 * 480);
  }

  // Bounding box of the pixels that differ from `clear`; false if none.
  bool Changed(uint32_t clear, int box[4]) {
    box[0] = 640, box[1] = 480, box[2] = -1, box[3] = -1;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (PixelAt(x, y) == clear) continue;
        box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
        box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
      }
    }
    return box[2] >= 0;
  }
};

TEST_F(EffectPixels, MaskBarsBlackOutTheirRowsAndNothingElse) {
  const MaskBarParams upper = UpperBandParams();
  const MaskBarParams lower = LowerBandParams();
  MaskBarParams past_edge{};  // cut at the right and bottom edges
  past_edge.x = 600;
  past_edge.y = 300;
  past_edge.width = 100;
  past_edge.height = 500;
  EffectObject* bands[3] = {NewMaskBar(), NewMaskBar(), NewMaskBar()};
  ASSERT_EQ(SetupEffect(bands[0], upper), 1);
  ASSERT_EQ(SetupEffect(bands[1], lower), 1);
  ASSERT_EQ(SetupEffect(bands[2], past_edge), 1);
  Frame([&] {
    for (EffectObject* band : bands) UpdateEffect(band, 0);
  });
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; x += 7) {
      const bool masked = y < 60 || y >= 425 || (x >= 600 && y >= 300);
      ASSERT_EQ(PixelAt(x, y), masked ? 0u : kClear) << x << ", " << y;
    }
  }
  for (EffectObject* band : bands) DestroyEffect(band);
}

TEST_F(EffectPixels, GradientBarsShowTheirProfilesInTheBandWithCoversAround) {
  VirtualClock clock;
  EffectObject* bars = NewGradientBars();
  ASSERT_EQ(SetupEffect(bars, UpperBarsParams()), 1);

  auto row_colour = [](int y) {
    const uint32_t first = PixelAt(0, y);
    for (int x = 1; x < 640; ++x) EXPECT_EQ(PixelAt(x, y), first) << "row " << y << " is uniform";
    return first;
  };

  // Bar A (blue) fills the band: dark at its edges, brightest in the middle.
  Frame([&] { UpdateEffect(bars, 0); });
  for (int y : {44, 90}) EXPECT_EQ(PixelAt(5, y), kClear) << "untouched row " << y;
  for (int y = 45; y < 60; ++y) EXPECT_EQ(row_colour(y), 0x330000u) << "upper cover";
  for (int y = 75; y < 90; ++y) EXPECT_EQ(row_colour(y), 0x330000u) << "lower cover";
  int previous = -1;
  for (int y = 60; y < 75; ++y) {
    const uint32_t c = row_colour(y);
    EXPECT_EQ(RedOfPixel(c), 0);
    EXPECT_EQ(GreenOfPixel(c), 0);
    const int blue = BlueOfPixel(c);
    if (y <= 67) {
      EXPECT_GT(blue, previous) << "rising to the middle, row " << y;
    } else {
      EXPECT_LT(blue, previous) << "falling from the middle, row " << y;
    }
    previous = blue;
  }
  EXPECT_LT(BlueOfPixel(PixelAt(0, 60)), 40);
  EXPECT_GT(BlueOfPixel(PixelAt(0, 67)), 200);

  // 15 steps later bar B (red-violet) fills it: red leads, blue, then green.
  RunSteps(bars, clock, 10, 15);
  Frame([&] { UpdateEffect(bars, 0); });
  const uint32_t middle = row_colour(67);
  EXPECT_GT(RedOfPixel(middle), BlueOfPixel(middle));
  EXPECT_GT(BlueOfPixel(middle), GreenOfPixel(middle));
  EXPECT_GT(GreenOfPixel(middle), 0);

  // One step on, bar A has wrapped under the lower cover and bar B stands at
  // 59: row 74 is covered by neither and shows the cleared background.
  RunSteps(bars, clock, 10, 1);
  Frame([&] { UpdateEffect(bars, 0); }, 0x330000);
  EXPECT_EQ(row_colour(74), 0x330000u);
  EXPECT_NE(row_colour(73), 0x330000u);
  DestroyEffect(bars);
}

TEST_F(EffectPixels, AGlowBallIsASoftBlueDiscCentredOnItsPlace) {
  GlowFieldParams p = BallFieldParams();
  p.ball_count = 1;
  p.y_origin = 0;  // the ball's place is its screen place
  EffectObject* field = NewGlowField();
  ASSERT_EQ(SetupEffect(field, p), 1);
  GlowField* f = EffectAs<GlowField>(field);
  f->balls[0] = GlowBall{200, 150, 75, 1};
  Frame([&] { UpdateEffect(field, 0); }, 0);
  int box[4];
  ASSERT_TRUE(Changed(0, box));
  // Drawn at (200 - 37, 150 - 37), 75 pixels square.
  EXPECT_GE(box[0], 163);
  EXPECT_GE(box[1], 113);
  EXPECT_LE(box[2], 163 + 75);
  EXPECT_LE(box[3], 113 + 75);
  EXPECT_GT(box[2] - box[0], 50) << "the disc is most of the square";
  const uint32_t centre = PixelAt(200, 150);
  EXPECT_GT(BlueOfPixel(centre), GreenOfPixel(centre));
  EXPECT_GT(GreenOfPixel(centre), RedOfPixel(centre));
  // Alpha 100 of blue 224 at the centre, fading outward.
  EXPECT_NEAR(BlueOfPixel(centre), 224 * 100 / 255, 12);
  EXPECT_LT(BlueOfPixel(PixelAt(200 + 25, 150)), BlueOfPixel(centre) / 2);
  DestroyEffect(field);
}

TEST_F(EffectPixels, TheTitleLineStandsOnItsSinePointAtAKnownScroll) {
  EffectObject* title = NewSineTitle();
  ASSERT_EQ(SetupEffect(title, UpperTitleParams()), 1);
  SineTitle* t = EffectAs<SineTitle>(title);

  struct Case {
    int32_t scroll;
    int top;  // round(sin(scroll x 0.02) x 100 + 200)
  };
  for (const Case c : {Case{100, 291}, Case{0, 200}, Case{240, 100}, Case{-60, 107}}) {
    t->scroll = c.scroll;
    Frame([&] { UpdateEffect(title, 0); }, 0);
    int box[4];
    ASSERT_TRUE(Changed(0, box)) << c.scroll;
    const int left = c.scroll - 100 + 40;  // the first glyph is one cell in
    EXPECT_GE(box[1], c.top) << c.scroll;
    EXPECT_LE(box[1], c.top + 2) << "capitals start on cell row 1";
    EXPECT_LE(box[3], c.top + 20) << c.scroll;
    EXPECT_GE(box[0], std::max(left, 0)) << c.scroll;
    EXPECT_LE(box[0], std::max(left, 0) + 14) << c.scroll;
    // The glyphs' light blue-violet at alpha 200, added onto black.
    const uint32_t* pixels = BackBufferPixels();
    int brightest = 0;
    for (int i = 0; i < 640 * 480; ++i) brightest = std::max(brightest, BlueOfPixel(pixels[i]));
    EXPECT_NEAR(brightest, 255 * 200 / 255, 3);
  }
  DestroyEffect(title);
}

TEST_F(EffectPixels, TitleCharactersWithoutACellLeaveTheirCellBlack) {
  SineTitleParams p = UpperTitleParams();
  p.text = "\x01\xC8" "A";  // below the strip, past its end, then a glyph
  p.x_offset = 0;
  EffectObject* title = NewSineTitle();
  ASSERT_EQ(SetupEffect(title, p), 1);
  EXPECT_EQ(EffectAs<SineTitle>(title)->side, 176);  // 40 x 4 / 16 = 10, x 16, + 16
  Frame([&] { UpdateEffect(title, 0); }, 0);
  int box[4];
  ASSERT_TRUE(Changed(0, box));
  EXPECT_GE(box[0], 120) << "cells 1 and 2 stay black";
  EXPECT_LT(box[2], 160) << "only the A is drawn";
  DestroyEffect(title);
}

TEST_F(EffectPixels, ScrollerTextIsKeyedMovesLeftAndJoinsItsSecondCopy) {
  VirtualClock clock;
  EffectObject* scroller = NewTextScroller();
  ASSERT_EQ(SetupEffect(scroller, UpperScrollerParams()), 1);
  TextScroller* s = EffectAs<TextScroller>(scroller);
  const int width = s->text_width;
  ASSERT_GT(width, 300);

  Frame([&] { UpdateEffect(scroller, 0); }, 0x330000);
  int box[4];
  ASSERT_TRUE(Changed(0x330000, box)) << "black is keyed out, only glyphs are drawn";
  EXPECT_GE(box[1], 15);
  EXPECT_LE(box[3], 15 + 40);
  for (int y = box[1]; y <= box[3]; ++y) {
    for (int x = 0; x < 640; ++x) {
      const uint32_t c = PixelAt(x, y);
      if (c == 0x330000) continue;
      ASSERT_LE(RedOfPixel(c), 4);
      ASSERT_LE(GreenOfPixel(c), 2);
    }
  }
  const std::vector<uint32_t> at_zero = Snapshot();

  // One step moves the picture two pixels left.
  RunSteps(scroller, clock, 5, 1);
  ASSERT_EQ(s->scroll, -2);
  Frame([&] { UpdateEffect(scroller, 0); }, 0x330000);
  for (int y = 15; y < 15 + 40; ++y) {
    for (int x = 0; x < 638; ++x) ASSERT_EQ(PixelAt(x, y), at_zero[y * 640 + x + 2]) << x << ", " << y;
  }

  // Fifty pixels before the end, the second copy starts at x 50.
  s->scroll = -(width - 50);
  Frame([&] { UpdateEffect(scroller, 0); }, 0x330000);
  for (int y = 15; y < 15 + 40; ++y) {
    for (int x = 50; x < 640; ++x) ASSERT_EQ(PixelAt(x, y), at_zero[y * 640 + x - 50]) << x << ", " << y;
  }
  // At -width the second copy stands exactly where the first stood at 0.
  s->scroll = -width;
  Frame([&] { UpdateEffect(scroller, 0); }, 0x330000);
  EXPECT_EQ(Snapshot(), at_zero);
  DestroyEffect(scroller);
}

TEST_F(EffectPixels, TheCaptionIsDrawnInPlaceWhetherRunningOrNot) {
  const CaptionLineParams p = CreditsCaptionParams("Code, graphics and music: the DEMO crew in 2026");
  EffectObject* caption = NewCaptionLine();
  ASSERT_EQ(SetupEffect(caption, p), 1);
  Frame([&] { UpdateEffect(caption, 0); }, 0x330000);
  int box[4];
  ASSERT_TRUE(Changed(0x330000, box));
  EXPECT_GE(box[0], 10);
  EXPECT_LE(box[0], 14);
  EXPECT_GE(box[1], 390);
  EXPECT_LE(box[3], 390 + 16) << "8 points is about 11 pixels";
  EXPECT_GT(box[2] - box[0], 150) << "47 characters";
  const std::vector<uint32_t> first = Snapshot();
  Frame([&] { UpdateEffect(caption, 1); }, 0x330000);
  EXPECT_EQ(Snapshot(), first);
  DestroyEffect(caption);
}

TEST_F(EffectPixels, TheRotorIsCentredAndItsSecondSquareAddsLight) {
  EffectObject* rotor = NewPulseRotor();
  ASSERT_EQ(SetupEffect(rotor, CentreRotorParams()), 1);
  PulseRotor* r = EffectAs<PulseRotor>(rotor);

  Frame([&] { UpdateEffect(rotor, 0); }, 0);
  int box[4];
  ASSERT_TRUE(Changed(0, box));
  EXPECT_GE(box[0], 312);  // size 16 at angle 0: (312, 232) to (327, 247)
  EXPECT_GE(box[1], 232);
  EXPECT_LE(box[2], 328);
  EXPECT_LE(box[3], 248);

  auto light = [&] {
    int64_t sum = 0;
    const uint32_t* pixels = BackBufferPixels();
    for (int i = 0; i < 640 * 480; ++i) sum += BlueOfPixel(pixels[i]) + RedOfPixel(pixels[i]);
    return sum;
  };
  r->size = 200;
  r->angle1 = 30;
  r->angle2 = 45;
  int64_t by_phase[5];
  for (int phase = 0; phase <= 4; ++phase) {
    r->phase = phase;
    Frame([&] { UpdateEffect(rotor, 0); }, 0);
    by_phase[phase] = light();
    ASSERT_TRUE(Changed(0, box));
    // A square of 200 turned by 45 degrees reaches 142 from the centre.
    EXPECT_GE(box[0], 320 - 143);
    EXPECT_LE(box[2], 320 + 143);
  }
  EXPECT_EQ(r->phase, 0) << "phase 4 becomes 0";
  EXPECT_EQ(by_phase[4], by_phase[0]) << "phase 4 draws no second square";
  for (int phase = 1; phase <= 3; ++phase) EXPECT_GT(by_phase[phase], by_phase[0]) << phase;
  DestroyEffect(rotor);
}

TEST_F(EffectPixels, AMeterIsASquareOfItsValueCentredOnItsPoint) {
  EffectObject* meter = NewVuRotor();
  ASSERT_EQ(SetupEffect(meter, LeftMeterParams()), 1);
  VuRotor* m = EffectAs<VuRotor>(meter);

  Frame([&] { UpdateEffect(meter, 0); }, 0);
  int box[4];
  EXPECT_FALSE(Changed(0, box)) << "a value of 0 draws nothing";
  EXPECT_EQ(m->angle, 1) << "but the angle moves on";

  m->angle = 359;  // the next Update turns it to 360, the unturned square
  Frame([&] { UpdateEffect(meter, 255); }, 0);
  ASSERT_TRUE(Changed(0, box));
  EXPECT_GE(box[0], 120 - 127);
  EXPECT_GE(box[1], 240 - 127);
  EXPECT_LE(box[2], 120 - 127 + 255);
  EXPECT_LE(box[3], 240 - 127 + 255);
  EXPECT_GT(box[2] - box[0], 200) << "the rings reach out to the texture's edges";
  // The last, darkest grey dots cover the middle; blue rings lie around it.
  const uint32_t centre = PixelAt(120, 240);
  EXPECT_EQ(RedOfPixel(centre), GreenOfPixel(centre));
  EXPECT_LE(RedOfPixel(centre), 5);
  int blue_rings = 0;
  for (int x = 120 - 127; x < 120 + 127; ++x) {
    const uint32_t c = PixelAt(std::max(x, 0), 240 - 100);
    blue_rings += BlueOfPixel(c) > 2 * RedOfPixel(c) + 20;
  }
  EXPECT_GT(blue_rings, 20);
  DestroyEffect(meter);
}

}  // namespace
