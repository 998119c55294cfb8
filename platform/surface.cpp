#include "platform/surface.h"

#include <emmintrin.h>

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
  surface.width = width;
  surface.height = height;
  return true;
}

void FillPixels(uint32_t* pixels, size_t count, uint32_t value) {
  const __m128i four = _mm_set1_epi32(static_cast<int>(value));
  size_t i = 0;
  for (; i + 4 <= count; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), four);
  for (; i < count; ++i) pixels[i] = value;
}
