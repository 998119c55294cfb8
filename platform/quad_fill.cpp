#include "platform/quad_fill.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

namespace {

constexpr uint32_t kRedBlue = 0x00FF00FF;
constexpr uint32_t kGreen = 0x0000FF00;
constexpr uint32_t kColour = 0x00FFFFFF;
constexpr int64_t kSub = 256;  // corner coordinates are kept in 1/256 pixel

// Factor codes as in quads.h.
constexpr int32_t kZero = 1;
constexpr int32_t kOne = 2;
constexpr int32_t kSourceAlpha = 5;
constexpr int32_t kInverseSourceAlpha = 6;

uint32_t FactorOf(int32_t code, int32_t alpha) {
  switch (code) {
    case kOne: return 255;
    case kSourceAlpha: return static_cast<uint32_t>(alpha);
    case kInverseSourceAlpha: return static_cast<uint32_t>(255 - alpha);
    case kZero:
    default: return 0;
  }
}

// round(c * f / 255) in each channel of c, for f from 0 to 255. Red and
// blue share one multiply: each 16-bit lane stays below 65536.
inline uint32_t ScaleColour(uint32_t colour, uint32_t factor) {
  uint32_t red_blue = (colour & kRedBlue) * factor + 0x00800080u;
  red_blue = ((red_blue + ((red_blue >> 8) & kRedBlue)) >> 8) & kRedBlue;
  uint32_t green = ((colour >> 8) & 0xFF) * factor + 0x80u;
  green = (green + (green >> 8)) >> 8;
  return red_blue | (green << 8);
}

// Per-byte sum saturating at 255.
inline uint32_t AddSaturated(uint32_t a, uint32_t b) {
  const __m128i sum = _mm_adds_epu8(_mm_cvtsi32_si128(static_cast<int>(a)),
                                    _mm_cvtsi32_si128(static_cast<int>(b)));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(sum));
}

// (a * (256 - f) + b * f) >> 8 in each channel, f from 0 to 255.
inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t f) {
  const uint32_t g = 256 - f;
  const uint32_t red_blue = (((a & kRedBlue) * g + (b & kRedBlue) * f) >> 8) & kRedBlue;
  const uint32_t green = (((a & kGreen) * g + (b & kGreen) * f) >> 8) & kGreen;
  return red_blue | green;
}

// The general blend of the header, with coverage k (0..256).
inline uint32_t Blend(uint32_t source, uint32_t destination, uint32_t fs, uint32_t fd,
                      uint32_t coverage) {
  const uint32_t keep = (256 - coverage) * 255 + coverage * fd;  // destination weight * 65280
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t scaled = ((source >> shift) & 0xFF) * fs + 128;
    const uint32_t from_source = (scaled + (scaled >> 8)) >> 8;
    const uint32_t from_destination = (((destination >> shift) & 0xFF) * keep + 32640) / 65280;
    out |= std::min<uint32_t>(255, from_source + from_destination) << shift;
  }
  return out;
}

struct Sampler {
  const uint32_t* pixels;
  int64_t width;
  int64_t max_x;  // width - 1
  int64_t max_y;  // height - 1
  uint32_t key;
  uint32_t fs;
  uint32_t fd;
  const ColourExtent* colour;  // where the texture is not black, or null
};

// Spans. u and v are texture coordinates in 16.16 texels at the first
// pixel's centre (less half a texel for bilinear sampling), du and dv their
// steps per pixel. kAdditive: the destination factor is one, so only the
// source term is added; kBlackKey: the key colour is black, which adds
// nothing anyway, so key texels need no test of their own there. kClamp:
// some sample of the span may reach past the texture's edge.

template <bool kAdditive, bool kClamp>
void NearestSpan(uint32_t* out, int32_t count, int64_t u, int64_t v, int64_t du, int64_t dv,
                 const Sampler& s) {
  for (int32_t i = 0; i < count; ++i, u += du, v += dv) {
    int64_t tx = u >> 16;
    int64_t ty = v >> 16;
    if constexpr (kClamp) {
      tx = std::clamp<int64_t>(tx, 0, s.max_x);
      ty = std::clamp<int64_t>(ty, 0, s.max_y);
    }
    const uint32_t texel = s.pixels[ty * s.width + tx] & kColour;
    if (texel == s.key) continue;
    if constexpr (kAdditive) {
      if (texel != 0) out[i] = AddSaturated(out[i], ScaleColour(texel, s.fs));
    } else {
      out[i] = Blend(texel, out[i], s.fs, s.fd, 256);
    }
  }
}

// The 2x2 footprint of a bilinear sample: its texels (colour bits only)
// and the weights fu, fv (0..255) toward the right column and lower row.
struct Footprint {
  uint64_t top;     // t00 in the low half, t10 in the high half
  uint64_t bottom;  // t01, t11
  uint32_t fu;
  uint32_t fv;
};

constexpr uint64_t kColourPair = 0x00FFFFFF00FFFFFFull;

