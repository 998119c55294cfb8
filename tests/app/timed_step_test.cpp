// The timed step: the arming call never steps, a step needs a tick strictly
// later than the due tick, one call takes at most one step, a pause freezes
// every field, and a due tick passed during a pause fires on the first
// running call.
#include <gtest/gtest.h>

#include <climits>

#include "app/effect_object.h"
#include "tests/app/app_test_support.h"

namespace {

TEST(TimedStep, FirstCallOnlyArmsAndTheStepNeedsAStrictlyLaterTick) {
  VirtualClock clock;
  TimedStep step{0, 10, 0};
  const int32_t start = clock.Tick();

  // (ms advanced before the call, step expected, armed after, due after)
  struct Case {
    int32_t advance;
    bool stepped;
    uint8_t armed;
    int32_t due;
  };
  const Case cases[] = {
      {0, false, 1, start + 10},   // arms: due = now + interval
      {9, false, 1, start + 10},   // before the due tick
      {1, false, 1, start + 10},   // at the due tick: not strictly later
      {1, true, 0, start + 10},    // one past: steps and disarms
      {0, false, 1, start + 21},   // the next call arms again from now
      {100, true, 0, start + 21},  // however late, one step per call
      {0, false, 1, start + 121},
  };
  for (const Case& c : cases) {
    clock.Advance(c.advance);
    EXPECT_EQ(TakeTimedStep(step, 1), c.stepped) << "at tick " << clock.Tick() - start;
    EXPECT_EQ(step.armed, c.armed);
    EXPECT_EQ(step.due, c.due);
  }
}

TEST(TimedStep, PausedCallsChangeNothingAndAPassedDueTickFiresOnResume) {
  VirtualClock clock;
  TimedStep step{0, 10, 0};
  EXPECT_FALSE(TakeTimedStep(step, 1));
  const int32_t due = step.due;

  // Only the low 8 bits of the flag count: 0x100 is "paused".
  for (int32_t paused : {0, 0x100, 0x7F00}) {
    clock.Advance(50);
    EXPECT_FALSE(TakeTimedStep(step, paused));
    EXPECT_EQ(step.armed, 1);
    EXPECT_EQ(step.due, due);
  }
  EXPECT_TRUE(TakeTimedStep(step, 1)) << "the due tick passed during the pause";
  EXPECT_EQ(step.armed, 0);

  // Paused while unarmed: nothing is armed.
  clock.Advance(1000);
  EXPECT_FALSE(TakeTimedStep(step, 0));
  EXPECT_EQ(step.armed, 0);
}

TEST(TimedStep, KeepsSteppingAcrossTheTickCountersWrap) {
  // The first step is armed with its due tick at the largest signed tick
  // and checked one tick later, after the wrap: it must not stall there.
  VirtualClock clock((int64_t{INT32_MAX} - 10) * 1000);
  TimedStep step{0, 10, 0};
  int steps = 0;
  for (int call = 0; call < 40; ++call) {
    if (TakeTimedStep(step, 1)) ++steps;
    clock.Advance(11);
  }
  // Every call pair spans 11 ms > 10 ms: a step every second call.
  EXPECT_EQ(steps, 20);
}

}  // namespace
