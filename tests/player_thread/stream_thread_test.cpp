// The streaming thread refills each block the device has finished, once and
// in order; the read slot is the block being played, so the levels and the
// time are those of what is heard, also around a pause; a play-once song is
// heard to its end, last row included, and then stops the player by itself,
// and a StopModule at that moment releases nothing twice; a jump asked for
// while the song plays is carried out at the next block the thread fills.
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

struct PlayOnceCase {
  const char* name;
  std::vector<uint8_t> song;
  int frames;      // the song's length in frames, last row included
  int stop_block;  // the block at which the device has played it and a block more
};

// Plays a play-once song through the manual device block by block, as long
// as the thread keeps asking for the position, and returns what was heard.
std::vector<int16_t> HearToTheEnd(int max_blocks) {
  std::vector<int16_t> heard;
  for (int played = 0; played < max_blocks && MoveManualDevice(uint64_t{1} * played * kBlockBytes);
       ++played) {
    EXPECT_TRUE(ModulePlaying()) << played;
    const std::vector<int16_t> block = BlockAt(ManualDeviceBlock());
    heard.insert(heard.end(), block.begin(), block.end());
  }
  return heard;
}

TEST_F(StreamThreadTest, APlayOnceSongIsHeardToItsEndThenThePlayerStops) {
  const PlayOnceCase cases[] = {
      {"one row", WriteXm(MelodyModule(1, 3, 1, "one row")), 2880, 4},      // within the pre-fill
      {"short", ShortSong(), kShortSongFrames, kShortSongStopBlock},        // longer than the ring
  };
  const ManualDevice& d = TheManualDevice();
  for (const PlayOnceCase& c : cases) {
    ClearManualDevice();
    TestPlayer offline = PlayBytes(c.song, PLAY_ONCE);
    ASSERT_TRUE(offline);
    const std::vector<int16_t> rendered = RenderFrames(*offline, 100 * kBlockFrames);
    ASSERT_EQ(rendered.size(), 2u * c.frames) << c.name << ": the offline render keeps the last row";

    ASSERT_NE(Start(c.song, PLAY_ONCE), 0) << c.name;
    const std::vector<int16_t> heard = HearToTheEnd(100);
    ASSERT_EQ(heard.size(), 2u * kBlockFrames * c.stop_block) << c.name;
    EXPECT_EQ(std::vector<int16_t>(heard.begin(), heard.begin() + 2 * c.frames), rendered) << c.name;
    EXPECT_TRUE(IsSilent(std::vector<int16_t>(heard.begin() + 2 * c.frames, heard.end()))) << c.name;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ModulePlaying() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(ModulePlaying()) << c.name;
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
    ASSERT_EQ(d.misuse.load(), 0) << c.name;
  }
}

// With the repeat end on, a play-once song that loops back by a jump ends
// where the jump would repeat a row, as the offline watch finds it.
TEST_F(StreamThreadTest, WithTheRepeatEndAPlayOnceSongEndsAtAJumpBack) {
  XmModule m = MelodyModule(4, 2, 3, "jump back");  // rows of 1920 frames, three orders
  m.patterns[0].grid[3][1] = XmCell{0, 0, 0, 0x0B, 1};  // B01 on the last row: back to order 1
  const std::vector<uint8_t> song = WriteXm(m);
  SetModuleEndsAtRepeat(true);
  ASSERT_NE(Start(song, PLAY_ONCE), 0);
  const std::vector<int16_t> heard = HearToTheEnd(100);
  SetModuleEndsAtRepeat(false);
  // Orders 0 and 1, then the jump to order 1 ends the song: 8 rows.
  constexpr int kFrames = 8 * 1920;
  const std::vector<BlockRecord> ref = RenderBlocks(song, 20, PLAY_ONCE);
  std::vector<int16_t> looping;
  for (const BlockRecord& b : ref) looping.insert(looping.end(), b.pcm.begin(), b.pcm.end());
  ASSERT_GE(heard.size(), 2u * kFrames);
  EXPECT_EQ(std::vector<int16_t>(heard.begin(), heard.begin() + 2 * kFrames),
            std::vector<int16_t>(looping.begin(), looping.begin() + 2 * kFrames));
  EXPECT_TRUE(IsSilent(std::vector<int16_t>(heard.begin() + 2 * kFrames, heard.end())));
  EXPECT_EQ(heard.size(), 2u * kBlockFrames * 16) << "the device has played (8 x 1920 + 1024) x 4 "
                                                    "bytes when it reaches block 16";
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
