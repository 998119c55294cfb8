#include "player/mixer.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The 8-frame pass needs AVX2 and a compiler that builds single functions
// for it; the CPU is asked once, when the library loads.
#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define XM_MIX_AVX2 1
#include <immintrin.h>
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

// Rounds to the nearest integer, ties to even (the default rounding mode).
inline int32_t FloatToVolume(float volume) {
#if defined(__SSE2__)
  // The conversion lrint makes, without a library call; volumes stay far
  // inside the 32-bit range.
  return _mm_cvtss_si32(_mm_set_ss(volume * 255.0f));
#else
  return static_cast<int32_t>(std::lrint(volume * 255.0f));
#endif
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
// starts at sample 0 (which a segment's rounded frame count can take a hair
// below it) take that path.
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

// How a run's volumes move: not at all, by a step per frame added one frame
// after the other (the engine's own ramps, whose sums are pinned), or by a
// step per frame worked out two frames at a time (the long ramps voices ask
// for; cheaper, and rounded a little differently).
enum RampMode : uint8_t { STEADY, RAMP, LONG_RAMP };

// Volumes of one run of frames: fixed, or ramping by a step per frame.
struct RunVolumes {
  float left;        // left volume, 1.0 = 255 (full scale)
  float right;       // right volume, 1.0 = 255
  float left_step;   // change per frame; used by ramping runs only
  float right_step;  // change per frame; used by ramping runs only
};

#if defined(__SSE2__)
// The sample at the position's integer part (low 16 bits) and its
// successor (high 16 bits), in the lowest lane.
inline __m128i LoadPair(const int16_t* data, int64_t position) {
  int32_t pair;
  std::memcpy(&pair, data + static_cast<int32_t>(position >> 32), sizeof pair);
  return _mm_cvtsi32_si128(pair);
}

// The pairs (as LoadPair) of four frames from `position` on, in lanes 0 to
// 3; moves `position` past them.
template <bool kBackward>
inline __m128i FourPairs(const int16_t* data, int64_t& position, uint64_t step) {
  // One 32-bit load fetches a sample and its successor.
  int64_t p = position;
  const __m128i w0 = LoadPair(data, p);
  p = Advance<kBackward>(p, step);
  const __m128i w1 = LoadPair(data, p);
  p = Advance<kBackward>(p, step);
  const __m128i w2 = LoadPair(data, p);
  p = Advance<kBackward>(p, step);
  const __m128i w3 = LoadPair(data, p);
  position = Advance<kBackward>(p, step);
  return _mm_unpacklo_epi64(_mm_unpacklo_epi32(w0, w1), _mm_unpacklo_epi32(w2, w3));
}

// Four frames at a time in vector lanes, with the same operations as
// Interpolate and the scalar loops on each frame, so the sums are
// bit-identical. Positions advance in scalar 64-bit steps; the fractions'
// low 32 bits advance in the lanes (they carry nothing upward).
struct FourFrames {
  const int16_t* data;     // the sample data
  int64_t position;        // 32.32 position of the next frame
  uint64_t step;           // 32.32 step (subtracted when moving backward)
  __m128i fraction;        // fractions of the next four frames' positions
  __m128i fraction_step;   // what four steps add to each fraction
};

template <bool kBackward>
FourFrames StartFour(const int16_t* data, int64_t position, uint64_t step) {
  const uint32_t lane_step =
      kBackward ? 0u - static_cast<uint32_t>(step) : static_cast<uint32_t>(step);
  // The lanes' offsets depend on the step only, so a run of segments
  // computes them once.
  const __m128i offsets = _mm_setr_epi32(0, static_cast<int>(lane_step),
                                         static_cast<int>(2 * lane_step),
                                         static_cast<int>(3 * lane_step));
  const __m128i f0 = _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(position)));
  return {data, position, step, _mm_add_epi32(f0, offsets),
          _mm_set1_epi32(static_cast<int>(4 * lane_step))};
}

