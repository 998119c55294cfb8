// The clocks are the system's monotonic ones until a test installs its own,
// which then answers every time query and sleep; null restores the system's.
#include <gtest/gtest.h>

#include <ctime>

#include "platform/clock.h"

namespace {

struct FakeClock {
  int32_t ticks = 1000;
  int64_t counter = 5;
  int32_t slept = 0;
};

PlatformClock Replacement(FakeClock& fake) {
  return {[](void* c) { return static_cast<FakeClock*>(c)->ticks; },
          [](void* c) { return static_cast<FakeClock*>(c)->counter; },
          [](void*) { return int64_t{1000}; },
          [](void* c, int32_t ms) {
            auto* clock = static_cast<FakeClock*>(c);
            clock->slept += ms;
            clock->ticks += ms;
            clock->counter += ms;
          },
          &fake};
}

TEST(Clock, AnInstalledClockAnswersEverything) {
  FakeClock fake;
  const PlatformClock clock = Replacement(fake);
  SetPlatformClock(&clock);
  EXPECT_EQ(TickMillis(), 1000);
  EXPECT_EQ(HighResCounter(), 5);
  EXPECT_EQ(HighResFrequency(), 1000);
  SleepMillis(250);  // returns at once: only the fake's time moves
  EXPECT_EQ(fake.slept, 250);
  EXPECT_EQ(TickMillis(), 1250);
  SleepMillis(0);
  SleepMillis(-5);
  EXPECT_EQ(fake.slept, 250);
  SetPlatformClock(nullptr);
  EXPECT_EQ(HighResFrequency(), 1000000000);
  EXPECT_EQ(fake.slept, 250);
}

TEST(Clock, SystemClocksAdvanceAndSleepAtLeastAsLongAsAsked) {
  SetPlatformClock(nullptr);
  const int64_t counter_before = HighResCounter();
  const int32_t ticks_before = TickMillis();
  timespec wall_before{};
  clock_gettime(CLOCK_MONOTONIC, &wall_before);
  SleepMillis(30);
  timespec wall_after{};
  clock_gettime(CLOCK_MONOTONIC, &wall_after);
  const int64_t slept_ns = (wall_after.tv_sec - wall_before.tv_sec) * 1000000000LL +
                           (wall_after.tv_nsec - wall_before.tv_nsec);
  EXPECT_GE(slept_ns, 30000000);
  // The tick counter wraps in 32 bits; its difference is what counts.
  const int32_t ticks = static_cast<int32_t>(static_cast<uint32_t>(TickMillis()) -
                                             static_cast<uint32_t>(ticks_before));
  EXPECT_GE(ticks, 29);  // both readings are truncated to whole milliseconds
  EXPECT_GE(HighResCounter() - counter_before, 30 * HighResFrequency() / 1000);
}

}  // namespace