template <bool kClamp>
inline Footprint FootprintAt(int64_t u, int64_t v, const Sampler& s) {
  int64_t left = u >> 16;
  int64_t top_row = v >> 16;
  Footprint f;
  f.fu = static_cast<uint32_t>(u >> 8) & 0xFF;
  f.fv = static_cast<uint32_t>(v >> 8) & 0xFF;
  if constexpr (kClamp) {
    const int64_t right = std::clamp<int64_t>(left + 1, 0, s.max_x);
    const int64_t bottom_row = std::clamp<int64_t>(top_row + 1, 0, s.max_y);
    left = std::clamp<int64_t>(left, 0, s.max_x);
    top_row = std::clamp<int64_t>(top_row, 0, s.max_y);
    const uint32_t* top = s.pixels + top_row * s.width;
    const uint32_t* bottom = s.pixels + bottom_row * s.width;
    f.top = (top[left] | uint64_t{top[right]} << 32) & kColourPair;
    f.bottom = (bottom[left] | uint64_t{bottom[right]} << 32) & kColourPair;
  } else {
    // Both columns side by side in memory: one load per row.
    const uint32_t* top = s.pixels + top_row * s.width + left;
    std::memcpy(&f.top, top, 8);
    std::memcpy(&f.bottom, top + s.width, 8);
    f.top &= kColourPair;
    f.bottom &= kColourPair;
  }
  return f;
}

// Weight vectors for the lerps in 16-bit lanes: kSplat[f] is f in all
// eight lanes (f = 0..256), kPair[f] is 256 - f in the low four lanes and
// f in the high four (one texel's channels each).
struct WeightTables {
  alignas(16) uint16_t splat[257][8];
  alignas(16) uint16_t pair[256][8];
};

constexpr WeightTables MakeWeightTables() {
  WeightTables t{};
  for (int f = 0; f <= 256; ++f) {
    for (int lane = 0; lane < 8; ++lane) t.splat[f][lane] = static_cast<uint16_t>(f);
  }
  for (int f = 0; f < 256; ++f) {
    for (int lane = 0; lane < 8; ++lane) t.pair[f][lane] = static_cast<uint16_t>(lane < 4 ? 256 - f : f);
  }
  return t;
}

constexpr WeightTables kWeights = MakeWeightTables();

inline __m128i Load(const uint16_t (&lanes)[8]) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
}

// Every lerp and scaling below is exact in 16-bit lanes: no sum of products
// passes 255 * 256, so the lanes give what the scalar formulas of the
// header give.

// lerp between two texels held in 16-bit lanes as [left | right], with the
// weight f toward the right: the result in the low four lanes.
inline __m128i LerpAcross(__m128i pair, uint32_t f) {
  const __m128i weighted = _mm_mullo_epi16(pair, Load(kWeights.pair[f]));
  return _mm_srli_epi16(_mm_add_epi16(weighted, _mm_srli_si128(weighted, 8)), 8);
}

// The same for two pixels at once, each pair with its own weight: pixel a
// in the low four lanes, pixel b in the high four.
inline __m128i LerpAcrossTwo(__m128i pair_a, uint32_t fa, __m128i pair_b, uint32_t fb) {
  const __m128i a = _mm_mullo_epi16(pair_a, Load(kWeights.pair[fa]));
  const __m128i b = _mm_mullo_epi16(pair_b, Load(kWeights.pair[fb]));
  return _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b)), 8);
}

// lerp(upper, lower, fv) in every 16-bit lane, with up = 256 - fv and
// down = fv in all lanes: the lerp down a texel column.
inline __m128i LerpDown(__m128i upper, __m128i lower, __m128i up, __m128i down) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(upper, up), _mm_mullo_epi16(lower, down)),
                        8);
}

// round(c * fs / 255) in every 16-bit lane, fs in all lanes: the arithmetic
// of ScaleColour.
inline __m128i ScaleLanes(__m128i colour, __m128i fs) {
  const __m128i scaled = _mm_add_epi16(_mm_mullo_epi16(colour, fs), _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(scaled, _mm_srli_epi16(scaled, 8)), 8);
}

// dst + round(colour * fs / 255) per channel, saturating; colour in the low
// four 16-bit lanes, fs in all lanes. The same arithmetic as ScaleColour
// and AddSaturated, four lanes at once.
inline uint32_t AddScaled(__m128i colour, __m128i fs, uint32_t destination) {
  const __m128i scaled = ScaleLanes(colour, fs);
  const __m128i packed = _mm_packus_epi16(scaled, scaled);
  return static_cast<uint32_t>(
      _mm_cvtsi128_si32(_mm_adds_epu8(packed, _mm_cvtsi32_si128(static_cast<int>(destination)))));
}

// out[0..1] + two pixels of scaled colour (8 lanes), saturating.
inline void AddTwo(uint32_t* out, __m128i scaled) {
  __m128i* pixels = reinterpret_cast<__m128i*>(out);
  const __m128i packed = _mm_packus_epi16(scaled, scaled);
  _mm_storel_epi64(pixels, _mm_adds_epu8(_mm_loadl_epi64(pixels), packed));
}

// out[0..3] + four pixels of scaled colour, saturating.
inline void AddFour(uint32_t* out, __m128i scaled_01, __m128i scaled_23) {
  __m128i* pixels = reinterpret_cast<__m128i*>(out);
  _mm_storeu_si128(pixels,
                   _mm_adds_epu8(_mm_loadu_si128(pixels), _mm_packus_epi16(scaled_01, scaled_23)));
}