// The interpolated values y of the next four frames, in lanes 0 to 3.
template <bool kBackward>
inline __m128 NextFour(FourFrames& f) {
  const __m128i pairs = FourPairs<kBackward>(f.data, f.position, f.step);
  // Multiply-adds of the 16-bit halves give s[i] and s[i + 1] - s[i] as
  // exact integers; the difference of two 16-bit values is exact in float
  // too, so converting it equals subtracting the converted samples.
  const __m128 s0 = _mm_cvtepi32_ps(_mm_madd_epi16(pairs, _mm_set1_epi32(0x00000001)));
  const __m128 ds = _mm_cvtepi32_ps(_mm_madd_epi16(pairs, _mm_set1_epi32(0x0001FFFF)));
  const __m128 t =
      _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(f.fraction, 1)), _mm_set1_ps(kFractionScale));
  f.fraction = _mm_add_epi32(f.fraction, f.fraction_step);
  return _mm_add_ps(s0, _mm_mul_ps(t, ds));
}

// Lanes (a, a, b, b) of y for frames a and b: each frame's value for its
// left and right side. (A copying shuffle: y stays for the other pair.)
template <int kA, int kB>
inline __m128 TwoFrames(__m128 y) {
  return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(y), _MM_SHUFFLE(kB, kB, kA, kA)));
}

// Adds two frames to the accumulator at `o`: y holds each frame's value
// twice (left and right lane), volumes each frame's left and right volume.
inline void AddTwoFrames(float* o, __m128 y, __m128 volumes) {
  _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), _mm_mul_ps(y, volumes)));
}

// The volumes a pass of four frames applies, carried from pass to pass.
// RAMP keeps the next frame's volumes in lanes 0 and 1 of `volumes`;
// LONG_RAMP keeps frames 0 and 1 in `volumes` and frames 2 and 3 in
// `later`, each pair moved on by `four_steps` per pass; STEADY keeps
// (left, right, left, right) in `volumes`.
struct FourVolumes {
  __m128 volumes;     // left and right volume of frame 0 (and 1)
  __m128 later;       // LONG_RAMP: the volumes of frames 2 and 3
  __m128 steps;       // (left step, right step, 0, 0)
  __m128 four_steps;  // LONG_RAMP: four frames' change of both pairs
};

// A ramp adds its steps one frame after the other, exactly as the scalar
// loop does, with left and right side by side in lanes 0 and 1.
template <RampMode kRamp>
inline FourVolumes StartVolumes(const RunVolumes& vol) {
  FourVolumes v;
  v.volumes = _mm_setr_ps(vol.left, vol.right, vol.left, vol.right);
  v.steps = _mm_setr_ps(vol.left_step, vol.right_step, 0.0f, 0.0f);
  v.later = v.volumes;
  v.four_steps = v.steps;
  if constexpr (kRamp == LONG_RAMP) {
    const __m128 pair_steps = _mm_movelh_ps(v.steps, v.steps);
    v.volumes = _mm_add_ps(v.volumes, _mm_movelh_ps(_mm_setzero_ps(), v.steps));
    v.later = _mm_add_ps(v.volumes, _mm_add_ps(pair_steps, pair_steps));
    v.four_steps =
        _mm_add_ps(_mm_add_ps(pair_steps, pair_steps), _mm_add_ps(pair_steps, pair_steps));
  }
  return v;
}

// The volumes of the next frame, for the scalar frames after the passes.
template <RampMode kRamp>
inline void StoreVolumes(const FourVolumes& v, RunVolumes& vol) {
  if constexpr (kRamp != STEADY) {
    vol.left = _mm_cvtss_f32(v.volumes);
    vol.right = _mm_cvtss_f32(_mm_shuffle_ps(v.volumes, v.volumes, 1));
  }
}

// A RAMP's volumes of four frames, one step after the other: frames 0 and 1
// in `first`, 2 and 3 in `second`; `volumes` moves on to frame 4's.
inline void RampFour(__m128& volumes, __m128 steps, __m128& first, __m128& second) {
  const __m128 v1 = _mm_add_ps(volumes, steps);
  const __m128 v2 = _mm_add_ps(v1, steps);
  const __m128 v3 = _mm_add_ps(v2, steps);
  first = _mm_movelh_ps(volumes, v1);
  second = _mm_movelh_ps(v2, v3);
  volumes = _mm_add_ps(v3, steps);
}

