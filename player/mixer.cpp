#include "player/mixer.h"

#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

static_assert(std::bit_cast<uint32_t>(kRampScale) == 0x37ECAA5Du,
              "the ramp constant must be the single-precision 1 / (255 x 139)");

constexpr int64_t kOne = int64_t{1} << 32;       // 1.0 in 32.32
constexpr float kFractionScale = 0x1p-31f;       // 31 fraction bits to [0, 1)

// Segments of length 0 in a row that a voice may take before it is left for
// the rest of the call; a real sample turns or wraps into a loop of at least
// one sample after two at most, so this only stops a hang on odd state.
constexpr int kMaxEmptySegments = 8;

inline float VolumeToFloat(int32_t volume) { return static_cast<float>(volume) / 255.0f; }

inline int32_t FloatToVolume(float volume) {
  return static_cast<int32_t>(std::lrint(volume * 255.0f));
}

// The 64-bit position (integer part, fraction) as one two's-complement value.
inline int64_t PositionOf(const Voice& v) {
  return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(v.position)) << 32 |
                              v.position_fraction);
}

inline void StorePosition(Voice& v, int64_t position) {
  v.position = static_cast<int32_t>(static_cast<uint64_t>(position) >> 32);
  v.position_fraction = static_cast<uint32_t>(position);
}

inline uint64_t StepOf(const Voice& v) {
  return static_cast<uint64_t>(v.step_integer) << 32 | v.step_fraction;
}

template <bool kBackward>
inline int64_t Advance(int64_t position, uint64_t step) {
  // Wrapping 64-bit arithmetic, as the 32.32 position is kept.
  const uint64_t p = static_cast<uint64_t>(position);
  return static_cast<int64_t>(kBackward ? p - step : p + step);
}

// Linear interpolation between the sample at the position and the next one.
// kClamped reads index 0 for any index below 0: only frames near a loop that
// starts at sample 0 (and turns or wraps just below it) take that path.
template <bool kClamped>
inline float Interpolate(const int16_t* data, int64_t position) {
  int32_t i = static_cast<int32_t>(position >> 32);
  const float t = static_cast<float>(static_cast<uint32_t>(position) >> 1) * kFractionScale;
  int32_t j = i + 1;
  if constexpr (kClamped) {
    i = i < 0 ? 0 : i;
    j = j < 0 ? 0 : j;
  }
  const float s0 = data[i];
  const float s1 = data[j];
  return s0 + t * (s1 - s0);
}

#if defined(__SSE2__)
// The sample at the position's integer part (low 16 bits) and its
// successor (high 16 bits), in the lowest lane.
inline __m128i LoadPair(const int16_t* data, int64_t position) {
  int32_t pair;
  std::memcpy(&pair, data + static_cast<int32_t>(position >> 32), sizeof pair);
  return _mm_cvtsi32_si128(pair);
}

// The steady loop four frames per pass: the same operations as Interpolate
// and the scalar loop on each frame, in vector lanes, so the sums are
// bit-identical. Positions advance in scalar 64-bit steps; the fractions'
// low 32 bits advance in the lanes (they carry nothing upward). One 32-bit
// load fetches a sample and its successor. Returns the frames mixed (a
// multiple of four); `position` moves past them.
template <bool kBackward>
int MixSteadyFour(const int16_t* data, int64_t& position, uint64_t step, float* out, int n,
                  float left, float right) {
  const __m128 volumes = _mm_setr_ps(left, right, left, right);
  const __m128 scale = _mm_set1_ps(kFractionScale);
  const uint32_t lane_step =
      kBackward ? 0u - static_cast<uint32_t>(step) : static_cast<uint32_t>(step);
  const uint32_t f0 = static_cast<uint32_t>(position);
  __m128i fraction = _mm_setr_epi32(static_cast<int>(f0), static_cast<int>(f0 + lane_step),
                                    static_cast<int>(f0 + 2 * lane_step),
                                    static_cast<int>(f0 + 3 * lane_step));
  const __m128i fraction_step = _mm_set1_epi32(static_cast<int>(4 * lane_step));
  int64_t p = position;
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m128i w0 = LoadPair(data, p);
    p = Advance<kBackward>(p, step);
    const __m128i w1 = LoadPair(data, p);
    p = Advance<kBackward>(p, step);
    const __m128i w2 = LoadPair(data, p);
    p = Advance<kBackward>(p, step);
    const __m128i w3 = LoadPair(data, p);
    p = Advance<kBackward>(p, step);
    const __m128i both =
        _mm_unpacklo_epi64(_mm_unpacklo_epi32(w0, w1), _mm_unpacklo_epi32(w2, w3));
    const __m128 s0 = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(both, 16), 16));
    const __m128 s1 = _mm_cvtepi32_ps(_mm_srai_epi32(both, 16));
    const __m128 t = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(fraction, 1)), scale);
    fraction = _mm_add_epi32(fraction, fraction_step);
    const __m128 y = _mm_add_ps(s0, _mm_mul_ps(t, _mm_sub_ps(s1, s0)));
    float* o = out + 2 * k;
    _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), _mm_mul_ps(_mm_unpacklo_ps(y, y), volumes)));
    _mm_storeu_ps(o + 4,
                  _mm_add_ps(_mm_loadu_ps(o + 4), _mm_mul_ps(_mm_unpackhi_ps(y, y), volumes)));
  }
  position = p;
  return k;
}
#endif

