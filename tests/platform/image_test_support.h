// Helpers for the drawing tests: images as pictures that a test can set up
// and read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/draw.h"
#include "platform/surface.h"

namespace draw_test {

// A drawing open on a new image of the size, released at the end of the
// test. The image starts black, or filled with `fill`.
struct ImageCanvas {
  Handle image;

  ImageCanvas(int32_t width, int32_t height, uint32_t fill = 0) {
    image = MakeImage(kAuto, width, height);
    Surface* surface = ImageSurface(image);
    if (surface) surface->pixels.assign(surface->pixels.size(), fill);
    BeginDraw(ImageTarget(image));
  }
  ~ImageCanvas() {
    EndDraw();
    ReleaseImage(image);
  }
  ImageCanvas(const ImageCanvas&) = delete;
  ImageCanvas& operator=(const ImageCanvas&) = delete;

  const Surface& surface() const { return *ImageSurface(image); }
  uint32_t at(int32_t x, int32_t y) const {
    const Surface& s = surface();
    return s.pixels[static_cast<size_t>(y) * s.width + x];
  }
  // The picture as rows of characters: '.' for `background`, '#' for any
  // other pixel; easy to compare with a drawn-out expectation.
  std::vector<std::string> Mask(uint32_t background = 0) const {
    const Surface& s = surface();
    std::vector<std::string> rows;
    for (int32_t y = 0; y < s.height; ++y) {
      std::string row;
      for (int32_t x = 0; x < s.width; ++x) row += at(x, y) == background ? '.' : '#';
      rows.push_back(row);
    }
    return rows;
  }
  int64_t Count(uint32_t colour) const {
    int64_t n = 0;
    for (uint32_t p : surface().pixels) n += p == colour;
    return n;
  }
};

}  // namespace draw_test