// Key texels of a footprint become transparent black.
inline void DropKey(Footprint& f, uint32_t key) {
  const uint64_t keys = key | uint64_t{key} << 32;
  for (uint64_t* pair : {&f.top, &f.bottom}) {
    const uint64_t equal = ~(*pair ^ keys);  // all ones in a half that equals the key
    uint64_t mask = 0;
    if ((equal & 0xFFFFFFFFull) == 0xFFFFFFFFull) mask |= 0xFFFFFFFFull;
    if ((equal >> 32) == 0xFFFFFFFFull) mask |= 0xFFFFFFFF00000000ull;
    *pair &= ~mask;
  }
}

// A footprint lerped down both its columns: [left | right] in 16-bit lanes.
inline __m128i DownBothColumns(const Footprint& f) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i top = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<int64_t>(f.top)), zero);
  const __m128i bottom = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<int64_t>(f.bottom)), zero);
  return LerpDown(top, bottom, Load(kWeights.splat[256 - f.fv]), Load(kWeights.splat[f.fv]));
}

template <bool kBlackKey, bool kClamp>
void AdditiveBilinearSpan(uint32_t* out, int32_t count, int64_t u, int64_t v, int64_t du,
                          int64_t dv, const Sampler& s) {
  const __m128i fs = _mm_set1_epi16(static_cast<int16_t>(s.fs));
  int32_t i = 0;
  // Two pixels at a time: the lerps across, the scaling and the add share
  // their registers.
  for (; i + 2 <= count; i += 2, u += 2 * du, v += 2 * dv) {
    Footprint a = FootprintAt<kClamp>(u, v, s);
    Footprint b = FootprintAt<kClamp>(u + du, v + dv, s);
    if constexpr (!kBlackKey) {
      DropKey(a, s.key);
      DropKey(b, s.key);
    }
    if ((a.top | a.bottom | b.top | b.bottom) == 0) continue;  // black adds nothing
    const __m128i colour = LerpAcrossTwo(DownBothColumns(a), a.fu, DownBothColumns(b), b.fu);
    AddTwo(out + i, ScaleLanes(colour, fs));
  }
  if (i < count) {
    Footprint f = FootprintAt<kClamp>(u, v, s);
    if constexpr (!kBlackKey) DropKey(f, s.key);
    if ((f.top | f.bottom) != 0) {
      out[i] = AddScaled(LerpAcross(DownBothColumns(f), f.fu), fs, out[i]);
    }
  }
}

template <bool kClamp>
void BlendedBilinearSpan(uint32_t* out, int32_t count, int64_t u, int64_t v, int64_t du,
                         int64_t dv, const Sampler& s) {
  for (int32_t i = 0; i < count; ++i, u += du, v += dv) {
    const Footprint f = FootprintAt<kClamp>(u, v, s);
    uint32_t t00 = static_cast<uint32_t>(f.top);
    uint32_t t10 = static_cast<uint32_t>(f.top >> 32);
    uint32_t t01 = static_cast<uint32_t>(f.bottom);
    uint32_t t11 = static_cast<uint32_t>(f.bottom >> 32);
    const uint32_t c00 = t00 != s.key ? 256 : 0;
    const uint32_t c10 = t10 != s.key ? 256 : 0;
    const uint32_t c01 = t01 != s.key ? 256 : 0;
    const uint32_t c11 = t11 != s.key ? 256 : 0;
    if ((c00 | c10 | c01 | c11) == 0) continue;
    t00 = c00 != 0 ? t00 : 0;
    t10 = c10 != 0 ? t10 : 0;
    t01 = c01 != 0 ? t01 : 0;
    t11 = c11 != 0 ? t11 : 0;
    const uint32_t coverage = ((c00 * (256 - f.fv) + c01 * f.fv) * (256 - f.fu) +
                               (c10 * (256 - f.fv) + c11 * f.fv) * f.fu) >> 16;
    const uint32_t colour = Lerp(Lerp(t00, t01, f.fv), Lerp(t10, t11, f.fv), f.fu);
    out[i] = Blend(colour, out[i], s.fs, s.fd, coverage);
  }
}

// Texel columns of one span, already lerped between the span's two texture
// rows, four 16-bit channels each: the column cache of AdditiveRowSpan
// (main thread only, like all drawing).
constexpr int64_t kColumnCacheSize = kMaxQuadTextureSide + 4;
alignas(16) uint16_t column_cache[kColumnCacheSize][4];

// The lerp between two texture rows of the texels in the low 32 bits (one
// column) or 64 bits (two) of upper and lower: key texels count as black.
template <bool kBlackKey>
inline __m128i LerpRows(__m128i upper, __m128i lower, __m128i up, __m128i down,
                        const Sampler& s) {
  const __m128i colour_bits = _mm_set1_epi32(static_cast<int>(kColour));
  upper = _mm_and_si128(upper, colour_bits);
  lower = _mm_and_si128(lower, colour_bits);
  if constexpr (!kBlackKey) {
    const __m128i key = _mm_set1_epi32(static_cast<int>(s.key));
    upper = _mm_andnot_si128(_mm_cmpeq_epi32(upper, key), upper);
    lower = _mm_andnot_si128(_mm_cmpeq_epi32(lower, key), lower);
  }
  const __m128i zero = _mm_setzero_si128();
  return LerpDown(_mm_unpacklo_epi8(upper, zero), _mm_unpacklo_epi8(lower, zero), up, down);
}

