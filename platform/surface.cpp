#include "platform/surface.h"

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
