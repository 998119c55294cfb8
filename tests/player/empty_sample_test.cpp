// EmptySample is all zero, so a voice given it stops before making a sound.
#include <gtest/gtest.h>

#include "player/song.h"

TEST(EmptySample, IsSilentAndUnlooped) {
  EXPECT_EQ(EmptySample.length, 0);
  EXPECT_EQ(EmptySample.loop_type, 0);
  EXPECT_EQ(EmptySample.volume, 0);
  EXPECT_EQ(EmptySample.data, nullptr);
}