// Volumes of one run of frames: fixed, or ramping by a step per frame.
struct RunVolumes {
  float left;        // left volume, 1.0 = 255 (full scale)
  float right;       // right volume, 1.0 = 255
  float left_step;   // change per frame; used by ramping runs only
  float right_step;  // change per frame; used by ramping runs only
};

// Mixes n frames of one voice, starting at `position`, into out; returns the
// position after them. No boundary tests: the caller has measured the run.
template <bool kBackward, bool kRamp, bool kClamped>
int64_t MixRun(const int16_t* data, int64_t position, uint64_t step, float* out, int n,
               RunVolumes& vol) {
  if constexpr (kRamp) {
    float left = vol.left;
    float right = vol.right;
    const float left_step = vol.left_step;
    const float right_step = vol.right_step;
    for (int k = 0; k < n; ++k) {
      const float y = Interpolate<kClamped>(data, position);
      out[2 * k] += y * left;
      out[2 * k + 1] += y * right;
      left += left_step;
      right += right_step;
      position = Advance<kBackward>(position, step);
    }
    vol.left = left;
    vol.right = right;
  } else {
    const float left = vol.left;
    const float right = vol.right;
    int k = 0;
#if defined(__SSE2__)
    if constexpr (!kClamped) {
      k = MixSteadyFour<kBackward>(data, position, step, out, n, left, right);
    }
#endif
    for (; k + 2 <= n; k += 2) {
      const float y0 = Interpolate<kClamped>(data, position);
      position = Advance<kBackward>(position, step);
      const float y1 = Interpolate<kClamped>(data, position);
      position = Advance<kBackward>(position, step);
      out[2 * k] += y0 * left;
      out[2 * k + 1] += y0 * right;
      out[2 * k + 2] += y1 * left;
      out[2 * k + 3] += y1 * right;
    }
    if (k < n) {
      const float y = Interpolate<kClamped>(data, position);
      out[2 * k] += y * left;
      out[2 * k + 1] += y * right;
      position = Advance<kBackward>(position, step);
    }
  }
  return position;
}

// Mixes n frames, sending the few frames that would read below index 0
// through the clamped path; everything else takes the plain loop.
template <bool kBackward, bool kRamp>
int64_t MixFrames(const int16_t* data, int64_t position, uint64_t step, float* out, int n,
                  RunVolumes& vol) {
  if (n <= 0) return position;
  // Frames (from the start going forward, from the end going backward)
  // whose integer position is below 0.
  int clamped = 0;
  if constexpr (kBackward) {
    const int64_t last = Advance<true>(position, step * static_cast<uint64_t>(n - 1));
    if (last < 0) {
      int64_t plain = position < 0 ? 0 : (step == 0 ? n : position / static_cast<int64_t>(step) + 1);
      if (plain > n) plain = n;
      clamped = n - static_cast<int>(plain);
    }
    position = MixRun<true, kRamp, false>(data, position, step, out, n - clamped, vol);
    if (clamped > 0) {
      position = MixRun<true, kRamp, true>(data, position, step, out + 2 * (n - clamped), clamped,
                                           vol);
    }
  } else {
    if (position < 0) {
      const uint64_t below = static_cast<uint64_t>(-position);
      const uint64_t frames = step == 0 ? n : (below + step - 1) / step;
      clamped = frames > static_cast<uint64_t>(n) ? n : static_cast<int>(frames);
      position = MixRun<false, kRamp, true>(data, position, step, out, clamped, vol);
    }
    position = MixRun<false, kRamp, false>(data, position, step, out + 2 * clamped, n - clamped,
                                           vol);
  }
  return position;
}

