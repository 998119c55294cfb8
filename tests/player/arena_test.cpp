// The arena hands out zero-filled, aligned blocks up to its cap, fails cleanly
// past it (and on overflowing sizes), and releases everything in one step.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "player/arena.h"

namespace {

struct ArenaFixture : ::testing::Test {
  Arena arena{};
  ~ArenaFixture() override { ArenaRelease(arena); }
};

TEST_F(ArenaFixture, BlocksAreZeroAlignedAndDistinct) {
  ArenaInit(arena, 1 << 20);
  // Small blocks share chunks, large ones get their own; all must be zero.
  const size_t sizes[] = {1, 0, 24, 100, 20000, 3, 70000, 16};
  uint8_t* blocks[8];
  for (int i = 0; i < 8; ++i) {
    blocks[i] = static_cast<uint8_t*>(ArenaAlloc(arena, sizes[i]));
    ASSERT_NE(blocks[i], nullptr) << i;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % 16, 0u) << i;
    for (size_t b = 0; b < sizes[i]; ++b) ASSERT_EQ(blocks[i][b], 0) << i;
    std::memset(blocks[i], 0xFF, sizes[i]);  // ASan: each block is really that big
  }
  for (int i = 0; i < 8; ++i) {
    for (int j = i + 1; j < 8; ++j) EXPECT_NE(blocks[i], blocks[j]);
  }
}

TEST_F(ArenaFixture, CapBoundsWhatIsHandedOut) {
  ArenaInit(arena, 4096);
  EXPECT_NE(ArenaAlloc(arena, 4000), nullptr);
  EXPECT_EQ(ArenaAlloc(arena, 100), nullptr);  // 4000 rounds to 4000, 100 to 112: past 4096
  EXPECT_NE(ArenaAlloc(arena, 96), nullptr);   // exactly to the cap
  EXPECT_EQ(arena.used, 4096u);
  EXPECT_EQ(ArenaAlloc(arena, 1), nullptr);
}

TEST_F(ArenaFixture, HugeAndOverflowingRequestsFail) {
  ArenaInit(arena, SIZE_MAX);
  EXPECT_EQ(ArenaAlloc(arena, SIZE_MAX), nullptr);
  EXPECT_EQ(ArenaAlloc(arena, SIZE_MAX - 3), nullptr);  // rounding up must not wrap to 0
  EXPECT_EQ(ArenaAllocArray(arena, SIZE_MAX / 2, 3), nullptr);
  EXPECT_EQ(ArenaAllocArray(arena, size_t{1} << 40, size_t{1} << 30), nullptr);
  EXPECT_NE(ArenaAllocArray(arena, 10, 5), nullptr);
}

TEST_F(ArenaFixture, ReleaseFreesAllAndKeepsTheCap) {
  ArenaInit(arena, 1 << 20);
  for (int i = 0; i < 100; ++i) ASSERT_NE(ArenaAlloc(arena, 5000), nullptr);
  ASSERT_NE(ArenaAlloc(arena, 300000), nullptr);
  ArenaRelease(arena);  // ASan's leak check proves every chunk went
  EXPECT_EQ(arena.chunks, nullptr);
  EXPECT_EQ(arena.used, 0u);
  EXPECT_EQ(arena.cap, size_t{1} << 20);
  auto* again = static_cast<uint8_t*>(ArenaAlloc(arena, 64));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again[63], 0);
  ArenaRelease(arena);
  ArenaRelease(arena);  // twice is harmless
}

}  // namespace