// A bilinear additive span whose texture row does not change along it (an
// unturned quad: dv is 0). The lerp between the two rows is then the same
// for every pixel over one texel column, so it is done once per column.
// Gives exactly what AdditiveBilinearSpan gives. False when the span
// reaches over more columns than the cache holds.
template <bool kBlackKey>
bool AdditiveRowSpan(uint32_t* out, int32_t count, int64_t u, int64_t v, int64_t du,
                     const Sampler& s) {
  const int64_t u_last = u + du * (count - 1);
  const int64_t first = (std::min(u, u_last) >> 16);
  const int64_t last = (std::max(u, u_last) >> 16) + 1;
  if (last - first + 1 > kColumnCacheSize) return false;
  const uint32_t* top = s.pixels + std::clamp<int64_t>(v >> 16, 0, s.max_y) * s.width;
  const uint32_t* bottom = s.pixels + std::clamp<int64_t>((v >> 16) + 1, 0, s.max_y) * s.width;
  const uint32_t fv = static_cast<uint32_t>(v >> 8) & 0xFF;

  // Columns left and right of the texture repeat its edge columns (the
  // clamp); those inside are lerped two at a time.
  const __m128i up = Load(kWeights.splat[256 - fv]);
  const __m128i down = Load(kWeights.splat[fv]);
  const auto one_column = [&](int64_t x) {
    const int64_t column = std::clamp<int64_t>(x, 0, s.max_x);
    const __m128i lerped = LerpRows<kBlackKey>(_mm_cvtsi32_si128(static_cast<int>(top[column])),
                                               _mm_cvtsi32_si128(static_cast<int>(bottom[column])),
                                               up, down, s);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(column_cache[x - first]), lerped);
  };
  const int64_t inside_first = std::max<int64_t>(first, 0);
  const int64_t inside_last = std::min<int64_t>(last, s.max_x);
  int64_t x = first;
  for (; x < inside_first && x <= last; ++x) one_column(x);
  for (; x + 1 <= inside_last; x += 2) {
    const __m128i lerped =
        LerpRows<kBlackKey>(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top + x)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom + x)), up,
                            down, s);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(column_cache[x - first]), lerped);
  }
  for (; x <= last; ++x) one_column(x);

  // Four pixels at a time; black adds nothing, so it is added like any
  // colour rather than tested for.
  const auto pair_at = [&](int64_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(column_cache[(at >> 16) - first]));
  };
  const auto weight_at = [](int64_t at) { return static_cast<uint32_t>(at >> 8) & 0xFF; };
  const __m128i fs = _mm_set1_epi16(static_cast<int16_t>(s.fs));
  int32_t i = 0;
  for (; i + 4 <= count; i += 4, u += 4 * du) {
    const int64_t u1 = u + du;
    const int64_t u2 = u1 + du;
    const int64_t u3 = u2 + du;
    const __m128i colour_01 = LerpAcrossTwo(pair_at(u), weight_at(u), pair_at(u1), weight_at(u1));
    const __m128i colour_23 = LerpAcrossTwo(pair_at(u2), weight_at(u2), pair_at(u3), weight_at(u3));
    AddFour(out + i, ScaleLanes(colour_01, fs), ScaleLanes(colour_23, fs));
  }
  for (; i < count; ++i, u += du) {
    out[i] = AddScaled(LerpAcross(pair_at(u), weight_at(u)), fs, out[i]);
  }
  return true;
}

int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  int64_t q = a / b;
  if (a % b != 0 && a < 0) --q;
  return q;
}

int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }  // b > 0

constexpr int64_t kOpen = INT64_MIN;  // no limit on that side

// Narrows the pixels [begin, end) of a span to those whose texel index
// (p + dp * i) >> 16 lies within [low, high] (kOpen: no limit there). The
// index moves one way along a span, so those pixels are one run.
void KeepIndices(int64_t p, int64_t dp, int64_t low, int64_t high, int32_t& begin,
                 int32_t& end) {
  int64_t first = begin;
  int64_t last = end - 1;
  const int64_t least = low == kOpen ? 0 : low * 65536;            // least p of index low
  const int64_t most = high == kOpen ? 0 : (high + 1) * 65536 - 1;  // most p of index high
  if (dp == 0) {
    const int64_t index = p >> 16;
    if ((low != kOpen && index < low) || (high != kOpen && index > high)) last = first - 1;
  } else if (dp > 0) {
    if (low != kOpen) first = std::max(first, CeilDiv(least - p, dp));
    if (high != kOpen) last = std::min(last, FloorDiv(most - p, dp));
  } else {
    if (low != kOpen) last = std::min(last, FloorDiv(p - least, -dp));
    if (high != kOpen) first = std::max(first, CeilDiv(p - most, -dp));
  }
  if (last < first) {
    end = begin;
    return;
  }
  begin = static_cast<int32_t>(first);
  end = static_cast<int32_t>(last + 1);
}

