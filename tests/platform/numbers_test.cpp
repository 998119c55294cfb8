// Colours, random integers and zero-filled memory.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "platform/numbers.h"
#include "platform/random_seed.h"

namespace {

// Red sits in the low byte, then green, then blue: 4 + 2 * 256 + 195 * 65536 = 12780036. Red 300
// is not cut to 8 bits, so its ninth bit lands in green, and the top byte never counts toward
// blue.
TEST(Colours, ChannelsAndMakeColor) {
  EXPECT_EQ(MakeColor(4, 2, 195), 0x00C30204u);
  EXPECT_EQ(MakeColor(4, 2, 195), 12780036u);
  EXPECT_EQ(MakeColor(300, 0, 0), 300u);  // no masking: red 300 carries into green
  EXPECT_EQ(RedOf(0x00C30204), 4);
  EXPECT_EQ(GreenOf(0x00C30204), 2);
  EXPECT_EQ(BlueOf(0x00C30204), 195);
  EXPECT_EQ(BlueOf(0xFF000000), 0);
}

// Reseeds before drawing, so the sequence returned depends only on the seed, max and count.
std::vector<int32_t> Draws(uint64_t seed, int32_t max, int count) {
  SeedRandom(seed);
  std::vector<int32_t> values;
  for (int i = 0; i < count; ++i) values.push_back(RandomUpTo(max));
  return values;
}

// Both ends are inclusive, up to INT32_MAX; a negative max must give 0 on every draw.
TEST(RandomUpTo, StaysWithinZeroAndMax) {
  for (int32_t max : {0, 1, 4, 50, 640, INT32_MAX}) {
    for (int32_t v : Draws(7, max, 2000)) {
      ASSERT_GE(v, 0);
      ASSERT_LE(v, max);
    }
  }
  for (int32_t v : Draws(7, -5, 10)) EXPECT_EQ(v, 0);
}

TEST(RandomUpTo, ReachesBothEndsEvenly) {
  // 0..4 drawn 50000 times: each value about 10000 times; 9400..10600 is
  // more than six standard deviations wide.
  std::vector<int> counts(5, 0);
  // Each value lies in 0..4 here, so it indexes counts directly; one standard deviation is
  // sqrt(50000 * 0.2 * 0.8), about 89.
  for (int32_t v : Draws(12345, 4, 50000)) ++counts[static_cast<size_t>(v)];
  for (int c : counts) {
    EXPECT_GT(c, 9400);
    EXPECT_LT(c, 10600);
  }
}

TEST(RandomUpTo, SameSeedSameSequence) {
  EXPECT_EQ(Draws(99, 1000, 50), Draws(99, 1000, 50));
  EXPECT_NE(Draws(99, 1000, 50), Draws(100, 1000, 50));
}

TEST(Memory, AllocationIsZeroFilled) {
  auto* block = static_cast<unsigned char*>(AllocateMemory(4096));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(block[i], 0);
  // Every byte is written before release; zero, negative and INT64_MIN sizes must all give
  // nullptr.
  std::memset(block, 0xAB, 4096);
  ReleaseMemory(block);
  EXPECT_EQ(AllocateMemory(0), nullptr);
  EXPECT_EQ(AllocateMemory(-1), nullptr);
  EXPECT_EQ(AllocateMemory(INT64_MIN), nullptr);
  ReleaseMemory(nullptr);
}

}  // namespace
