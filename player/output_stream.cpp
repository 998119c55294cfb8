#include "player/output_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/played_rows.h"
#include "player/sequencer.h"

namespace {

// Converts one value: round (ties to even, the default rounding mode),
// clamp, then scale by the divisor. Clamping first on the float is the same
// as rounding first, and keeps the conversion defined for any mix.
inline int32_t ConvertSample(float value, int32_t divisor) {
  const float clamped = std::clamp(value, -32768.0f, 32767.0f);
  const int32_t rounded = static_cast<int32_t>(std::lrint(clamped));
  return rounded * 16 / divisor;
}

}  // namespace

uint32_t ConvertBlock(const float* accumulator, int32_t divisor, int16_t* out) {
  if (divisor < 1) divisor = kOutputDivisorUnity;
  uint32_t left_sum = 0;
  uint32_t right_sum = 0;
  for (int k = 0; k < kBlockFrames; ++k) {
    const int32_t left = ConvertSample(accumulator[2 * k], divisor);
    const int32_t right = ConvertSample(accumulator[2 * k + 1], divisor);
    out[2 * k] = static_cast<int16_t>(left);
    out[2 * k + 1] = static_cast<int16_t>(right);
    left_sum += static_cast<uint32_t>(left < 0 ? -left : left);
    right_sum += static_cast<uint32_t>(right < 0 ? -right : right);
  }
  return (left_sum / kBlockFrames) << 16 | (right_sum / kBlockFrames);
}

void FillBlock(PlayerState& state) {
  std::memset(state.accumulator, 0, sizeof state.accumulator);
  const uint32_t w = state.write_block % kRingBlocks;
  if (!state.paused.load(std::memory_order_relaxed) && !state.song_ended) {
    Song& song = state.song;
    int done = 0;
    while (done < kBlockFrames) {
      if (song.frames_left <= 0) {
        const TickEvent event = AdvanceTick(song, state.play_once);
        bool end = event == TICK_SONG_END;
        if (!end && event != TICK_LATER && state.played_rows != nullptr) {
          end = RowEndsSong(*state.played_rows, song, event);
        }
        if (end) {
          // Nothing of the final row is mixed; the owner stops the player.
          state.song_ended = true;
          state.end_frames = done;
          break;
        }
      }
      const int n = std::min(song.frames_left, kBlockFrames - done);
      MixVoices(song.voices, 2 * song.channel_count, state.accumulator + 2 * done, n);
      song.song_time += n * 20 / 960;
      song.frames_left -= n;
      done += n;
    }
    state.level_ring[w].time_ms.store(static_cast<uint32_t>(song.song_time),
                                      std::memory_order_relaxed);
  }
  const uint32_t level =
      ConvertBlock(state.accumulator, state.output_divisor, state.ring + 2 * kBlockFrames * w);
  state.level_ring[w].level.store(level, std::memory_order_relaxed);
  state.write_block = (w + 1) % kRingBlocks;
}

int RenderNextBlock(PlayerState& state, const int16_t** frames) {
  const bool ended_before = state.song_ended;
  const uint32_t w = state.write_block % kRingBlocks;
  FillBlock(state);
  *frames = state.ring + 2 * kBlockFrames * w;
  if (ended_before) return 0;
  return state.song_ended ? state.end_frames : kBlockFrames;
}
