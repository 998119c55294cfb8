// Each effect kind's state over its steps: positions, sizes, angles and
// where they wrap. Steps are driven by a virtual clock (one call arms, the
// next, past the due tick, steps).
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "app/demo_effects.h"
#include "tests/app/app_test_support.h"

namespace {

using EffectState = HeadlessScreen;

// The upper title's record with another text.
SineTitleParams TitleParams(const char* text) {
  SineTitleParams p = UpperTitleParams();
  p.text = text;
  return p;
}

TEST(SineTitleSide, IsTheTextPlusOneSpaceInCellsRoundedTo16PlusOne16) {
  EXPECT_EQ(SineTitleSide(40, 16), 688);  // 40 x 17 / 16 = 42.5
  EXPECT_EQ(SineTitleSide(40, 8), 368);   // 40 x 9 / 16 = 22.5
  EXPECT_EQ(SineTitleSide(40, 0), 48);    // the space alone: 2.5
  EXPECT_EQ(SineTitleSide(16, 15), 272);  // exactly 16 cells
}

TEST_F(EffectState, SineTitleMovesFiveAStepAndWrapsPast650ToMinusSide) {
  VirtualClock clock;
  struct Instance {
    const char* text;
    int32_t side;
  };
  for (const Instance& instance : {Instance{"Xantorel-Quibbly", 688}, Instance{"- 2007 -", 368}}) {
    EffectObject* title = NewSineTitle();
    ASSERT_EQ(SetupEffect(title, TitleParams(instance.text)), 1);
    const SineTitle* t = EffectAs<SineTitle>(title);
    EXPECT_EQ(t->side, instance.side);
    EXPECT_EQ(t->font_strip, 0) << "the strip is released at the end of Setup";
    EXPECT_NE(t->text_sprite, 0);
    EXPECT_NE(t->quad, 0);

    // (steps taken so far, scroll position)
    const int table[][2] = {{1, 5},   {2, 10},  {130, 650}, {131, -instance.side},
                            {132, -instance.side + 5}};
    int taken = 0;
    for (const auto& row : table) {
      RunSteps(title, clock, 10, row[0] - taken);
      taken = row[0];
      EXPECT_EQ(t->scroll, row[1]) << instance.text << " after " << taken << " steps";
    }
    RunSteps(title, clock, 10, 5, /*running=*/0);
    EXPECT_EQ(t->scroll, -instance.side + 5) << "paused: no step";
    DestroyEffect(title);
  }
}

TEST_F(EffectState, SineTitleSetupFailsCleanlyOnABadStrip) {
  SineTitleParams p = TitleParams("AB");
  const unsigned char not_png[] = "not a png";
  p.font_strip = not_png;
  p.font_strip_size = sizeof not_png;
  EffectObject* title = NewSineTitle();
  EXPECT_EQ(SetupEffect(title, p), 0);
  const SineTitle* t = EffectAs<SineTitle>(title);
  EXPECT_EQ(t->text_sprite, 0);
  EXPECT_EQ(t->quad, 0);
  EXPECT_EQ(t->screen_width, 0) << "placement is not stored on failure";
  UpdateEffect(title, 1);  // harmless
  DestroyEffect(title);
}

TEST_F(EffectState, GradientBarsRiseOneRowAStepAndWrapBelowYMinusHeight) {
  VirtualClock clock;
  EffectObject* bars = NewGradientBars();
  ASSERT_EQ(SetupEffect(bars, UpperBarsParams()), 1);
  const GradientBars* b = EffectAs<GradientBars>(bars);
  EXPECT_EQ(b->lower_cover_y, 75);
  EXPECT_EQ(b->upper_cover_y, 45);

  // (steps taken so far, bar A y, bar B y)
  const int table[][3] = {
      {0, 60, 75},   // A fills the band, B waits under the lower cover
      {1, 59, 74},
      {15, 45, 60},  // B fills the band
      {16, 75, 59},  // A: 44 is below 45, so it re-enters at 75
      {30, 61, 45},
      {31, 60, 75},  // a full cycle is 31 steps
  };
  int taken = 0;
  for (const auto& row : table) {
    RunSteps(bars, clock, 10, row[0] - taken);
    taken = row[0];
    EXPECT_EQ(b->bar_a_y, row[1]) << "after " << taken << " steps";
    EXPECT_EQ(b->bar_b_y, row[2]) << "after " << taken << " steps";
  }
  DestroyEffect(bars);
}

TEST_F(EffectState, GlowBallsMoveGrowSnapBackAndWrapPastTheRange) {
  VirtualClock clock;
  EffectObject* field = NewGlowField();
  ASSERT_EQ(SetupEffect(field, BallFieldParams()), 1);
  GlowField* f = EffectAs<GlowField>(field);
  ASSERT_EQ(f->ball_count, 400);
  ASSERT_NE(f->balls, nullptr);
  EXPECT_NE(f->quad, 0);
  std::set<int32_t> xs;
  for (int i = 0; i < f->ball_count; ++i) {
    const GlowBall& ball = f->balls[i];
    EXPECT_TRUE(ball.x >= 0 && ball.x <= 640) << ball.x;
    EXPECT_TRUE(ball.y >= 0 && ball.y <= 310) << ball.y;
    EXPECT_TRUE(ball.size >= 25 && ball.size <= 75) << ball.size;
    EXPECT_TRUE(ball.speed >= 1 && ball.speed <= 5) << ball.speed;
    xs.insert(ball.x);
  }
  EXPECT_GT(xs.size(), 100u) << "the balls are spread at random";

  // Three balls with known starts: (x, size, speed).
  f->ball_count = 3;
  f->balls[0] = GlowBall{638, 10, 74, 3};
  f->balls[1] = GlowBall{637, 20, 75, 3};
  f->balls[2] = GlowBall{0, 30, 25, 5};
  // After each step: x and size of the three balls.
  const int table[][6] = {
      {0, 75, 640, 25, 5, 26},  // 641 > 640 wraps to 0; 640 stays; 76 snaps to 25
      {3, 25, 0, 26, 10, 27},
      {6, 26, 3, 27, 15, 28},
  };
  for (const auto& row : table) {
    RunSteps(field, clock, 10, 1);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(f->balls[i].x, row[2 * i]) << "ball " << i;
      EXPECT_EQ(f->balls[i].size, row[2 * i + 1]) << "ball " << i;
    }
  }
  RunSteps(field, clock, 10, 3, /*running=*/0);
  EXPECT_EQ(f->balls[2].x, 15) << "paused: frozen";
  EXPECT_EQ(f->balls[1].y, 20) << "y never changes";
  DestroyEffect(field);
}

