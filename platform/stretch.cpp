#include "platform/stretch.h"

#include <algorithm>
#include <vector>

namespace {

struct Tap {
  int32_t index;    // source column or row
  uint64_t weight;  // share of the target pixel, in units of the axis divisor
};

// The source pixels behind target pixels first..last - 1 of an axis that
// maps `source_size` pixels onto `target_size`.
struct AxisTaps {
  std::vector<size_t> begin;  // per target pixel, plus one end marker: index into taps
  std::vector<Tap> taps;
  uint64_t divisor;           // the weights of every target pixel sum to this
};

// Enlargements weigh their two neighbours in 1/65536ths: the exact
// fractions could need 33 bits, and 16 are far finer than a colour step.
constexpr uint64_t kInterpolationOne = 65536;

AxisTaps MakeTaps(int64_t source_size, int64_t target_size, int64_t first, int64_t last) {
  AxisTaps axis;
  axis.begin.reserve(static_cast<size_t>(last - first + 1));
  const int64_t S = source_size, T = target_size;
  if (S == T) {
    axis.divisor = 1;
  } else if (T < S) {
    axis.divisor = static_cast<uint64_t>(S);
  } else {
    axis.divisor = kInterpolationOne;
  }
  for (int64_t t = first; t < last; ++t) {
    axis.begin.push_back(axis.taps.size());
    if (S == T) {
      axis.taps.push_back({static_cast<int32_t>(t), 1});
    } else if (T < S) {
      // In units where a source pixel is T long and a target pixel S long,
      // target pixel t covers [t S, (t + 1) S) and source pixel i [i T, (i + 1) T).
      const int64_t from = t * S, to = (t + 1) * S;
      for (int64_t i = from / T; i * T < to; ++i) {
        const int64_t overlap = std::min(to, (i + 1) * T) - std::max(from, i * T);
        axis.taps.push_back({static_cast<int32_t>(i), static_cast<uint64_t>(overlap)});
      }
    } else {
      // Target pixel centre t + 1/2 sits at source position
      // ((2t + 1) S - T) / 2T, measured from the centre of source pixel 0.
      const int64_t scale = 2 * T;
      const int64_t position = std::clamp<int64_t>((2 * t + 1) * S - T, 0, scale * (S - 1));
      const int64_t left = position / scale;
      const auto fraction = static_cast<uint64_t>(position - left * scale);
      const uint64_t right_weight =
          (fraction * kInterpolationOne + static_cast<uint64_t>(T)) / static_cast<uint64_t>(scale);
      axis.taps.push_back({static_cast<int32_t>(left), kInterpolationOne - right_weight});
      if (right_weight > 0) axis.taps.push_back({static_cast<int32_t>(left + 1), right_weight});
    }
  }
  axis.begin.push_back(axis.taps.size());
  return axis;
}

}  // namespace

void StretchSurface(const Surface& source, Surface& target, int32_t x, int32_t y, int32_t w,
                    int32_t h) {
  if (w < 1 || h < 1) return;
  // The visible part of the w x h picture, in picture coordinates.
  const int64_t col_first = std::max<int64_t>(0, -int64_t{x});
  const int64_t col_last = std::min<int64_t>(w, int64_t{target.width} - x);
  const int64_t row_first = std::max<int64_t>(0, -int64_t{y});
  const int64_t row_last = std::min<int64_t>(h, int64_t{target.height} - y);
  if (col_first >= col_last || row_first >= row_last) return;

  const AxisTaps columns = MakeTaps(source.width, w, col_first, col_last);
  const AxisTaps rows = MakeTaps(source.height, h, row_first, row_last);
  const uint64_t divisor = columns.divisor * rows.divisor;
  const size_t visible = static_cast<size_t>(col_last - col_first);
  std::vector<uint64_t> sums(visible * 3);

  for (int64_t ty = row_first; ty < row_last; ++ty) {
    std::fill(sums.begin(), sums.end(), 0);
    const size_t row_index = static_cast<size_t>(ty - row_first);
    for (size_t k = rows.begin[row_index]; k < rows.begin[row_index + 1]; ++k) {
      const Tap row_tap = rows.taps[k];
      const uint32_t* line =
          source.pixels.data() + static_cast<size_t>(row_tap.index) * static_cast<size_t>(source.width);
      for (size_t c = 0; c < visible; ++c) {
        uint64_t red = 0, green = 0, blue = 0;
        for (size_t j = columns.begin[c]; j < columns.begin[c + 1]; ++j) {
          const uint32_t p = line[columns.taps[j].index];
          const uint64_t weight = columns.taps[j].weight;
          red += weight * (p & 0xFF);
          green += weight * ((p >> 8) & 0xFF);
          blue += weight * ((p >> 16) & 0xFF);
        }
        sums[3 * c] += row_tap.weight * red;
        sums[3 * c + 1] += row_tap.weight * green;
        sums[3 * c + 2] += row_tap.weight * blue;
      }
    }
    uint32_t* out = target.pixels.data() +
                    static_cast<size_t>(y + ty) * static_cast<size_t>(target.width) +
                    static_cast<size_t>(x + col_first);
    for (size_t c = 0; c < visible; ++c) {
      const auto channel = [&](size_t i) {
        return static_cast<uint32_t>((sums[i] + divisor / 2) / divisor);
      };
      out[c] = channel(3 * c) | channel(3 * c + 1) << 8 | channel(3 * c + 2) << 16;
    }
  }
}
