// ModulePosition reports where the song stood at the end of the block being
// played (order, pattern, row, speed, BPM, frames since the start or the
// last jump); JumpModule, asked from the controlling thread while the song
// plays, is carried out by the streaming thread just before its next fill,
// exactly as JumpToOrder between two offline fills; and a jump leaves
// nothing of the row it cuts off pending.
#include <gtest/gtest.h>

#include <vector>

#include "player/playback_rules.h"
#include "player/sequencer.h"
#include "tests/player_thread/thread_fixture.h"

namespace {

using JumpPositionTest = PlayerTest;

// Three orders on three patterns of 8 rows (rows of 1920 frames), each
// pattern transposed, so that every order sounds different. Pattern 1 sets
// speed 3 and BPM 150 on its row 2.
std::vector<uint8_t> ThreePatternSong() {
  XmModule m = MelodyModule(8, 2, 1, "three");
  const XmPattern first = m.patterns[0];
  for (int p = 1; p < 3; ++p) {
    XmPattern pattern = first;
    for (auto& row : pattern.grid) {
      for (XmCell& cell : row) {
        if (cell.note != 0) cell.note = static_cast<uint8_t>(cell.note + 5 * p);
      }
    }
    m.patterns.push_back(pattern);
  }
  m.patterns[1].grid[2][1].effect = 0x0F;
  m.patterns[1].grid[2][1].param = 3;
  m.patterns[1].grid[3][1].effect = 0x0F;
  m.patterns[1].grid[3][1].param = 150;
  m.orders = {0, 1, 2};
  return WriteXm(m);
}

struct OfflineBlock {
  std::vector<int16_t> pcm;
  ModulePositionInfo position;
};

// The song's blocks as the fill makes them offline, with a jump to `order`
// just before fill `jump_at` (no jump when negative).
std::vector<OfflineBlock> RenderWithJump(const std::vector<uint8_t>& song, int blocks,
                                         int jump_at, int order) {
  std::vector<OfflineBlock> out;
  TestPlayer p = PlayBytes(song);
  if (!p) return out;
  for (int i = 0; i < blocks; ++i) {
    if (i == jump_at) JumpToOrder(*p, order);
    const uint32_t w = p->write_block;
    FillBlock(*p);
    const Song& s = p->song;
    ModulePositionInfo where{};
    where.order = static_cast<uint32_t>(s.order);
    where.pattern = s.order_table[s.order];
    where.row = static_cast<uint32_t>(s.row);
    where.speed = static_cast<uint32_t>(s.speed);
    where.bpm = static_cast<uint32_t>(120000 / s.frames_per_tick);
    where.start_order = static_cast<uint32_t>(p->origin_order);
    where.frames = p->origin_frames;
    const int16_t* block = p->ring + 2 * kBlockFrames * w;
    out.push_back({std::vector<int16_t>(block, block + 2 * kBlockFrames), where});
  }
  return out;
}

void ExpectPosition(const ModulePositionInfo& got, const ModulePositionInfo& want, int block) {
  EXPECT_EQ(got.order, want.order) << block;
  EXPECT_EQ(got.pattern, want.pattern) << block;
  EXPECT_EQ(got.row, want.row) << block;
  EXPECT_EQ(got.speed, want.speed) << block;
  EXPECT_EQ(got.bpm, want.bpm) << block;
  EXPECT_EQ(got.start_order, want.start_order) << block;
  EXPECT_EQ(got.frames, want.frames) << block;
}

TEST_F(JumpPositionTest, ThePositionIsThatOfTheBlockBeingPlayed) {
  const std::vector<uint8_t> song = ThreePatternSong();
  const std::vector<OfflineBlock> ref = RenderWithJump(song, 40, -1, 0);
  ASSERT_EQ(ref.size(), 40u);
  EXPECT_EQ(ref[25].position.speed, 3u) << "the song changes tempo in order 1";
  EXPECT_EQ(ref[25].position.bpm, 150u);
  ASSERT_NE(Start(song), 0);
  for (int played = 0; played < 40; ++played) {
    ASSERT_TRUE(PlayTo(played));
    EXPECT_EQ(Heard(), ref[played].pcm) << played;
    ExpectPosition(ModulePosition(), ref[played].position, played);
  }
  StopModule();
  const ModulePositionInfo idle = ModulePosition();
  EXPECT_EQ(idle.order | idle.row | idle.speed | idle.bpm | idle.frames, 0u);
}

struct JumpCase {
  uint32_t asked;     // the order JumpModule is given
  uint32_t expected;  // where the song goes
};

TEST_F(JumpPositionTest, AJumpIsCarriedOutBeforeTheNextFillAndHeardARingLater) {
  const std::vector<uint8_t> song = ThreePatternSong();
  constexpr int kAskedAt = 3;                     // while block 3 plays
  constexpr int kJumpFill = kRingBlocks + kAskedAt;  // the refill of block 3
  const JumpCase cases[] = {{2, 2}, {0, 0}, {200, 2}};
  for (const JumpCase& c : cases) {
    const std::vector<OfflineBlock> ref = RenderWithJump(song, 30, kJumpFill, c.expected);
    ASSERT_EQ(ref.size(), 30u);
    ASSERT_NE(Start(song), 0);
    for (int played = 0; played <= kAskedAt; ++played) ASSERT_TRUE(PlayTo(played));
    JumpModule(1);
    JumpModule(c.asked);  // the later request replaces the first
    for (int played = kAskedAt + 1; played < 30; ++played) {
      ASSERT_TRUE(PlayTo(played)) << c.asked;
      EXPECT_EQ(Heard(), ref[played].pcm) << c.asked << " block " << played;
      ExpectPosition(ModulePosition(), ref[played].position, played);
    }
    EXPECT_EQ(ModulePosition().start_order, c.expected);
    StopModule();
  }
  JumpModule(1);  // nothing plays: nothing to do
  ASSERT_NE(Start(song), 0);
  ASSERT_TRUE(PlayTo(kRingBlocks + 1));
  EXPECT_EQ(ModulePosition().start_order, 0u) << "a request while idle is not kept";
}

// What the row cut off by a jump had asked for at its end (here a B02 and a
// pattern delay, under the ft2 rules, which settle both at the row's end)
// goes with it: the target order plays on from row 0, row by row.
TEST(JumpToOrder, TheCutRowsJumpAndDelayGoWithIt) {
  XmModule m = MelodyModule(8, 2, 1, "cut");
  m.patterns.push_back(m.patterns[0]);  // pattern 1: the same notes, no effects
  m.patterns[0].grid[0][1].effect = 0x0E;  // EE2 and B02 on row 0
  m.patterns[0].grid[0][1].param = 0xE2;
  m.patterns[0].grid[0][0].effect = 0x0B;
  m.patterns[0].grid[0][0].param = 2;
  m.orders = {0, 1, 1};
  for (const PlaybackRules* rules : {&kNativeRules, &kFt2Rules}) {
    TestPlayer p = PlayBytes(WriteXm(m), 0, *rules);
    ASSERT_TRUE(p);
    FillBlock(*p);  // row 0 of order 0 started: its B02 waits for the row's end
    JumpToOrder(*p, 1);
    for (int block = 0; block < 3; ++block) FillBlock(*p);  // 3072 frames: rows 0 and 1
    EXPECT_EQ(p->song.order, 1) << rules->name;
    EXPECT_EQ(p->song.row, 1) << rules->name;
    EXPECT_EQ(p->origin_order, 1);
    EXPECT_EQ(p->origin_frames, 3u * kBlockFrames);
  }
}

}  // namespace