// The texel indices whose footprint (the texel and `reach` more, clamped at
// the edge `max`) meets the columns or rows first..last; kOpen where a
// footprint at the texture's edge reaches them from any distance.
void FootprintLimits(int64_t first, int64_t last, int64_t max, int64_t reach, int64_t& low,
                     int64_t& high) {
  low = first == 0 ? kOpen : first - reach;
  high = last == max ? kOpen : last;
}

// Narrows the pixels [begin, end) of a span to those whose footprint may
// hold a texel that is not black: black adds nothing under additive
// blending. A span along a texture row (dv 0) is held to the columns of its
// own rows; any other to the box of all that is not black.
template <int64_t kReach>
void KeepColoured(int64_t u, int64_t v, int64_t du, int64_t dv, const Sampler& s,
                  int32_t& begin, int32_t& end) {
  const ColourExtent& c = *s.colour;
  int64_t first_column = c.first_column;
  int64_t last_column = c.last_column;
  if (dv == 0) {
    const int64_t row = std::clamp<int64_t>(v >> 16, 0, s.max_y);
    const int64_t next = std::clamp<int64_t>((v >> 16) + kReach, 0, s.max_y);
    first_column = std::min(c.first_in_row[row], c.first_in_row[next]);
    last_column = std::max(c.last_in_row[row], c.last_in_row[next]);
  } else {
    int64_t low, high;
    FootprintLimits(c.first_row, c.last_row, s.max_y, kReach, low, high);
    KeepIndices(v, dv, low, high, begin, end);
  }
  if (first_column > last_column) {
    end = begin;
    return;
  }
  int64_t low, high;
  FootprintLimits(first_column, last_column, s.max_x, kReach, low, high);
  KeepIndices(u, du, low, high, begin, end);
}

template <bool kBilinear, bool kAdditive, bool kBlackKey>
void FillSpan(uint32_t* out, int32_t count, int64_t u, int64_t v, int64_t du, int64_t dv,
              const Sampler& s) {
  constexpr int64_t kReach = kBilinear ? 1 : 0;  // texels a footprint takes beyond its own
  if constexpr (kAdditive) {
    if (s.colour != nullptr) {
      int32_t begin = 0;
      int32_t end = count;
      KeepColoured<kReach>(u, v, du, dv, s, begin, end);
      if (begin >= end) return;
      out += begin;
      u += du * begin;
      v += dv * begin;
      count = end - begin;
    }
  }
  if constexpr (kBilinear && kAdditive) {
    if (dv == 0 && AdditiveRowSpan<kBlackKey>(out, count, u, v, du, s)) return;
  }
  // Only a head and a tail of the span can have footprints that reach past
  // the texture's edges: those are clamped texel by texel, while the middle,
  // whose footprints stay inside, reads the texels directly.
  int32_t inside_begin = 0;
  int32_t inside_end = count;
  KeepIndices(u, du, 0, s.max_x - kReach, inside_begin, inside_end);
  KeepIndices(v, dv, 0, s.max_y - kReach, inside_begin, inside_end);
  if (inside_begin >= inside_end) inside_begin = inside_end = count;
  const auto run = [&](auto clamp, int32_t from, int32_t to) {
    constexpr bool kClamp = decltype(clamp)::value;
    if (from >= to) return;
    uint32_t* piece = out + from;
    const int64_t pu = u + du * from;
    const int64_t pv = v + dv * from;
    if constexpr (!kBilinear) {
      NearestSpan<kAdditive, kClamp>(piece, to - from, pu, pv, du, dv, s);
    } else if constexpr (kAdditive) {
      AdditiveBilinearSpan<kBlackKey, kClamp>(piece, to - from, pu, pv, du, dv, s);
    } else {
      BlendedBilinearSpan<kClamp>(piece, to - from, pu, pv, du, dv, s);
    }
  };
  run(std::true_type{}, 0, inside_begin);
  run(std::false_type{}, inside_begin, inside_end);
  run(std::true_type{}, inside_end, count);
}

// floor(n / d) for n growing by a fixed step per row, kept exact without a
// division per row.
struct RowBound {
  int64_t quotient;
  int64_t remainder;  // 0 <= remainder < divisor
  int64_t step_quotient;
  int64_t step_remainder;
  int64_t divisor;

  void Start(int64_t n, int64_t step, int64_t d) {
    divisor = d;
    quotient = FloorDiv(n, d);
    remainder = n - quotient * d;
    step_quotient = FloorDiv(step, d);
    step_remainder = step - step_quotient * d;
  }
  void Advance() {
    quotient += step_quotient;
    remainder += step_remainder;
    if (remainder >= divisor) {
      remainder -= divisor;
      ++quotient;
    }
  }
};

struct Vertex {
  int64_t x;  // 1/256 pixel
  int64_t y;
  double u;   // texels
  double v;
};

// Texture coordinates as an affine function of the pixel position,
// through three vertices (which must not lie on one line).
struct TextureMap {
  double x0, y0;  // pixel position of the first vertex
  double u0, v0;  // its texture coordinates
  double dudx, dudy, dvdx, dvdy;
};