// Mixes four frames at `o` and moves f and v past them.
template <bool kBackward, RampMode kRamp>
inline void MixFourPass(FourFrames& f, FourVolumes& v, float* o) {
  const __m128 y = NextFour<kBackward>(f);
  if constexpr (kRamp == RAMP) {
    __m128 first, second;
    RampFour(v.volumes, v.steps, first, second);
    AddTwoFrames(o, TwoFrames<0, 1>(y), first);
    AddTwoFrames(o + 4, TwoFrames<2, 3>(y), second);
  } else if constexpr (kRamp == LONG_RAMP) {
    AddTwoFrames(o, TwoFrames<0, 1>(y), v.volumes);
    AddTwoFrames(o + 4, TwoFrames<2, 3>(y), v.later);
    v.volumes = _mm_add_ps(v.volumes, v.four_steps);
    v.later = _mm_add_ps(v.later, v.four_steps);
  } else {
    AddTwoFrames(o, TwoFrames<0, 1>(y), v.volumes);
    AddTwoFrames(o + 4, TwoFrames<2, 3>(y), v.volumes);
  }
}

// Mixes the first n - n % 4 frames four per pass and returns how many that
// was; `position` and a ramp's volumes move past them.
template <bool kBackward, RampMode kRamp>
int MixFour(const int16_t* data, int64_t& position, uint64_t step, float* out, int n,
            RunVolumes& vol) {
  FourFrames f = StartFour<kBackward>(data, position, step);
  FourVolumes v = StartVolumes<kRamp>(vol);
  int k = 0;
  // Eight frames per pass halve the loop's own instructions.
#pragma GCC unroll 2
  for (; k + 4 <= n; k += 4) MixFourPass<kBackward, kRamp>(f, v, out + 2 * k);
  position = f.position;
  StoreVolumes<kRamp>(v, vol);
  return k;
}

#if defined(XM_MIX_AVX2)
// Eight frames at a time in the lanes of 256-bit vectors: the same
// operations on each frame as NextFour, with the fractions of eight frames.
// Compiled for AVX2 alone, function by function: FMA stays off, so no
// multiply and add are fused and every frame rounds as on the other paths.
struct EightFrames {
  const int16_t* data;    // the sample data
  int64_t position;       // 32.32 position of the next frame
  uint64_t step;          // 32.32 step (subtracted when moving backward)
  __m256i fraction;       // fractions of the next eight frames' positions
  __m256i fraction_step;  // what eight steps add to each fraction
};

template <bool kBackward>
__attribute__((target("avx2"))) EightFrames StartEight(const int16_t* data, int64_t position,
                                                        uint64_t step) {
  const uint32_t lane_step =
      kBackward ? 0u - static_cast<uint32_t>(step) : static_cast<uint32_t>(step);
  const auto times = [lane_step](uint32_t k) { return static_cast<int>(k * lane_step); };
  const __m256i offsets = _mm256_setr_epi32(0, times(1), times(2), times(3), times(4), times(5),
                                            times(6), times(7));
  const __m256i f0 = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(position)));
  return {data, position, step, _mm256_add_epi32(f0, offsets),
          _mm256_set1_epi32(static_cast<int>(8 * lane_step))};
}

// The interpolated values y of the next eight frames, in lanes 0 to 7.
template <bool kBackward>
__attribute__((target("avx2"))) inline __m256 NextEight(EightFrames& f) {
  const __m128i low = FourPairs<kBackward>(f.data, f.position, f.step);
  const __m128i high = FourPairs<kBackward>(f.data, f.position, f.step);
  const __m256i pairs = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
  const __m256 s0 = _mm256_cvtepi32_ps(_mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00000001)));
  const __m256 ds = _mm256_cvtepi32_ps(_mm256_madd_epi16(pairs, _mm256_set1_epi32(0x0001FFFF)));
  const __m256 t = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(f.fraction, 1)),
                                 _mm256_set1_ps(kFractionScale));
  f.fraction = _mm256_add_epi32(f.fraction, f.fraction_step);
  return _mm256_add_ps(s0, _mm256_mul_ps(t, ds));
}

// Lanes (a, a, a + 1, a + 1, .., a + 3, a + 3) of y: four frames' values,
// each for its left and right side.
template <int kA>
__attribute__((target("avx2"))) inline __m256 FourFramesOf(__m256 y) {
  return _mm256_permutevar8x32_ps(
      y, _mm256_setr_epi32(kA, kA, kA + 1, kA + 1, kA + 2, kA + 2, kA + 3, kA + 3));
}

