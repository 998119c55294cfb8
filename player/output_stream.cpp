#include "player/output_stream.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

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

// Asks for the highest priority the system grants without privileges:
// real-time FIFO scheduling up to the RLIMIT_RTPRIO limit where one is set
// (as for members of an audio group), else the lowest nice value that
// RLIMIT_NICE allows. A refusal leaves the thread as it was.
void RaiseStreamPriority() {
  rlimit limit;
  if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur > 0) {
    sched_param param{};
    const rlim_t highest = static_cast<rlim_t>(sched_get_priority_max(SCHED_FIFO));
    param.sched_priority = static_cast<int>(std::min(limit.rlim_cur, highest));
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return;
  }
  if (getrlimit(RLIMIT_NICE, &limit) == 0 && limit.rlim_cur > 0) {
    // The limit allows nice values down to 20 - limit.
    const int lowest = 20 - static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 40));
    const id_t self = static_cast<id_t>(gettid());
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, self);
    if (errno == 0 && lowest < current) (void)setpriority(PRIO_PROCESS, self, lowest);
  }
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
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = _mm_setzero_si128();  // lanes: left, right, left, right
    for (; i + 8 <= 2 * kBlockFrames; i += 8) {
      const __m128 a = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(accumulator + i), low), high);
      const __m128 b = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(accumulator + i + 4), low), high);
      const __m128i samples = _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), samples);
      // Absolute values in 16 bits, read as unsigned (-32768 gives 32768),
      // widened to 32 bits for the sums.
      const __m128i sign = _mm_srai_epi16(samples, 15);
      const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(samples, sign), sign);
      sums = _mm_add_epi32(sums, _mm_unpacklo_epi16(magnitude, zero));
      sums = _mm_add_epi32(sums, _mm_unpackhi_epi16(magnitude, zero));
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

namespace {

// The song ends `done` frames into the block being filled.
void EndSong(PlayerState& state, int done) {
  state.song_ended = true;
  state.last_row = false;
  state.end_frames = done;
  state.end_byte = (state.fills * kBlockFrames + static_cast<uint64_t>(done)) * 4;
}

// Slot w's record of where the song stands at the end of the block.
void StorePosition(const PlayerState& state, LevelSlot& slot) {
  const Song& song = state.song;
  const uint32_t order = static_cast<uint32_t>(song.order) & 0xFF;
  const uint32_t row = static_cast<uint32_t>(song.row) & 0xFFFF;
  const uint32_t position = order << 24 | uint32_t{song.order_table[order]} << 16 | row;
  const uint32_t speed = static_cast<uint32_t>(std::clamp(song.speed, 0, 0xFFFF));
  const uint32_t tick_frames = static_cast<uint32_t>(std::clamp(song.frames_per_tick, 0, 0xFFFF));
  slot.time_ms.store(static_cast<uint32_t>(song.song_time), std::memory_order_relaxed);
  slot.position.store(position, std::memory_order_relaxed);
  slot.tempo.store(speed << 16 | tick_frames, std::memory_order_relaxed);
  slot.origin.store(static_cast<uint32_t>(state.origin_order), std::memory_order_relaxed);
  slot.frames.store(state.origin_frames, std::memory_order_relaxed);
}

}  // namespace