TEST(TextScrollerState, OffsetRunsDownToMinusWidthAndWrapsForEvenAndOddWidths) {
  VirtualClock clock;
  struct Case {
    int32_t width;
    std::vector<int32_t> offsets;  // after steps 1, 2, ...
  };
  const Case cases[] = {
      {6, {-2, -4, -6, 0, -2}},  // even: -W is reached, then 0
      {5, {-2, -4, 0, -2}},      // odd: the last offset is -(W - 1)
      {0, {0, 0}},               // nothing measured: -2 < 0 snaps back at once
  };
  for (const Case& c : cases) {
    EffectObject* scroller = NewTextScroller();  // no Setup: no sprite, nothing drawn
    TextScroller* s = EffectAs<TextScroller>(scroller);
    s->text_width = c.width;
    s->step.interval = 5;
    for (size_t i = 0; i < c.offsets.size(); ++i) {
      RunSteps(scroller, clock, 5, 1);
      EXPECT_EQ(s->scroll, c.offsets[i]) << "width " << c.width << " step " << i + 1;
    }
    DestroyEffect(scroller);
  }
}

TEST_F(EffectState, PulseRotorGrowsTo256ShrinksTo15AndCyclesItsPhases) {
  VirtualClock clock;
  EffectObject* rotor = NewPulseRotor();
  ASSERT_EQ(SetupEffect(rotor, CentreRotorParams()), 1);
  const PulseRotor* r = EffectAs<PulseRotor>(rotor);
  EXPECT_NE(r->quad1, 0);
  EXPECT_NE(r->quad2, 0);
  EXPECT_NE(r->quad3, 0);

  struct Row {
    int steps;  // taken so far
    int32_t size, shrinking, phase, angle1, angle2;
  };
  const Row table[] = {
      {0, 16, 0, 0, 0, 225},
      {1, 17, 0, 0, 5, 235},
      {13, 29, 0, 0, 65, 355},
      {14, 30, 0, 0, 70, 0},     // 365 > 360: angle 2 skips 360 on its first turn
      {50, 66, 0, 0, 250, 360},  // 360 lasts one step
      {51, 67, 0, 0, 255, 0},
      {72, 88, 0, 0, 360, 210},
      {73, 89, 0, 0, 0, 220},
      {239, 255, 0, 0, 100, 30},
      {240, 256, 1, 0, 105, 40},  // the step to 256 starts the shrinking
      {241, 255, 1, 0, 110, 50},
      {480, 16, 1, 0, 210, 220},
      {481, 15, 0, 1, 215, 230},  // the step to 15 ends the pulse
      {482, 16, 0, 1, 220, 240},
      {963, 15, 0, 2, 70, 240},
      {1445, 15, 0, 3, 290, 250},
      {1926, 16, 1, 3, 140, 250},
      {1927, 15, 0, 0, 145, 260},  // phase 4 draws no second square and becomes 0
  };
  int taken = 0;
  for (const Row& row : table) {
    RunSteps(rotor, clock, 10, row.steps - taken);
    taken = row.steps;
    EXPECT_EQ(r->size, row.size) << "after " << taken << " steps";
    EXPECT_EQ(r->shrinking, row.shrinking) << "after " << taken << " steps";
    EXPECT_EQ(r->phase, row.phase) << "after " << taken << " steps";
    EXPECT_EQ(r->angle1, row.angle1) << "after " << taken << " steps";
    EXPECT_EQ(r->angle2, row.angle2) << "after " << taken << " steps";
  }
  DestroyEffect(rotor);
}

TEST(VuRotorState, TurnsOneDegreePerUpdateThrough360To0) {
  EffectObject* meter = NewVuRotor();  // no Setup needed: the angle is all that moves
  const VuRotor* m = EffectAs<VuRotor>(meter);
  // (Update calls so far, angle); the meter value does not matter.
  const int table[][2] = {{1, 1}, {2, 2}, {359, 359}, {360, 360}, {361, 0}, {362, 1}, {722, 0}};
  int calls = 0;
  for (const auto& row : table) {
    for (; calls < row[0]; ++calls) UpdateEffect(meter, calls % 3 == 0 ? 0 : 655);
    EXPECT_EQ(m->angle, row[1]) << "after " << calls << " calls";
  }
  DestroyEffect(meter);
}

}  // namespace