// Divides by the segment divisor (step >> 8) of one voice and call. The
// first boundary of a call pays one 64-bit division for a reciprocal; every
// further boundary (short loops wrap many times per call) costs a multiply
// and one correction, with exactly the quotient of a division.
struct Divider {
  uint32_t divisor;     // step >> 8, or kTinyStepDivisor when that is 0
  uint64_t reciprocal;  // floor((2^64 - 1) / divisor); 0 until first needed
};

// ceil(q / divisor) for q below 2^63.
inline uint64_t CeilDivide(uint64_t q, Divider& d) {
  if (d.reciprocal == 0) d.reciprocal = ~uint64_t{0} / d.divisor;
  // The estimate is the quotient or one less: q times the reciprocal's
  // error stays below 2^64.
  uint64_t quotient =
      static_cast<uint64_t>((static_cast<unsigned __int128>(q) * d.reciprocal) >> 64);
  uint64_t rest = q - quotient * d.divisor;
  if (rest >= d.divisor) {
    ++quotient;
    rest -= d.divisor;
  }
  return quotient + (rest != 0 ? 1 : 0);
}

// Ping-pong turn at the loop end (moving forward) or the loop start (moving
// backward): mirror the position, complement the fraction, reverse.
void TurnPingPong(Voice& v, int64_t loop_start, int64_t loop_length) {
  const int64_t start = loop_start;
  const int64_t end = loop_start + loop_length;
  const int64_t period = 2 * loop_length;
  int64_t p = v.position;
  uint32_t f = v.position_fraction;
  bool backward = v.backward != 0;
  // A turn normally lands inside the loop, or one more turn brings it there.
  // Only a position far outside the loop (a start offset past the loop end
  // on a voice that changed samples) needs more: whole back-and-forth
  // periods are folded off first, so the count of turns stays small.
  for (int turns = 0; turns < 16; ++turns) {
    if (!backward) {
      if (p - end >= period) p -= (p - end) / period * period;
      p = 2 * end - 1 - p + (f == 0 ? 1 : 0);
      f = ~f;
      backward = true;
      if (p >= start) break;
    } else {
      if (start - p > period) p += (start - p) / period * period;
      p = 2 * start - 1 - p - (f == 0 ? 1 : 0);
      f = ~f;
      backward = false;
      if (p - start < loop_length) break;
    }
  }
  // Keep a backward voice from ever starting above the loop end; the rules
  // above never get there from a position a segment can reach.
  if (backward && p > end) p = end;
  v.position = static_cast<int32_t>(p);
  v.position_fraction = f;
  v.backward = backward ? 1 : 0;
}

// Applies the sample's loop rule at a boundary. Returns false when the voice
// stopped (no loop, or loop type 3 at its loop end).
bool ApplyLoopRule(Voice& v) {
  const Sample& s = *v.sample;
  const int64_t start = s.loop_start;
  const int64_t length = s.loop_length;
  if (length > 0 && s.loop_type == 1) {
    const int64_t end = start + length;
    const int64_t p = v.position;
    if (p > end) {
      int64_t past = p - end;  // one step at most overshoots the end: rarely a whole loop
      if (past >= length) past %= length;
      v.position = static_cast<int32_t>(start + past);
    } else {
      v.position = static_cast<int32_t>(p - length);
    }
    return true;
  }
  if (length > 0 && s.loop_type == 2) {
    TurnPingPong(v, start, length);
    return true;
  }
  v.sample = nullptr;
  v.position = 0;
  v.position_fraction = 0;
  return false;
}