// Adds four frames to the accumulator at `o`, as AddTwoFrames does two.
__attribute__((target("avx2"))) inline void AddFourFrames(float* o, __m256 y, __m256 volumes) {
  _mm256_storeu_ps(o, _mm256_add_ps(_mm256_loadu_ps(o), _mm256_mul_ps(y, volumes)));
}

// Two 128-bit halves as one vector, `low` in lanes 0 to 3.
__attribute__((target("avx2"))) inline __m256 Join(__m128 low, __m128 high) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
}

// MixFour's work eight frames per pass: the same frames, volumes and sums.
// The volumes take the very additions of MixFour's passes in the same
// order: a RAMP adds its step frame by frame; a LONG_RAMP applies the pair
// state of one four-frame pass to frames 0 to 3 and that state plus
// four_steps to frames 4 to 7, then adds four_steps once more. When four
// frames are left over, one pass of MixFour's carries on from that state.
template <bool kBackward, RampMode kRamp>
__attribute__((target("avx2"))) int MixEight(const int16_t* data, int64_t& position,
                                             uint64_t step, float* out, int n,
                                             RunVolumes& vol) {
  EightFrames f = StartEight<kBackward>(data, position, step);
  FourVolumes v = StartVolumes<kRamp>(vol);
  __m256 volumes = Join(v.volumes, v.later);  // frames 0 to 3; RAMP builds its own
  const __m256 four_steps = Join(v.four_steps, v.four_steps);
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m256 y = NextEight<kBackward>(f);
    float* o = out + 2 * k;
    if constexpr (kRamp == RAMP) {
      __m128 v01, v23, v45, v67;
      RampFour(v.volumes, v.steps, v01, v23);
      RampFour(v.volumes, v.steps, v45, v67);
      AddFourFrames(o, FourFramesOf<0>(y), Join(v01, v23));
      AddFourFrames(o + 8, FourFramesOf<4>(y), Join(v45, v67));
    } else if constexpr (kRamp == LONG_RAMP) {
      const __m256 next = _mm256_add_ps(volumes, four_steps);
      AddFourFrames(o, FourFramesOf<0>(y), volumes);
      AddFourFrames(o + 8, FourFramesOf<4>(y), next);
      volumes = _mm256_add_ps(next, four_steps);
    } else {
      AddFourFrames(o, FourFramesOf<0>(y), volumes);
      AddFourFrames(o + 8, FourFramesOf<4>(y), volumes);
    }
  }
  if constexpr (kRamp == LONG_RAMP) {
    v.volumes = _mm256_castps256_ps128(volumes);
    v.later = _mm256_extractf128_ps(volumes, 1);
  }
  if (k + 4 <= n) {
    FourFrames four = StartFour<kBackward>(data, f.position, step);
    MixFourPass<kBackward, kRamp>(four, v, out + 2 * k);
    f.position = four.position;
    k += 4;
  }
  position = f.position;
  StoreVolumes<kRamp>(v, vol);
  return k;
}

bool CpuHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}

// Whether MixRun takes the 8-frame pass: the CPU has AVX2 and no test or
// benchmark has turned it off. Read without ordering: both passes give the
// same sums.
std::atomic<bool> g_wide_path{CpuHasAvx2()};
#endif
#endif

// Mixes n frames of one voice, starting at `position`, into out; returns the
// position after them. No boundary tests: the caller has measured the run.
// A ramping run moves vol's volumes on; a steady one leaves vol as it is.
template <bool kBackward, RampMode kRamp, bool kClamped>
int64_t MixRun(const int16_t* data, int64_t position, uint64_t step, float* out, int n,
               RunVolumes& vol) {
  int k = 0;
#if defined(XM_MIX_AVX2)
  if constexpr (!kClamped) {
    k = g_wide_path.load(std::memory_order_relaxed)
            ? MixEight<kBackward, kRamp>(data, position, step, out, n, vol)
            : MixFour<kBackward, kRamp>(data, position, step, out, n, vol);
  }
#elif defined(__SSE2__)
  if constexpr (!kClamped) k = MixFour<kBackward, kRamp>(data, position, step, out, n, vol);
#endif
  // The last n % 4 frames, or every frame that reads clamped.
  float left = vol.left;
  float right = vol.right;
  for (; k < n; ++k) {
    const float y = Interpolate<kClamped>(data, position);
    out[2 * k] += y * left;
    out[2 * k + 1] += y * right;
    if constexpr (kRamp != STEADY) {
      left += vol.left_step;
      right += vol.right_step;
    }
    position = Advance<kBackward>(position, step);
  }
  if constexpr (kRamp != STEADY) {
    vol.left = left;
    vol.right = right;
  }
  return position;
}