TextureMap MapThrough(const Vertex& a, const Vertex& b, const Vertex& c) {
  TextureMap map{};
  map.x0 = static_cast<double>(a.x) / kSub;
  map.y0 = static_cast<double>(a.y) / kSub;
  map.u0 = a.u;
  map.v0 = a.v;
  const double bx = static_cast<double>(b.x) / kSub - map.x0;
  const double by = static_cast<double>(b.y) / kSub - map.y0;
  const double cx = static_cast<double>(c.x) / kSub - map.x0;
  const double cy = static_cast<double>(c.y) / kSub - map.y0;
  const double area = bx * cy - by * cx;
  const double du_b = b.u - a.u, du_c = c.u - a.u, dv_b = b.v - a.v, dv_c = c.v - a.v;
  map.dudx = (du_b * cy - du_c * by) / area;
  map.dudy = (du_c * bx - du_b * cx) / area;
  map.dvdx = (dv_b * cy - dv_c * by) / area;
  map.dvdy = (dv_c * bx - dv_b * cx) / area;
  return map;
}

// Twice the signed area of the triangle, in (1/256 pixel)^2.
int64_t DoubleArea(const Vertex& a, const Vertex& b, const Vertex& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

int64_t FloorToInt(double value) {
  const int64_t truncated = static_cast<int64_t>(value);
  return truncated - (static_cast<double>(truncated) > value ? 1 : 0);
}

// Fills a convex polygon of 3 or 4 vertices whose inside is the positive
// side of every edge (DoubleArea > 0 for any three in order).
template <bool kBilinear, bool kAdditive, bool kBlackKey>
void FillConvex(Surface& target, const Vertex* const* corners, int count, const TextureMap& map,
                const Sampler& sampler) {
  // Rows whose centre y lies within the polygon; a horizontal bottom edge
  // through a row of centres leaves that row to whatever lies below it.
  int64_t top_y = corners[0]->y;
  int64_t bottom_y = corners[0]->y;
  for (int i = 1; i < count; ++i) {
    top_y = std::min(top_y, corners[i]->y);
    bottom_y = std::max(bottom_y, corners[i]->y);
  }
  int64_t first_row = FloorDiv(top_y - kSub / 2 + kSub - 1, kSub);
  int64_t last_row = FloorDiv(bottom_y - kSub / 2, kSub);
  for (int e = 0; e < count; ++e) {
    const Vertex& p = *corners[e];
    const Vertex& q = *corners[(e + 1) % count];
    if (p.y == q.y && q.x < p.x && p.y == bottom_y && (p.y - kSub / 2) % kSub == 0) --last_row;
  }
  first_row = std::max<int64_t>(first_row, 0);
  last_row = std::min<int64_t>(last_row, target.height - 1);
  if (first_row > last_row) return;

  // Each sloped edge bounds the span from the left (edges going up, whose
  // centres are inside) or from the right (edges going down, whose centres
  // are outside). Edge function at pixel centre (px, row):
  //   E = dx * (Yc - p.y) - dy * (Xc - p.x), Xc = 256 px + 128, Yc = 256 row + 128.
  RowBound lower[4];
  RowBound upper[4];
  int lower_count = 0;
  int upper_count = 0;
  for (int e = 0; e < count; ++e) {
    const Vertex& p = *corners[e];
    const Vertex& q = *corners[(e + 1) % count];
    const int64_t dx = q.x - p.x;
    const int64_t dy = q.y - p.y;
    if (dy == 0) continue;
    const int64_t c0 = dx * (kSub * first_row + kSub / 2 - p.y) - dy * (kSub / 2 - p.x);
    if (dy > 0) {
      // E > 0  <=>  px <= floor((C - 1) / (256 dy))
      upper[upper_count++].Start(c0 - 1, kSub * dx, kSub * dy);
    } else {
      // E >= 0  <=>  px >= ceil(-C / m), m = -256 dy
      const int64_t m = -kSub * dy;
      lower[lower_count++].Start(-c0 + m - 1, -kSub * dx, m);
    }
  }

  const double offset = kBilinear ? 0.5 : 0.0;  // bilinear weights are measured from texel centres
  const int64_t du = std::llround(map.dudx * 65536.0);
  const int64_t dv = std::llround(map.dvdx * 65536.0);
  for (int64_t row = first_row; row <= last_row; ++row) {
    int64_t from = 0;
    int64_t to = target.width - 1;
    for (int i = 0; i < lower_count; ++i) {
      from = std::max(from, lower[i].quotient);
      lower[i].Advance();
    }
    for (int i = 0; i < upper_count; ++i) {
      to = std::min(to, upper[i].quotient);
      upper[i].Advance();
    }
    if (from > to) continue;
    const double px = static_cast<double>(from) + 0.5 - map.x0;
    const double py = static_cast<double>(row) + 0.5 - map.y0;
    const double u = map.u0 + map.dudx * px + map.dudy * py - offset;
    const double v = map.v0 + map.dvdx * px + map.dvdy * py - offset;
    uint32_t* out = target.pixels.data() + row * target.width + from;
    FillSpan<kBilinear, kAdditive, kBlackKey>(out, static_cast<int32_t>(to - from + 1),
                                              FloorToInt(u * 65536.0), FloorToInt(v * 65536.0),
                                              du, dv, sampler);
  }
}

template <bool kBilinear, bool kAdditive, bool kBlackKey>
void FillTriangle(Surface& target, const Vertex& a, const Vertex& b, const Vertex& c,
                  const Sampler& sampler) {
  const int64_t area = DoubleArea(a, b, c);
  if (area == 0) return;
  // Either winding is drawn: order the corners so the inside is positive.
  const Vertex* corners[3] = {&a, area > 0 ? &b : &c, area > 0 ? &c : &b};
  FillConvex<kBilinear, kAdditive, kBlackKey>(target, corners, 3, MapThrough(a, b, c), sampler);
}

template <bool kBilinear, bool kAdditive, bool kBlackKey>
void FillBoth(Surface& target, const Vertex (&v)[4], const Sampler& sampler) {
  // A parallelogram on whole pixels (every unturned quad) is one polygon
  // under one map: the same pixels as its two triangles, since no pixel
  // centre can meet a corner, in half the spans.
  const bool whole_pixels = ((v[0].x | v[0].y | v[1].x | v[1].y | v[2].x | v[2].y | v[3].x |
                              v[3].y) & (kSub - 1)) == 0;
  if (whole_pixels && v[0].x + v[3].x == v[1].x + v[2].x && v[0].y + v[3].y == v[1].y + v[2].y) {
    const int64_t area = DoubleArea(v[0], v[1], v[2]);
    if (area == 0) return;
    const Vertex* corners[4] = {&v[0], &v[1], &v[3], &v[2]};
    if (area < 0) std::swap(corners[1], corners[3]);
    FillConvex<kBilinear, kAdditive, kBlackKey>(target, corners, 4, MapThrough(v[0], v[1], v[2]),
                                                sampler);
    return;
  }
  FillTriangle<kBilinear, kAdditive, kBlackKey>(target, v[0], v[1], v[2], sampler);
  FillTriangle<kBilinear, kAdditive, kBlackKey>(target, v[1], v[3], v[2], sampler);
}

// --- Kept quads -------------------------------------------------------------
//
// An unturned quad whose corners are its own w x h box samples the same
// texels with the same weights at each pixel of the box wherever it is
// drawn on whole pixels, unless the target's left edge cuts it: each row is
// sampled on its own from the box's left edge. Drawn additively it adds the
// same colour at each of its pixels every time. Small quads drawn again and
// again (the glow balls: 400 a frame in 51 sizes) are therefore drawn once
// onto black the ordinary way and kept; afterwards the kept picture is only
// added.

constexpr int32_t kKeptSide = 128;  // largest width and height kept
constexpr int kKeptQuads = 64;      // kept at once; the least recently used gives way

struct KeptQuad {
  uint64_t stamp = 0;  // the texture's stamp; 0: an empty slot
  int32_t width = 0;   // the box, in pixels
  int32_t height = 0;
  bool bilinear = false;
  uint32_t fs = 0;        // source factor; the destination's is one
  uint32_t key = 0;       // the texture's key colour as drawn
  uint64_t last_use = 0;  // kept_uses at its last draw
  Surface picture{};      // what the quad adds at each pixel of its box
  std::array<int32_t, kKeptSide> row_first{};  // per row: first pixel that adds anything
  std::array<int32_t, kKeptSide> row_end{};    // per row: one past the last (row_first: none)
};

// Main thread only, like all drawing.
std::array<KeptQuad, kKeptQuads> kept_quads;
uint64_t kept_uses = 0;

// Whether the corners are exactly the box (0, 0), (w, 0), (0, h), (w, h)
// of whole sides that a kept quad may have; then its sides.
bool KeepableBox(const float corners[8], int32_t& width, int32_t& height) {
  const float w = corners[2];
  const float h = corners[5];
  if (corners[0] != 0 || corners[1] != 0 || corners[3] != 0 || corners[4] != 0 ||
      corners[6] != w || corners[7] != h) {
    return false;
  }
  if (!(w >= 1 && w <= kKeptSide && h >= 1 && h <= kKeptSide) || w != std::trunc(w) ||
      h != std::trunc(h)) {
    return false;
  }
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
  return true;
}

// The kept quad for the texture, box and style, made now when there is
// none; null when no memory can be had for it.
const KeptQuad* KeptQuadFor(const QuadTexture& texture, const float corners[8], int32_t width,
                            int32_t height, const QuadStyle& style, uint32_t fs) {
  ++kept_uses;
  KeptQuad* oldest = kept_quads.data();
  for (KeptQuad& kept : kept_quads) {
    if (kept.stamp == texture.stamp && kept.width == width && kept.height == height &&
        kept.bilinear == style.bilinear && kept.fs == fs && kept.key == texture.key) {
      kept.last_use = kept_uses;
      return &kept;
    }
    if (kept.last_use < oldest->last_use) oldest = &kept;
  }
  KeptQuad& kept = *oldest;
  kept.stamp = 0;
  // A slot takes the largest picture's room when first used, so that
  // giving it to another size later never allocates in the middle of a frame.
  try {
    kept.picture.pixels.reserve(static_cast<size_t>(kKeptSide) * kKeptSide);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (!MakeSurface(kept.picture, width, height)) return nullptr;
  QuadTexture ordinary = texture;
  ordinary.stamp = 0;  // drawn the ordinary way, not kept again
  FillQuad(kept.picture, ordinary, corners, 0, 0, style);
  for (int32_t row = 0; row < height; ++row) {
    const uint32_t* pixels = kept.picture.pixels.data() + static_cast<size_t>(row) * width;
    int32_t first = 0;
    while (first < width && pixels[first] == 0) ++first;
    int32_t end = width;
    while (end > first && pixels[end - 1] == 0) --end;
    kept.row_first[row] = first;
    kept.row_end[row] = end;
  }
  kept.stamp = texture.stamp;
  kept.width = width;
  kept.height = height;
  kept.bilinear = style.bilinear;
  kept.fs = fs;
  kept.key = texture.key;
  kept.last_use = kept_uses;
  return &kept;
}

// out[i] + add[i] per channel, saturating at 255, four pixels at a time.
void AddPixels(uint32_t* out, const uint32_t* add, int64_t count) {
  int64_t i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i* pixels = reinterpret_cast<__m128i*>(out + i);
    const __m128i more = _mm_loadu_si128(reinterpret_cast<const __m128i*>(add + i));
    _mm_storeu_si128(pixels, _mm_adds_epu8(_mm_loadu_si128(pixels), more));
  }
  for (; i < count; ++i) out[i] = AddSaturated(out[i], add[i]);
}

// Adds the kept picture with its top-left at (x, y): x is at least 0 and
// the box meets the target.
void AddKept(Surface& target, const KeptQuad& kept, int32_t x, int32_t y) {
  const int64_t first_row = std::max<int64_t>(0, -int64_t{y});
  const int64_t end_row = std::min<int64_t>(kept.height, int64_t{target.height} - y);
  const int64_t room = int64_t{target.width} - x;  // pixels of a row inside the target
  for (int64_t row = first_row; row < end_row; ++row) {
    const int64_t first = kept.row_first[row];
    const int64_t end = std::min<int64_t>(kept.row_end[row], room);
    if (first >= end) continue;
    AddPixels(target.pixels.data() + (y + row) * target.width + x + first,
              kept.picture.pixels.data() + row * kept.width + first, end - first);
  }
}

}  // namespace

