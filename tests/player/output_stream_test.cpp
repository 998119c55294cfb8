// The block fill interleaves ticks and mixing at exact tick boundaries, keeps
// the song time per segment, converts with rounding, clamping and the output
// divisor, records one level word per block, and ends a play-once song
// once its last row has been mixed.
#include "player/output_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "player/played_rows.h"
#include "player/sequencer.h"
#include "tests/support/play_module.h"
#include "tests/support/xm_writer.h"

namespace {

XmSample Square(int length = 64) {
  XmSample s;
  s.format = XmFormat::PCM16;
  s.values.resize(length);
  for (int i = 0; i < length; ++i) s.values[i] = i < length / 2 ? 12000 : -12000;
  s.loop_type = 1;
  s.loop_length = static_cast<uint32_t>(length);
  return s;
}

TEST(FillBlock, TicksOf960FramesSplitAcrossBlocksAndTheSongTimeDriftsTo19Ms) {
  TestPlayer p = PlayBytes(WriteXm(OneSampleModule(Square())));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->song.frames_per_tick, 960);
  FillBlock(*p);  // ticks at frames 0 and 960: segments 960 + 64
  EXPECT_EQ(p->song.frames_left, 960 - 64);
  EXPECT_EQ(p->song.song_time, 20 + 1);
  EXPECT_EQ(p->level_ring[0].time_ms.load(), 21u);
  FillBlock(*p);  // 896 + 128: the tick split over two blocks counted 1 + 18 ms
  EXPECT_EQ(p->song.song_time, 21 + 18 + 2);
  EXPECT_EQ(p->level_ring[1].time_ms.load(), 41u);
  EXPECT_EQ(p->write_block, 2u);
  for (int i = 0; i < 14; ++i) FillBlock(*p);
  EXPECT_EQ(p->write_block, 0u);  // W wraps after 16 blocks
}

TEST(FillBlock, ATempoChangeTakesEffectOnTheTickThatMakesIt) {
  TestPlayer p = PlayBytes(WriteXm(OneSampleModule(Square())));
  ASSERT_TRUE(p);
  SetBpm(p->song, 32);  // as F20 on the first row would
  FillBlock(*p);
  EXPECT_EQ(p->song.frames_left, 3750 - 1024);
}

TEST(FillBlock, TriggerFromSilenceStartsAtZeroAndRampsIn) {
  XmSample s;
  s.format = XmFormat::PCM16;
  s.values.assign(3000, 20000);
  s.loop_type = 1;
  s.loop_length = 3000;
  s.panning = 128;
  TestPlayer p = PlayBytes(WriteXm(OneSampleModule(s)));
  ASSERT_TRUE(p);
  const std::vector<int16_t> out = RenderFrames(*p, 300);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
  for (int k = 1; k < kRampFrames; ++k) ASSERT_GT(out[2 * k], out[2 * k - 2]) << k;
  // Volume 128 at centre panning: 20000 x 63 / 255 and 20000 x 64 / 255.
  EXPECT_EQ(out[2 * kRampFrames], 4941);
  EXPECT_EQ(out[2 * kRampFrames + 1], 5020);
  EXPECT_EQ(out[2 * 299], 4941);
}

TEST(FillBlock, PausedBlocksAreSilentAndFreezeTheSong) {
  TestPlayer p = PlayBytes(WriteXm(OneSampleModule(Square())), START_PAUSED);
  ASSERT_TRUE(p);
  for (int i = 0; i < kRingBlocks; ++i) FillBlock(*p);
  for (int i = 0; i < kRingBlocks; ++i) {
    EXPECT_EQ(p->level_ring[i].level.load(), 0u);
    EXPECT_EQ(p->level_ring[i].time_ms.load(), 0u);
  }
  EXPECT_EQ(p->song.tick, 0);
  EXPECT_EQ(p->song.frames_left, 0);
  p->paused = false;
  FillBlock(*p);
  EXPECT_NE(p->level_ring[0].level.load(), 0u);
  p->paused = true;
  const int32_t time = p->song.song_time;
  FillBlock(*p);
  EXPECT_EQ(p->level_ring[1].level.load(), 0u);
  EXPECT_EQ(p->song.song_time, time);
  EXPECT_EQ(p->level_ring[1].time_ms.load(), static_cast<uint32_t>(time))
      << "a silent block carries the time the song stands at";
}

