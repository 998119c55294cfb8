/*
 * Allocates, fills and scans surface pixel memory: MakeSurface sizes a surface to black,
 * FillPixels writes one value over a run, and MeasureColour records per row and overall where the
 * colour bits are nonzero.
 */
#include "platform/surface.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <new>

bool MakeSurface(Surface& surface, int32_t width, int32_t height) {
  if (width < 1 || height < 1) return false;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  try {
    surface.pixels.assign(count, 0u);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Width and height are set only after the allocation succeeded.
  surface.width = width;
  surface.height = height;
  return true;
}

void FillPixels(uint32_t* pixels, size_t count, uint32_t value) {
  const __m128i four = _mm_set1_epi32(static_cast<int>(value));
  size_t i = 0;
  // Each unaligned store writes four pixels; the tail loop writes the rest, e.g. count 7 gives one
  // store and three singles.
  for (; i + 4 <= count; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), four);
  for (; i < count; ++i) pixels[i] = value;
}

void MeasureColour(const Surface& surface, ColourExtent& extent) {
  const int32_t width = surface.width;
  const int32_t height = surface.height;
  // Every row starts as empty (width, -1), which rows skipped below keep.
  extent.first_in_row.assign(static_cast<size_t>(height), width);
  extent.last_in_row.assign(static_cast<size_t>(height), -1);
  extent.first_row = height;
  extent.last_row = -1;
  extent.first_column = width;
  extent.last_column = -1;
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* row = surface.pixels.data() + static_cast<size_t>(y) * width;
    int32_t first = 0;
    while (first < width && (row[first] & 0x00FFFFFF) == 0) ++first;
    if (first == width) continue;
    int32_t last = width - 1;
    while ((row[last] & 0x00FFFFFF) == 0) --last;
    extent.first_in_row[y] = first;
    extent.last_in_row[y] = last;
    extent.first_row = std::min(extent.first_row, y);
    // Rows are visited in order, so the latest non-empty row is the last.
    extent.last_row = y;
    extent.first_column = std::min(extent.first_column, first);
    extent.last_column = std::max(extent.last_column, last);
  }
}