// Mixes n frames, sending the few frames that would read below index 0
// through the clamped path; everything else takes the plain loop.
template <bool kBackward, RampMode kRamp>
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

// Where a voice is in its sample. The segment loop works on this copy and
// writes it back to the voice once, when the call is done with the voice.
struct Place {
  int64_t position;  // 32.32 play position
  bool backward;     // moving backward through a ping-pong loop
};

// The integer part of a 32.32 position, as the voice stores it.
inline int32_t WholeOf(int64_t position) {
  return static_cast<int32_t>(static_cast<uint64_t>(position) >> 32);
}

// A 32.32 position from an integer part (kept to its low 32 bits, as the
// voice stores it) and a fraction.
inline int64_t PositionFrom(int64_t whole, uint32_t fraction) {
  return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(whole)) << 32 |
                              fraction);
}

// The image of a position mirrored at a whole sample `edge`, as the
// ping-pong turns take it. Between samples the integer part becomes
// 2 x edge - 1 - p and the fraction its complement (the image less 2^-32);
// on a whole sample the image is exact, 2 x edge - p with fraction 0, so a
// voice that reaches the loop end exactly turns at that sample and the
// interpolation never leans on what lies past the loop.
struct Image {
  int64_t whole;      // integer part
  uint32_t fraction;  // fraction, 2^-32 sample
};

inline Image MirrorAt(int64_t edge, int64_t p, uint32_t f) {
  if (f == 0) return {2 * edge - p, 0};
  return {2 * edge - 1 - p, ~f};
}

// Ping-pong turn at the loop end (moving forward) or the loop start (moving
// backward): mirror the position there and reverse. Out of line:
// ApplyLoopRule takes the common single turn itself, and inlined this would
// crowd the registers of the segment loops.
[[gnu::noinline]] Place TurnPingPong(Place place, int64_t loop_start, int64_t loop_length) {
  const int64_t start = loop_start;
  const int64_t end = loop_start + loop_length;
  const int64_t period = 2 * loop_length;
  Image at = {WholeOf(place.position), static_cast<uint32_t>(place.position)};
  bool backward = place.backward;
  // A turn normally lands inside the loop, or one more turn brings it there.
  // Only a position far outside the loop (a start offset past the loop end
  // on a voice that changed samples) needs more: whole back-and-forth
  // periods are folded off first, so the count of turns stays small.
  for (int turns = 0; turns < 16; ++turns) {
    if (!backward) {
      if (at.whole - end >= period) at.whole -= (at.whole - end) / period * period;
      at = MirrorAt(end, at.whole, at.fraction);
      backward = true;
      if (at.whole >= start) break;
    } else {
      if (start - at.whole > period) at.whole += (start - at.whole) / period * period;
      at = MirrorAt(start, at.whole, at.fraction);
      backward = false;
      if (at.whole - start < loop_length) break;
    }
  }
  // Keep a backward voice from ever starting above the loop end; the rules
  // above never get there from a position a segment can reach.
  if (backward && at.whole > end) at = {end, 0};
  return {PositionFrom(at.whole, at.fraction), backward};
}