TEST(FillBlock, PlayOnceMixesTheLastRowAndEndsWhereTheNextRowWouldStart) {
  XmModule m = OneSampleModule(Square());
  m.patterns[0].rows = 3;
  m.tempo = 2;  // rows of 1920 frames: the last row is frames 3840..5759
  TestPlayer p = PlayBytes(WriteXm(m), PLAY_ONCE);
  ASSERT_TRUE(p);
  const int16_t* frames = nullptr;
  for (int block = 0; block < 5; ++block) {
    EXPECT_EQ(RenderNextBlock(*p, &frames), kBlockFrames) << block;
    EXPECT_FALSE(p->song_ended) << block;
  }
  EXPECT_NE(frames[2 * (3840 - 4 * kBlockFrames)], 0) << "the last row sounds";
  EXPECT_EQ(RenderNextBlock(*p, &frames), 5760 - 5 * kBlockFrames);  // both ticks of it
  EXPECT_TRUE(p->song_ended);
  EXPECT_EQ(p->end_byte, 5760u * 4);
  EXPECT_NE(frames[2 * (5760 - 5 * kBlockFrames) - 2], 0);
  for (int k = 5760 - 5 * kBlockFrames; k < kBlockFrames; ++k) {
    ASSERT_EQ(frames[2 * k], 0);  // silence after the end
  }
  EXPECT_EQ(RenderNextBlock(*p, &frames), 0);
  for (int k = 0; k < 2 * kBlockFrames; ++k) ASSERT_EQ(frames[k], 0);
}

TEST(FillBlock, WithoutPlayOnceTheSongLoopsWithoutAGap) {
  XmModule m = OneSampleModule(Square());
  m.patterns[0].rows = 2;
  m.tempo = 1;
  TestPlayer p = PlayBytes(WriteXm(m));
  ASSERT_TRUE(p);
  const std::vector<int16_t> out = RenderFrames(*p, 4 * kBlockFrames);
  EXPECT_EQ(out.size(), 8u * kBlockFrames);
  EXPECT_FALSE(p->song_ended);
  EXPECT_EQ(p->song.order, 0);
}

struct ConvertCase {
  float value;
  int32_t divisor;
  int16_t sample;
};

TEST(ConvertBlock, RoundsHalfToEvenClampsThenAppliesTheDivisor) {
  const ConvertCase cases[] = {
      {0.5f, 16, 0},       {1.5f, 16, 2},         {2.5f, 16, 2},       {-0.5f, 16, 0},
      {-1.5f, 16, -2},     {1234.4f, 16, 1234},   {40000.0f, 16, 32767}, {-40000.0f, 16, -32768},
      {32767.6f, 16, 32767}, {3e12f, 16, 32767},  {300.0f, 48, 100},   {-301.0f, 48, -100},
      {-32768.0f, 2147483600, 0}, {1000.0f, 79, 202}, {1000.0f, 0, 1000},
  };
  for (const ConvertCase& c : cases) {
    std::vector<float> block(2 * kBlockFrames, c.value);
    std::vector<int16_t> out(2 * kBlockFrames);
    ConvertBlock(block.data(), c.divisor, out.data());
    EXPECT_EQ(out[0], c.sample) << c.value << " / " << c.divisor;
    EXPECT_EQ(out[2 * kBlockFrames - 1], c.sample) << c.value << " / " << c.divisor;
  }
}

