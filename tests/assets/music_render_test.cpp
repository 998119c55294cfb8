// Rendered once through, the demo's music ends after the last row of its
// order list, loops straight back to order 0, never clips, and gives the
// level meters levels they show well: a median block level of 5000 to 9000
// on the louder side, peaks near 12000, the beat clearly above the
// off-beat, and quiet and loud passages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "assets/assets.h"
#include "player/output_stream.h"
#include "player/played_rows.h"
#include "player/sequencer.h"
#include "tests/support/play_module.h"

#ifdef HAVE_MUSIC_XM

namespace {

std::vector<uint8_t> MusicBytes() { return {music_xm, music_xm + music_xm_size}; }

struct Render {
  std::vector<int16_t> frames;  // interleaved stereo
  std::vector<int> levels;      // per whole 1024-frame block: the louder side's mean |sample|
};

Render RenderOnce() {
  Render out;
  TestPlayer state = PlayBytes(MusicBytes(), 0, kNativeRules);  // the demo plays by them
  if (!state) return out;
  PlayedRows watch;
  StartPlayedRows(watch, state->song);
  state->played_rows = &watch;
  for (int blocks = 0; !state->song_ended && blocks < 20000; ++blocks) {
    const int16_t* block = nullptr;
    const int n = RenderNextBlock(*state, &block);
    out.frames.insert(out.frames.end(), block, block + 2 * n);
    if (n == kBlockFrames) {
      const uint32_t level = state->level_ring[(state->write_block + kRingBlocks - 1) % kRingBlocks].level;
      out.levels.push_back(static_cast<int>(std::max(level >> 16, level & 0xFFFF)));
    }
  }
  state->played_rows = nullptr;
  return out;
}

}  // namespace

// The sequencer alone: the row that comes before the song starts over is
// the last row of the last order position, and what follows is order 0.
TEST(MusicRender, TheSongEndsAtTheLastRowOfItsLastOrderAndRendersInFull) {
  TestPlayer state = PlayBytes(MusicBytes(), 0, kNativeRules);  // the demo plays by them
  ASSERT_TRUE(state);
  Song& song = state->song;
  PlayedRows watch;
  StartPlayedRows(watch, song);
  int64_t ticks = 0;
  int last_order = -1, last_row = -1;
  for (;;) {
    const TickEvent event = AdvanceTick(song, false);
    if (event != TICK_LATER && RowEndsSong(watch, song, event)) break;
    ++ticks;
    if (event != TICK_LATER) last_order = song.order, last_row = song.row;
    ASSERT_LT(ticks, 20 * 60 * 50) << "no end within 20 minutes";
  }
  EXPECT_EQ(last_order, song.song_length - 1);
  EXPECT_EQ(last_row, song.patterns[song.order_table[last_order]].rows - 1);
  EXPECT_EQ(song.order, song.restart_position);
  EXPECT_EQ(song.row, 0);

  // The render covers exactly those ticks: the last row is played out.
  const Render render = RenderOnce();
  EXPECT_EQ(static_cast<int64_t>(render.frames.size() / 2), ticks * song.frames_per_tick);
  const double seconds = render.frames.size() / 2 / 48000.0;
  EXPECT_GE(seconds, 120);
  EXPECT_LE(seconds, 180);
}

TEST(MusicRender, NeverClipsAndSuitsTheLevelMeters) {
  const Render render = RenderOnce();
  ASSERT_FALSE(render.levels.empty());
  int peak = 0;
  for (int16_t s : render.frames) peak = std::max(peak, std::abs(static_cast<int>(s)));
  EXPECT_LT(peak, 32767) << "a sample reached full scale: the mix clips";

  // The meters (level / 50 pixels) read the music well: a typical block in
  // 5000..9000, hardly a quiet one, the loudest (the chorus's beats) near
  // 12000.
  std::vector<int> sorted = render.levels;
  std::sort(sorted.begin(), sorted.end());
  const int median = sorted[sorted.size() / 2];
  const int tenth = sorted[sorted.size() / 10];
  EXPECT_GE(median, 5000);
  EXPECT_LE(median, 9000);
  EXPECT_GE(tenth, 3000) << "a tenth of the blocks would barely move the meters";
  EXPECT_GE(sorted.back(), 10500);
  EXPECT_LE(sorted.back(), 13500);

  // The meters pump: a beat (8 rows of 2880 frames: the music keeps tempo 3
  // at 125 BPM) is louder than its off-beat, four rows later. Each is the
  // louder of the two blocks where it starts; across the song, half the
  // beats stand at least 30 % above their off-beats.
  constexpr size_t kBeatFrames = 8 * 2880;
  std::vector<double> ratios;
  for (size_t beat = 0; (beat + kBeatFrames) / kBlockFrames + 1 < render.levels.size(); beat += kBeatFrames) {
    auto level_at = [&](size_t frame) {
      const size_t block = frame / kBlockFrames;
      return std::max(render.levels[block], render.levels[block + 1]);
    };
    ratios.push_back(static_cast<double>(level_at(beat)) / std::max(1, level_at(beat + kBeatFrames / 2)));
  }
  std::sort(ratios.begin(), ratios.end());
  EXPECT_GE(ratios[ratios.size() / 2], 1.3) << "the beat hardly shows on the meters";

  // Quiet and loud passages: the mean level over four seconds varies.
  const size_t stretch = 4 * 48000 / kBlockFrames;
  int quietest = 1 << 30, loudest = 0;
  for (size_t first = 0; first + stretch <= render.levels.size(); first += stretch) {
    long sum = 0;
    for (size_t b = first; b < first + stretch; ++b) sum += render.levels[b];
    const int mean = static_cast<int>(sum / static_cast<long>(stretch));
    quietest = std::min(quietest, mean);
    loudest = std::max(loudest, mean);
  }
  EXPECT_LT(quietest * 3, loudest * 2) << "quietest " << quietest << ", loudest " << loudest;
}

#endif  // HAVE_MUSIC_XM