// Applies the sample's loop rule at a boundary. Returns false when the voice
// stops there (no loop, or loop type 3 at its loop end).
inline bool ApplyLoopRule(const Sample& s, Place& place) {
  const int64_t start = s.loop_start;
  const int64_t length = s.loop_length;
  if (length > 0 && s.loop_type == 1) {
    const int64_t end = start + length;
    const int64_t p = WholeOf(place.position);
    int64_t whole = p - length;
    if (p > end) {
      int64_t past = p - end;  // one step at most overshoots the end: rarely a whole loop
      if (past >= length) past %= length;
      whole = start + past;
    }
    place.position = PositionFrom(whole, static_cast<uint32_t>(place.position));
    return true;
  }
  if (length > 0 && s.loop_type == 2) {
    // Nearly every turn is a single one that lands inside the loop: that
    // case is done here, with the first pass of TurnPingPong's rules.
    const int64_t p = WholeOf(place.position);
    const uint32_t f = static_cast<uint32_t>(place.position);
    if (!place.backward) {
      const int64_t end = start + length;
      const Image turned = MirrorAt(end, p, f);
      if (p - end < 2 * length && turned.whole >= start && turned.whole <= end) {
        place = {PositionFrom(turned.whole, turned.fraction), true};
        return true;
      }
    } else {
      const Image turned = MirrorAt(start, p, f);
      if (start - p <= 2 * length && turned.whole - start < length) {
        place = {PositionFrom(turned.whole, turned.fraction), false};
        return true;
      }
    }
    place = TurnPingPong(place, start, length);
    return true;
  }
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
  const float scale = v.ramp_length != 0 ? v.ramp_scale : kRampScale;
  v.right_ramp_step = right_delta != 0 ? static_cast<float>(right_delta) * scale : 0.0f;
  v.left_ramp_step = left_delta != 0 ? static_cast<float>(left_delta) * scale : 0.0f;
  if (right_delta != 0 || left_delta != 0) {
    v.ramp_frames_left = v.ramp_length != 0 ? v.ramp_length : kRampFrames;
  }
}

// The next segment of a voice: how many frames it runs and whether it ends
// on the boundary (where the loop rule applies) or with the call.
struct Segment {
  int frames;        // 0..frames left in the call
  bool on_boundary;  // true when the segment ends on the boundary
};

// Measures the segment that starts at `place`. Returns false when the
// position lies outside what the direction allows.
inline bool MeasureSegment(const Sample& s, const Place& place, Divider& divider, int frames,
                           Segment& segment) {
  // 1. Distance to the next boundary in 32.32.
  int64_t distance;
  if (!place.backward) {
    int64_t end = static_cast<int64_t>(s.loop_start) + s.loop_length;
    if (end <= WholeOf(place.position)) end = s.length;
    distance = end * kOne - place.position;
  } else {
    distance = place.position - static_cast<int64_t>(s.loop_start) * kOne;
  }
  if (distance < 0) return false;

  // 2. Frames to the boundary, ceil(scaled / divisor). It only matters up
  // to the frames left: it exceeds them exactly when scaled > frames x
  // divisor, and then nothing needs dividing.
  const uint64_t scaled = static_cast<uint64_t>(distance) >> 8;
  if (scaled <= static_cast<uint64_t>(frames) * divider.divisor) {
    segment = {static_cast<int>(CeilDivide(scaled, divider)), true};
  } else {
    segment = {frames, false};
  }
  return true;
}

// What follows a segment.
enum SegmentEnd : uint8_t {
  NEXT_SEGMENT,  // measure the next one
  VOICE_LEFT,    // leave the voice for the rest of the call (it keeps taking empty segments)
  VOICE_STOPS,   // the loop rule stopped the voice
};

// Applies the loop rule after a segment.
inline SegmentEnd EndSegment(const Sample& s, Place& place, const Segment& segment,
                             int& empty_segments) {
  if (segment.on_boundary && !ApplyLoopRule(s, place)) return VOICE_STOPS;
  empty_segments = segment.frames == 0 ? empty_segments + 1 : 0;
  return empty_segments <= kMaxEmptySegments ? NEXT_SEGMENT : VOICE_LEFT;
}

// Runs the rest of the call for a voice whose ramp is over, from the
// measured `segment` on. Its volumes are the targets until the sequencer
// changes them, after this call, so nothing is set up again between
// segments. A silent voice (both targets 0) only moves, along the same
// segments and loop rules as a mixed one: short loops wrap many times per
// call, and this keeps each wrap cheap. Returns false when the voice stops.
template <bool kSilent>
bool RunSteady(const Voice& v, Place& place, uint64_t step, Divider& divider, float* out,
               int frames, Segment segment, int empty_segments) {
  const Sample& s = *v.sample;
  RunVolumes vol = {VolumeToFloat(v.left_target), VolumeToFloat(v.right_target), 0.0f, 0.0f};
  for (;;) {
    if constexpr (kSilent) {
      const uint64_t moved = step * static_cast<uint64_t>(segment.frames);
      const uint64_t p = static_cast<uint64_t>(place.position);
      place.position = static_cast<int64_t>(place.backward ? p - moved : p + moved);
    } else {
      place.position =
          place.backward
              ? MixFrames<true, STEADY>(s.data, place.position, step, out, segment.frames, vol)
              : MixFrames<false, STEADY>(s.data, place.position, step, out, segment.frames, vol);
      out += 2 * segment.frames;
    }
    frames -= segment.frames;
    const SegmentEnd end = EndSegment(s, place, segment, empty_segments);
    if (end != NEXT_SEGMENT) return end != VOICE_STOPS;
    if (frames <= 0 || !MeasureSegment(s, place, divider, frames, segment)) return true;
  }
}