TEST(ConvertBlock, LevelWordHoldsTheMeanAbsoluteValuesLeftHigh) {
  std::vector<float> block(2 * kBlockFrames);
  for (int k = 0; k < kBlockFrames; ++k) {
    block[2 * k] = -32768.0f;                   // full-scale negative
    block[2 * k + 1] = k % 2 == 0 ? 3.0f : -4.0f;
  }
  std::vector<int16_t> out(2 * kBlockFrames);
  EXPECT_EQ(ConvertBlock(block.data(), 16, out.data()), 0x80000000u | 3u);  // 3.5 rounds down
  std::fill(block.begin(), block.end(), 0.0f);
  EXPECT_EQ(ConvertBlock(block.data(), 16, out.data()), 0u);
}

TEST(FillBlock, LevelWordGoesIntoTheSlotOfTheBlockWritten) {
  TestPlayer p = PlayBytes(WriteXm(OneSampleModule(Square())));
  ASSERT_TRUE(p);
  FillBlock(*p);
  FillBlock(*p);
  const int16_t* block = p->ring + 2 * kBlockFrames;
  uint32_t left = 0;
  uint32_t right = 0;
  for (int k = 0; k < kBlockFrames; ++k) {
    left += static_cast<uint32_t>(std::abs(block[2 * k]));
    right += static_cast<uint32_t>(std::abs(block[2 * k + 1]));
  }
  EXPECT_GT(left, 0u);
  EXPECT_EQ(p->level_ring[1].level.load(), (left / 1024) << 16 | (right / 1024));
}

// Played rows: a jump or break to a row already played ends the song; a
// normal advance or a pattern loop back does not.
TEST(PlayedRows, JumpBackToAPlayedRowEndsTheSong) {
  XmModule m;
  m.orders = {0, 0, 0};
  m.patterns[0].rows = 4;
  TestPlayer p = PlayBytes(WriteXm(m));
  ASSERT_TRUE(p);
  PlayedRows rows;
  StartPlayedRows(rows, p->song);
  Song& song = p->song;
  struct Step {
    int order;
    int row;
    TickEvent event;
    bool ends;
  };
  const Step steps[] = {
      {0, 0, TICK_ROW, false},
      {0, 1, TICK_ROW, false},
      {0, 2, TICK_ROW, false},
      {0, 1, TICK_ROW, false},       // a pattern loop back: not a jump
      {0, 2, TICK_ROW_JUMP, false},  // this row jumps ...
      {1, 3, TICK_ROW, false},       // ... to a row not yet played
      {2, 0, TICK_ROW_JUMP, false},
      {0, 2, TICK_ROW, true},        // a jump back to a played row
  };
  for (const Step& s : steps) {
    song.order = s.order;
    song.row = s.row;
    EXPECT_EQ(RowEndsSong(rows, song, s.event), s.ends) << s.order << "/" << s.row;
  }
  // The wrap from the end of the order list counts as a jump too.
  StartPlayedRows(rows, song);
  const Step wrap[] = {
      {0, 0, TICK_ROW, false},
      {0, 1, TICK_ROW_WRAP, false},
      {0, 0, TICK_ROW, true},
  };
  for (const Step& s : wrap) {
    song.order = s.order;
    song.row = s.row;
    EXPECT_EQ(RowEndsSong(rows, song, s.event), s.ends) << s.order << "/" << s.row;
  }
}

TEST(PlayedRows, OfflineRenderKeepsTheLastRowAndStopsAtTheWrap) {
  XmModule m = OneSampleModule(Square());
  m.patterns[0].rows = 3;
  m.tempo = 1;
  TestPlayer p = PlayBytes(WriteXm(m));  // not PLAY_ONCE
  ASSERT_TRUE(p);
  PlayedRows rows;
  StartPlayedRows(rows, p->song);
  p->played_rows = &rows;
  const std::vector<int16_t> out = RenderFrames(*p, 10 * kBlockFrames);
  EXPECT_EQ(out.size(), 2u * 3 * 960);  // all three rows
  EXPECT_TRUE(p->song_ended);
  p->played_rows = nullptr;
}

}  // namespace
