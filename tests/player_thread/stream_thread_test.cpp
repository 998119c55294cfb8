// The streaming thread refills each block the device has finished, once and
// in order; the read slot is the block being played, so the levels and the
// time are those of what is heard, also around a pause; a play-once song
// stops the player by itself, and a StopModule at that moment releases
// nothing twice.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "tests/player_thread/thread_fixture.h"

namespace {

using StreamThreadTest = PlayerTest;

TEST_F(StreamThreadTest, EachFinishedBlockIsRefilledOnceWithTheNextBlockOfTheSong) {
  const std::vector<uint8_t> song = StreamSong();
  const std::vector<BlockRecord> ref = RenderBlocks(song, 48);
  ASSERT_EQ(ref.size(), 48u);
  ASSERT_NE(Start(song), 0);
  const ManualDevice& d = TheManualDevice();
  const PlayerState& player = ModulePlayer();
  EXPECT_EQ(d.starts.load(), 1);
  EXPECT_EQ(d.ring.load(), player.ring);
  EXPECT_EQ(d.ring_bytes.load(), 65536u);

  // After the pre-fill: W = R = 0 and the ring holds the song's first 16 blocks.
  ASSERT_TRUE(PlayTo(0));
  EXPECT_EQ(player.write_block, 0u);
  EXPECT_EQ(player.read_slot.load(), 0u);
  for (int k = 0; k < kRingBlocks; ++k) {
    EXPECT_EQ(BlockAt(player.ring + 2 * kBlockFrames * k), ref[k].pcm) << "block " << k;
  }
  EXPECT_EQ(ModuleLevels(), ref[0].level);
  EXPECT_EQ(ModuleTime(), ref[0].time);

  // One block at a time, past the ring's end (the position counts on).
  for (int played = 1; played <= 20; ++played) {
    const std::vector<int16_t> before(player.ring, player.ring + 2 * kRingFrames);
    ASSERT_TRUE(PlayTo(played)) << played;
    const uint32_t finished = (played - 1) % kRingBlocks;
    EXPECT_EQ(player.write_block, static_cast<uint32_t>(played % kRingBlocks));
    EXPECT_EQ(player.read_slot.load(), static_cast<uint32_t>(played % kRingBlocks));
    for (uint32_t k = 0; k < kRingBlocks; ++k) {
      const std::vector<int16_t> now = BlockAt(player.ring + 2 * kBlockFrames * k);
      if (k == finished) {
        EXPECT_EQ(now, ref[kRingBlocks + played - 1].pcm) << "refilled block " << k;
      } else {
        EXPECT_EQ(now, BlockAt(before.data() + 2 * kBlockFrames * k)) << "untouched block " << k;
      }
    }
    EXPECT_EQ(Heard(), ref[played].pcm) << played;
    EXPECT_EQ(ModuleLevels(), ref[played].level) << played;
    EXPECT_EQ(ModuleTime(), ref[played].time) << played;
  }

  // A jump of five blocks: the five are refilled in order, the rest kept.
  ASSERT_TRUE(PlayTo(25));
  EXPECT_EQ(player.write_block, 25u % kRingBlocks);
  EXPECT_EQ(player.read_slot.load(), 25u % kRingBlocks);
  for (int played = 20; played < 25; ++played) {
    EXPECT_EQ(BlockAt(player.ring + 2 * kBlockFrames * (played % kRingBlocks)),
              ref[kRingBlocks + played].pcm) << played;
  }
  EXPECT_EQ(Heard(), ref[25].pcm);
  EXPECT_EQ(ModuleLevels(), ref[25].level);
  EXPECT_NE(ModuleLevels(), 0u);
}

TEST_F(StreamThreadTest, PauseFillsSilenceAndResumeContinuesExactlyWhereTheSongStopped) {
  const std::vector<uint8_t> song = StreamSong();
  const std::vector<BlockRecord> ref = RenderBlocks(song, 60);
  ASSERT_EQ(ref.size(), 60u);
  ASSERT_NE(Start(song), 0);

  struct Heard_ {
    std::vector<int16_t> pcm;
    uint32_t level;
    uint32_t time;
  };
  std::vector<Heard_> heard;
  auto play = [&](int played) {
    ASSERT_TRUE(PlayTo(played)) << played;
    heard.push_back({Heard(), ModuleLevels(), ModuleTime()});
  };
  constexpr int kPauseAt = 5;    // after the device reached block 5
  constexpr int kResumeAt = 25;  // 20 blocks later
  constexpr int kEnd = 66;
  for (int played = 0; played <= kPauseAt; ++played) play(played);
  PauseModule();
  for (int played = kPauseAt + 1; played <= kResumeAt; ++played) play(played);
  ResumeModule();
  for (int played = kResumeAt + 1; played < kEnd; ++played) play(played);
  ASSERT_EQ(heard.size(), static_cast<size_t>(kEnd));

  // The fills made while paused are the blocks played 16 later than each
  // refill's block: fills kRingBlocks + kPauseAt .. kRingBlocks + kResumeAt - 1.
  const int first_silent = kRingBlocks + kPauseAt;
  const int silent = kResumeAt - kPauseAt;
  const uint32_t frozen_time = ref[first_silent - 1].time;
  std::vector<int16_t> music;
  std::vector<int16_t> unpaused;
  for (int i = 0; i < kEnd; ++i) {
    const Heard_& h = heard[i];
    if (i >= first_silent && i < first_silent + silent) {
      EXPECT_TRUE(IsSilent(h.pcm)) << "block " << i;
      EXPECT_EQ(h.level, 0u) << "levels fall to 0 within one ring: " << i;
      EXPECT_EQ(h.time, frozen_time) << "the time stands still: " << i;
      continue;
    }
    const int song_block = i < first_silent ? i : i - silent;
    // What was mixed before the pause still plays out, and after the silent
    // gap the levels and the time are again those of the block heard.
    EXPECT_EQ(h.level, ref[song_block].level) << "block " << i;
    EXPECT_EQ(h.time, ref[song_block].time) << "block " << i;
    music.insert(music.end(), h.pcm.begin(), h.pcm.end());
    unpaused.insert(unpaused.end(), ref[song_block].pcm.begin(), ref[song_block].pcm.end());
  }
  EXPECT_EQ(music, unpaused);
  EXPECT_EQ(ModulePlayer().read_slot.load(), ModulePlayer().write_block)
      << "R is the block being played after the pause too";
}

TEST_F(StreamThreadTest, StartPausedPrefillsSilenceAndTheSongWaitsForResume) {
  const std::vector<uint8_t> song = StreamSong();
  const std::vector<BlockRecord> ref = RenderBlocks(song, 8);
  ASSERT_EQ(ref.size(), 8u);
  ASSERT_NE(Start(song, START_PAUSED), 0);
  ASSERT_TRUE(PlayTo(0));
  const PlayerState& player = ModulePlayer();
  EXPECT_TRUE(IsSilent(std::vector<int16_t>(player.ring, player.ring + 2 * kRingFrames)));
  for (const LevelSlot& slot : player.level_ring) {
    EXPECT_EQ(slot.level.load(), 0u);
    EXPECT_EQ(slot.time_ms.load(), 0u);
  }
  for (int played = 1; played <= 3; ++played) ASSERT_TRUE(PlayTo(played));
  EXPECT_EQ(player.song.tick, 0) << "the song does not advance while paused";
  EXPECT_EQ(player.song.frames_left, 0);
  EXPECT_EQ(player.song.song_time, 0);
  ResumeModule();
  // Resumed while block 3 plays: the 16 blocks up to block 18 were filled
  // paused, the song begins with block 19.
  for (int played = 4; played <= 23; ++played) {
    ASSERT_TRUE(PlayTo(played));
    if (played < 19) {
      EXPECT_TRUE(IsSilent(Heard())) << played;
      EXPECT_EQ(ModuleLevels(), 0u) << played;
    } else {
      EXPECT_EQ(Heard(), ref[played - 19].pcm) << played;
      EXPECT_EQ(ModuleLevels(), ref[played - 19].level) << played;
    }
  }
}

TEST_F(StreamThreadTest, PlayOnceStopsThePlayerAtTheSongsEnd) {
  const std::vector<uint8_t> song = ShortSong();
  ASSERT_NE(Start(song, PLAY_ONCE), 0);
  const ManualDevice& d = TheManualDevice();
  // The refill of block 19 happens as the device leaves block 3.
  constexpr int kEndPosition = kShortSongEndBlock - kRingBlocks + 1;
  for (int played = 0; played < kEndPosition; ++played) {
    ASSERT_TRUE(PlayTo(played)) << played;
    EXPECT_TRUE(ModulePlaying());
    EXPECT_NE(ModuleLevels(), 0u);
    EXPECT_STREQ(ModuleTitle(), "short");
  }
  EXPECT_FALSE(PlayTo(kEndPosition)) << "the thread stops asking once the song ended";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ModulePlaying() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(ModulePlaying());
  EXPECT_EQ(ModuleLevels(), 0u);
  EXPECT_EQ(ModuleTime(), 0u);
  EXPECT_STREQ(ModuleTitle(), "");
  EXPECT_EQ(ModulePlayer().write_block, 0u);
  EXPECT_EQ(ModulePlayer().arena.chunks, nullptr) << "the song is released";
  EXPECT_FALSE(d.open.load());
  EXPECT_EQ(d.resets.load(), 1);
  EXPECT_EQ(d.closes.load(), 1);
  // Nothing is left for StopModule, however often it is called.
  EXPECT_EQ(StopModule(), 0);
  EXPECT_EQ(StopModule(), 0);
  EXPECT_EQ(d.resets.load(), 1);
  EXPECT_EQ(d.closes.load(), 1);
}

// The thread ends the song during one of its 5 ms passes; StopModule comes
// before, during or after that, at staggered delays.
TEST_F(StreamThreadTest, StopModuleWhileTheThreadEndsTheSongReleasesEverythingOnce) {
  const std::vector<uint8_t> song = ShortSong();
  const ManualDevice& d = TheManualDevice();
  constexpr int kEndPosition = kShortSongEndBlock - kRingBlocks + 1;
  int runs = 0;
  for (int delay_us = 0; delay_us <= 12000; delay_us += 400) {
    ASSERT_NE(Start(song, PLAY_ONCE), 0);
    ++runs;
    ASSERT_TRUE(PlayTo(kEndPosition - 1));
    SetManualDevicePosition(static_cast<uint64_t>(kEndPosition) * kBlockBytes);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    EXPECT_EQ(StopModule(), 0);
    EXPECT_FALSE(ModulePlaying()) << delay_us;
    EXPECT_EQ(ModuleLevels(), 0u) << delay_us;
    EXPECT_EQ(ModulePlayer().arena.chunks, nullptr) << delay_us;
    EXPECT_EQ(d.opens.load(), runs);
    EXPECT_EQ(d.resets.load(), runs) << "one reset per song, by one of the two threads";
    EXPECT_EQ(d.closes.load(), runs) << "one close per song, by one of the two threads";
    ASSERT_EQ(d.misuse.load(), 0) << delay_us;
  }
}

struct VolumeCase {
  uint32_t volume;
  int32_t divisor;
};

TEST_F(StreamThreadTest, SetModuleVolumeScalesTheOutputByItsDivisor) {
  const std::vector<uint8_t> song = StreamSong();
  const std::vector<BlockRecord> ref = RenderBlocks(song, 17);
  ASSERT_EQ(ref.size(), 17u);
  const VolumeCase cases[] = {
      {0, 0x7FFFFFD0}, {1, 79}, {32, 48}, {48, 32}, {63, 17}, {64, 16}, {65, 16}, {0xFFFFFFFF, 16},
  };
  for (const VolumeCase& c : cases) {
    SetModuleVolume(c.volume);  // before the start, for the whole song
    ASSERT_NE(Start(song), 0);
    const PlayerState& player = ModulePlayer();
    EXPECT_EQ(player.output_divisor.load(), c.divisor) << c.volume;
    ASSERT_TRUE(PlayTo(0));
    const std::vector<int16_t> block = Heard();
    uint32_t left = 0;
    uint32_t right = 0;
    for (int i = 0; i < 2 * kBlockFrames; ++i) {
      ASSERT_EQ(block[i], ref[0].pcm[i] * 16 / c.divisor) << c.volume << " sample " << i;
      (i % 2 == 0 ? left : right) += static_cast<uint32_t>(std::abs(block[i]));
    }
    EXPECT_EQ(ModuleLevels(), (left / 1024) << 16 | (right / 1024)) << c.volume;
    if (c.volume == 0) {
      EXPECT_EQ(ModuleLevels(), 0u);
    }
    StopModule();
    EXPECT_EQ(player.output_divisor.load(), c.divisor) << "StopModule keeps the volume";
  }

  // A change while playing applies to the blocks refilled from then on.
  SetModuleVolume(64);
  ASSERT_NE(Start(song), 0);
  ASSERT_TRUE(PlayTo(0));
  SetModuleVolume(48);
  ASSERT_TRUE(PlayTo(1));
  const int16_t* refilled = ModulePlayer().ring;  // block 0 holds the song's block 16
  for (int i = 0; i < 2 * kBlockFrames; ++i) {
    ASSERT_EQ(refilled[i], ref[16].pcm[i] * 16 / 32) << i;
  }
  EXPECT_EQ(Heard(), ref[1].pcm) << "what was mixed before keeps its volume";
}

}  // namespace