// Mixes `frames` frames of one playing voice, segment by segment, moving
// `place`. Returns false when the voice stops.
bool MixSegments(Voice& v, Place& place, float* out, int frames) {
  const Sample& s = *v.sample;
  int empty_segments = 0;
  const uint64_t step = StepOf(v);  // the mixer never changes it
  Divider divider = {static_cast<uint32_t>(step >> 8), 0};
  if (divider.divisor == 0) divider.divisor = kTinyStepDivisor;
  while (frames > 0) {
    Segment segment;
    if (!MeasureSegment(s, place, divider, frames, segment)) return true;  // left silent

    // 3. Ramp set-up; 4. mixing; 5. storing.
    SetUpRamp(v);
    if (v.ramp_frames_left == 0) {
      if (v.left_target != 0 || v.right_target != 0) {
        return RunSteady<false>(v, place, step, divider, out, frames, segment, empty_segments);
      }
      // A released voice has faded out for good: its channel plays on the
      // other voice, and reusing this one sets it up afresh. Stopping it
      // saves moving it through its loop, unheard, for nothing.
      if (v.released != 0) return false;
      return RunSteady<true>(v, place, step, divider, out, frames, segment, empty_segments);
    }
    const int mixed = segment.frames < v.ramp_frames_left ? segment.frames : v.ramp_frames_left;
    RunVolumes vol = {VolumeToFloat(v.left_current), VolumeToFloat(v.right_current),
                      v.left_ramp_step, v.right_ramp_step};
    if (v.ramp_length == 0) {
      place.position = place.backward
                           ? MixFrames<true, RAMP>(s.data, place.position, step, out, mixed, vol)
                           : MixFrames<false, RAMP>(s.data, place.position, step, out, mixed, vol);
    } else {
      place.position =
          place.backward ? MixFrames<true, LONG_RAMP>(s.data, place.position, step, out, mixed, vol)
                         : MixFrames<false, LONG_RAMP>(s.data, place.position, step, out, mixed, vol);
    }
    v.left_current = FloatToVolume(vol.left);
    v.right_current = FloatToVolume(vol.right);
    v.ramp_frames_left = static_cast<uint16_t>(v.ramp_frames_left - mixed);
    if (v.ramp_frames_left == 0) {
      v.right_ramp_step = 0.0f;
      v.left_ramp_step = 0.0f;
      v.right_current = v.right_target;
      v.left_current = v.left_target;
    }
    out += 2 * mixed;
    frames -= mixed;
    if (mixed < segment.frames) continue;  // the ramp ended early: measure again

    // 6. The loop rule at the boundary.
    const SegmentEnd end = EndSegment(s, place, segment, empty_segments);
    if (end != NEXT_SEGMENT) return end != VOICE_STOPS;
  }
  return true;
}

// Mixes `frames` frames of one playing voice and stores where it got to.
void MixVoice(Voice& v, float* out, int frames) {
  Place place = {PositionOf(v), v.backward != 0};
  if (MixSegments(v, place, out, frames)) {
    StorePosition(v, place.position);
    v.backward = place.backward ? 1 : 0;
  } else {
    v.sample = nullptr;
    v.position = 0;
    v.position_fraction = 0;
  }
}

}  // namespace

bool SetMixerWidePath(bool enabled) {
#if defined(XM_MIX_AVX2)
  g_wide_path.store(enabled && CpuHasAvx2(), std::memory_order_relaxed);
  return g_wide_path.load(std::memory_order_relaxed);
#else
  (void)enabled;
  return false;
#endif
}

void MixVoices(Voice* voices, int voice_count, float* accumulator, int frames) {
  for (int i = 0; i < voice_count; ++i) {
    if (voices[i].sample != nullptr) MixVoice(voices[i], accumulator, frames);
  }
}
