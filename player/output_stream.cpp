#include "player/output_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "player/played_rows.h"
#include "player/sequencer.h"

namespace {

// Converts one value: round (ties to even, the default rounding mode),
// clamp, then scale by the divisor. Clamping first on the float is the same
// as rounding first, and keeps the conversion defined for any mix.
inline int32_t ConvertSample(float value, int32_t divisor) {
  const float clamped = std::clamp(value, -32768.0f, 32767.0f);
  const int32_t rounded = static_cast<int32_t>(std::lrint(clamped));
  return divisor == kOutputDivisorUnity ? rounded : rounded * 16 / divisor;
}

}  // namespace

uint32_t ConvertBlock(const float* accumulator, int32_t divisor, int16_t* out) {
  if (divisor < 1) divisor = kOutputDivisorUnity;
  uint32_t left_sum = 0;
  uint32_t right_sum = 0;
  int i = 0;
#if defined(__SSE2__)
  if (divisor == kOutputDivisorUnity) {
    // Eight values per pass: the same clamp and round-to-nearest-even (the
    // default rounding mode), the packing saturates nothing after the clamp.
    const __m128 low = _mm_set1_ps(-32768.0f);
    const __m128 high = _mm_set1_ps(32767.0f);
    __m128i sums = _mm_setzero_si128();  // lanes: left, right, left, right
    for (; i + 8 <= 2 * kBlockFrames; i += 8) {
      const __m128 a = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(accumulator + i), low), high);
      const __m128 b = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(accumulator + i + 4), low), high);
      const __m128i ra = _mm_cvtps_epi32(a);
      const __m128i rb = _mm_cvtps_epi32(b);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(ra, rb));
      const __m128i sa = _mm_srai_epi32(ra, 31);
      const __m128i sb = _mm_srai_epi32(rb, 31);
      sums = _mm_add_epi32(sums, _mm_sub_epi32(_mm_xor_si128(ra, sa), sa));
      sums = _mm_add_epi32(sums, _mm_sub_epi32(_mm_xor_si128(rb, sb), sb));
    }
    uint32_t lanes[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), sums);
    left_sum = lanes[0] + lanes[2];
    right_sum = lanes[1] + lanes[3];
  }
#endif
  for (; i < 2 * kBlockFrames; i += 2) {
    const int32_t left = ConvertSample(accumulator[i], divisor);
    const int32_t right = ConvertSample(accumulator[i + 1], divisor);
    out[i] = static_cast<int16_t>(left);
    out[i + 1] = static_cast<int16_t>(right);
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