void ForgetKeptQuads() {
  for (KeptQuad& kept : kept_quads) kept = KeptQuad{};
}

void FillQuad(Surface& target, const QuadTexture& texture, const float corners[8], int32_t x,
              int32_t y, const QuadStyle& style) {
  if (texture.pixels == nullptr || texture.width < 1 || texture.height < 1 ||
      texture.width > kMaxQuadTextureSide || texture.height > kMaxQuadTextureSide) {
    return;
  }
  const int32_t alpha = style.alpha & 0xFF;
  const bool additive = style.destination_factor == kOne;
  const Sampler sampler{texture.pixels,
                        texture.width,
                        texture.width - 1,
                        texture.height - 1,
                        texture.key,
                        FactorOf(style.source_factor, alpha),
                        FactorOf(style.destination_factor, alpha),
                        texture.colour};
  if (additive && sampler.fs == 0) return;  // adds nothing

  // Corners in 1/256 pixel. Corners far beyond any quad's reach are refused
  // (NaN included), and a quad wholly outside the target is done here, so
  // that all edge arithmetic below stays well inside 64 bits.
  constexpr float kReach = 1 << 20;
  Vertex v[4];
  int64_t min_x = INT64_MAX, max_x = INT64_MIN, min_y = INT64_MAX, max_y = INT64_MIN;
  for (int i = 0; i < 4; ++i) {
    const float cx = corners[2 * i];
    const float cy = corners[2 * i + 1];
    if (!(std::fabs(cx) <= kReach && std::fabs(cy) <= kReach)) return;
    v[i].x = std::llround(static_cast<double>(cx) * kSub) + int64_t{x} * kSub;
    v[i].y = std::llround(static_cast<double>(cy) * kSub) + int64_t{y} * kSub;
    min_x = std::min(min_x, v[i].x);
    max_x = std::max(max_x, v[i].x);
    min_y = std::min(min_y, v[i].y);
    max_y = std::max(max_y, v[i].y);
  }
  if (max_x <= 0 || max_y <= 0 || min_x >= int64_t{target.width} * kSub ||
      min_y >= int64_t{target.height} * kSub) {
    return;
  }
  int32_t box_width = 0;
  int32_t box_height = 0;
  if (additive && texture.stamp != 0 && x >= 0 && KeepableBox(corners, box_width, box_height)) {
    if (const KeptQuad* kept =
            KeptQuadFor(texture, corners, box_width, box_height, style, sampler.fs)) {
      AddKept(target, *kept, x, y);
      return;
    }
  }

  const double w = texture.width;
  const double h = texture.height;
  v[0].u = 0, v[0].v = 0;
  v[1].u = w, v[1].v = 0;
  v[2].u = 0, v[2].v = h;
  v[3].u = w, v[3].v = h;

  const bool black_key = texture.key == 0;
  if (style.bilinear) {
    if (!additive) {
      FillBoth<true, false, false>(target, v, sampler);
    } else if (black_key) {
      FillBoth<true, true, true>(target, v, sampler);
    } else {
      FillBoth<true, true, false>(target, v, sampler);
    }
  } else {
    if (additive) {
      FillBoth<false, true, false>(target, v, sampler);
    } else {
      FillBoth<false, false, false>(target, v, sampler);
    }
  }
}