// Sets up or continues the de-click ramp for the coming segment.
void SetUpRamp(Voice& v) {
  if (v.ramp_frames_left != 0 &&
      static_cast<uint16_t>(v.right_target) == v.ramp_right_target &&
      static_cast<uint16_t>(v.left_target) == v.ramp_left_target) {
    return;  // the running ramp continues with its steps
  }
  v.ramp_right_target = static_cast<uint16_t>(v.right_target);
  v.ramp_left_target = static_cast<uint16_t>(v.left_target);
  const int32_t right_delta = v.right_target - v.right_current;
  const int32_t left_delta = v.left_target - v.left_current;
  v.right_ramp_step = right_delta != 0 ? static_cast<float>(right_delta) * kRampScale : 0.0f;
  v.left_ramp_step = left_delta != 0 ? static_cast<float>(left_delta) * kRampScale : 0.0f;
  if (right_delta != 0 || left_delta != 0) v.ramp_frames_left = kRampFrames;
}

// Mixes `frames` frames of one playing voice, segment by segment.
void MixVoice(Voice& v, float* out, int frames) {
  int empty_segments = 0;
  const uint64_t step = StepOf(v);  // the mixer never changes it
  Divider divider = {static_cast<uint32_t>(step >> 8), 0};
  if (divider.divisor == 0) divider.divisor = kTinyStepDivisor;
  while (frames > 0) {
    const Sample& s = *v.sample;
    const int64_t position = PositionOf(v);

    // 1. Distance to the next boundary in 32.32.
    int64_t distance;
    if (!v.backward) {
      int64_t end = static_cast<int64_t>(s.loop_start) + s.loop_length;
      if (end <= v.position) end = s.length;
      distance = end * kOne - position;
    } else {
      distance = position - static_cast<int64_t>(s.loop_start) * kOne;
    }
    if (distance < 0) return;  // outside what the direction allows: left silent

    // 2. Frames to the boundary, ceil(scaled / divisor). It only matters up
    // to the frames left: it exceeds them exactly when scaled > frames x
    // divisor, and then nothing needs dividing.
    const uint64_t scaled = static_cast<uint64_t>(distance) >> 8;
    bool on_boundary = false;
    int segment = frames;
    if (scaled <= static_cast<uint64_t>(frames) * divider.divisor) {
      segment = static_cast<int>(CeilDivide(scaled, divider));
      on_boundary = true;
    }

    // 3. Ramp set-up; 4. mixing; 5. storing.
    SetUpRamp(v);
    int mixed = segment;
    int64_t end_position;
    if (v.ramp_frames_left != 0) {
      mixed = segment < v.ramp_frames_left ? segment : v.ramp_frames_left;
      RunVolumes vol = {VolumeToFloat(v.left_current), VolumeToFloat(v.right_current),
                        v.left_ramp_step, v.right_ramp_step};
      end_position = v.backward ? MixFrames<true, true>(s.data, position, step, out, mixed, vol)
                                : MixFrames<false, true>(s.data, position, step, out, mixed, vol);
      v.left_current = FloatToVolume(vol.left);
      v.right_current = FloatToVolume(vol.right);
      v.ramp_frames_left = static_cast<uint16_t>(v.ramp_frames_left - mixed);
      if (v.ramp_frames_left == 0) {
        v.right_ramp_step = 0.0f;
        v.left_ramp_step = 0.0f;
        v.right_current = v.right_target;
        v.left_current = v.left_target;
      }
    } else if (v.left_target == 0 && v.right_target == 0) {
      // Silent and steady: only the position moves, exactly as frame by frame.
      const uint64_t moved = step * static_cast<uint64_t>(mixed);
      const uint64_t p = static_cast<uint64_t>(position);
      end_position = static_cast<int64_t>(v.backward ? p - moved : p + moved);
    } else {
      RunVolumes vol = {VolumeToFloat(v.left_target), VolumeToFloat(v.right_target), 0.0f, 0.0f};
      end_position = v.backward ? MixFrames<true, false>(s.data, position, step, out, mixed, vol)
                                : MixFrames<false, false>(s.data, position, step, out, mixed, vol);
    }
    StorePosition(v, end_position);
    out += 2 * mixed;
    frames -= mixed;
    if (mixed < segment) continue;  // the ramp ended early: measure again

    // 6. The loop rule at the boundary.
    if (on_boundary && !ApplyLoopRule(v)) return;
    empty_segments = segment == 0 ? empty_segments + 1 : 0;
    if (empty_segments > kMaxEmptySegments) return;
  }
}

}  // namespace

void MixVoices(Voice* voices, int voice_count, float* accumulator, int frames) {
  for (int i = 0; i < voice_count; ++i) {
    if (voices[i].sample != nullptr) MixVoice(voices[i], accumulator, frames);
  }
}