void FillBlock(PlayerState& state) {
  std::memset(state.accumulator, 0, sizeof state.accumulator);
  const uint32_t w = state.write_block % kRingBlocks;
  Song& song = state.song;
  if (!state.paused.load(std::memory_order_relaxed) && !state.song_ended) {
    int done = 0;
    while (done < kBlockFrames) {
      if (song.frames_left <= 0) {
        // A play-once song ends at the first row start after its last row
        // has played, all its ticks and repeats: the native clock reports
        // TICK_SONG_END as that row starts, the ft2 clock at the row start
        // after it (and again at every call from then on).
        const TickEvent event = AdvanceTick(song, state.play_once);
        if (event != TICK_LATER && state.last_row) {
          EndSong(state, done);  // nothing of the row started after it
          break;
        }
        if (event == TICK_SONG_END) {
          state.last_row = true;  // the native clock's last row: mixed in full
          continue;
        }
        if (event != TICK_LATER && state.played_rows != nullptr &&
            RowEndsSong(*state.played_rows, song, event)) {
          EndSong(state, done);  // nothing of the repeated row
          break;
        }
      }
      const int n = std::min(song.frames_left, kBlockFrames - done);
      MixVoices(song.voices, 2 * song.channel_count, state.accumulator + 2 * done, n);
      song.song_time += n * 20 / 960;
      song.frames_left -= n;
      state.origin_frames += static_cast<uint32_t>(n);
      done += n;
    }
  }
  // A silent block still gets the song's time and position: once it is the
  // block being played, what is reported stands at the pause instead of
  // going back to a stamp from a ring ago.
  StorePosition(state, state.level_ring[w]);
  const int32_t divisor = state.output_divisor.load(std::memory_order_relaxed);
  const uint32_t level = ConvertBlock(state.accumulator, divisor, state.ring + 2 * kBlockFrames * w);
  state.level_ring[w].level.store(level, std::memory_order_relaxed);
  state.write_block = (w + 1) % kRingBlocks;
  ++state.fills;
}

void JumpToOrder(PlayerState& state, int order) {
  if (state.song_ended) return;
  Song& song = state.song;
  const int last = song.song_length > 0 ? song.song_length - 1 : 0;
  order = std::clamp(order, 0, last);
  // The next AdvanceTick starts this row at once, as it starts the row a
  // position jump chose; what the row cut off had asked for at its end
  // (a pattern delay, a jump or break, a loop back, under either rules)
  // goes with it.
  song.next_order = order;
  song.next_row = 0;
  song.tick = 0;
  song.pattern_delay = 0;
  song.frames_left = 0;
  song.ft2 = {};
  state.last_row = false;
  state.origin_order = order;
  state.origin_frames = 0;
  if (PlayedRows* rows = state.played_rows) {
    std::fill(rows->played.begin(), rows->played.end(), uint8_t{0});
    rows->after_jump = false;
  }
}

int RenderNextBlock(PlayerState& state, const int16_t** frames) {
  const bool ended_before = state.song_ended;
  const uint32_t w = state.write_block % kRingBlocks;
  FillBlock(state);
  *frames = state.ring + 2 * kBlockFrames * w;
  if (ended_before) return 0;
  return state.song_ended ? state.end_frames : kBlockFrames;
}

void StreamThread(PlayerState& state) {
  RaiseStreamPriority();
  const SoundDevice& device = *state.device;
  for (;;) {
    // A failed query keeps the last position: the thread simply waits.
    (void)device.Position(&state.play_position);
    if (state.song_ended && state.play_position >= state.end_byte + kBlockBytes) {
      // A play-once song was heard to its end. The position counts what the
      // device has taken from the ring; the block of silence after the
      // last frame lets a device with a buffer of its own play it out.
      // Then silence the device and let go of everything. StopModule joins
      // this thread before it looks at what is left, so nothing is
      // released twice.
      state.stop.store(true, std::memory_order_relaxed);
      ReleasePlayback(state);
      return;
    }
    const uint32_t played = static_cast<uint32_t>(state.play_position / kBlockBytes % kRingBlocks);
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (state.stop.load(std::memory_order_acquire)) return;
      if (state.write_block == played) break;  // caught up: ask again
      // The device has moved on to the block after W. R follows it while
      // paused too, so the levels and the time stay those of what is heard.
      state.read_slot.store((state.read_slot.load(std::memory_order_relaxed) + 1) % kRingBlocks,
                            std::memory_order_relaxed);
      const int32_t jump = state.jump_request.exchange(-1, std::memory_order_relaxed);
      if (jump >= 0) JumpToOrder(state, jump);
      FillBlock(state);
    }
  }
}
