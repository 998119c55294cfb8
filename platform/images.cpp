// Off-screen images: a table of surfaces, copies of their rectangles, and
// drawing them onto the open drawing's target.
#include <algorithm>
#include <memory>
#include <new>

#include "platform/cleanups.h"
#include "platform/draw.h"
#include "platform/draw_state.h"
#include "platform/handle_table.h"
#include "platform/native_handles.h"
#include "platform/stretch.h"
#include "platform/surface.h"

namespace {

HandleTable<Surface> images;

// Stores the surface under `number`; 0 when the number cannot be used or
// memory is short.
Handle AddImage(Handle number, std::unique_ptr<Surface> surface) {
  if (number > kMaxTaggedHandle) return 0;
  try {
    return images.Add(number, std::move(surface));
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

std::unique_ptr<Surface> NewSurface(int32_t width, int32_t height) {
  std::unique_ptr<Surface> surface(new (std::nothrow) Surface{});
  if (!surface || !MakeSurface(*surface, width, height)) return nullptr;
  return surface;
}

}  // namespace

Surface* ImageSurface(Handle image) { return images.Find(image); }

Handle MakeImage(Handle number, int32_t width, int32_t height) {
  if (number == 0 || number < kAuto) return 0;
  std::unique_ptr<Surface> surface = NewSurface(width, height);
  return surface ? AddImage(number, std::move(surface)) : 0;
}

Handle CopyImageRect(Handle image, Handle number, int32_t x, int32_t y, int32_t w, int32_t h) {
  const Surface* source = ImageSurface(image);
  if (!source || number == 0 || number < kAuto) return 0;
  std::unique_ptr<Surface> copy = NewSurface(w, h);
  if (!copy) return 0;
  // The part of the rectangle that lies on the source; the rest stays black.
  const int64_t left = std::max<int64_t>(x, 0);
  const int64_t right = std::min<int64_t>(int64_t{x} + w, source->width);
  const int64_t top = std::max<int64_t>(y, 0);
  const int64_t bottom = std::min<int64_t>(int64_t{y} + h, source->height);
  for (int64_t row = top; row < bottom && left < right; ++row) {
    const uint32_t* from = source->pixels.data() + row * source->width;
    uint32_t* to = copy->pixels.data() + (row - y) * w;
    std::copy(from + left, from + right, to + (left - x));
  }
  return AddImage(number, std::move(copy));
}

void ReleaseImage(Handle image) { images.Remove(image); }

NativeHandle ImageHandleOf(Handle image) {
  return ImageSurface(image) ? TagNative(kNativeImageTag, image) : 0;
}

void DrawImageHandle(NativeHandle bitmap, int32_t x, int32_t y, int32_t w, int32_t h) {
  const Surface* source = ImageSurface(UntagNative(kNativeImageTag, bitmap));
  Surface* target = DrawSurface();
  if (!source || !target || w < 0 || h < 0) return;
  if (w == 0 || h == 0) {
    w = source->width;
    h = source->height;
  }
  try {
    if (source == target) {
      // An image drawn onto itself reads from a copy of what it was.
      const Surface before = *source;
      StretchSurface(before, *target, x, y, w, h);
    } else {
      StretchSurface(*source, *target, x, y, w, h);
    }
  } catch (const std::bad_alloc&) {
    // Nothing drawn: the target keeps what it had.
  }
}

void ReleaseAllImages() { images.Clear(); }
