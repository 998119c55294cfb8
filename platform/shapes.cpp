// Pixels, boxes, lines and discs on the open drawing's target.
//
// Every shape is cut at the target's edges before anything is touched, so
// coordinates and sizes anywhere in the 32-bit range are safe and cost only
// what is visible. In DRAW_INVERT mode a shape flips every bit of the
// colour of each of its pixels exactly once (PutPixel always paints).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/draw.h"
#include "platform/draw_state.h"

namespace {

// Paints, or inverts, pixels x0..x1 - 1 of row y, cut at the surface.
void Span(Surface& surface, int64_t x0, int64_t x1, int64_t y, uint32_t pixel, bool invert) {
  if (y < 0 || y >= surface.height) return;
  x0 = std::max<int64_t>(x0, 0);
  x1 = std::min<int64_t>(x1, surface.width);
  if (x0 >= x1) return;
  uint32_t* row = surface.pixels.data() + y * surface.width;
  if (invert) {
    for (int64_t x = x0; x < x1; ++x) row[x] ^= 0x00FFFFFFu;
  } else {
    FillPixels(row + x0, static_cast<size_t>(x1 - x0), pixel);
  }
}

void Plot(Surface& surface, int64_t x, int64_t y, uint32_t pixel, bool invert) {
  Span(surface, x, x + 1, y, pixel, invert);
}

bool Inverting() { return (DrawMode() & DRAW_INVERT) != 0; }
bool Outlining() { return (DrawMode() & DRAW_OUTLINE) != 0; }

// The largest odd a >= 1 with a * a <= limit, or -1 when there is none.
int64_t LargestOddRoot(int64_t limit) {
  if (limit < 1) return -1;
  auto a = static_cast<int64_t>(std::sqrt(static_cast<double>(limit)));
  while (a * a > limit) --a;
  while ((a + 1) * (a + 1) <= limit) ++a;
  return (a % 2 == 1) ? a : a - 1;
}

// Radii beyond this cover any surface there can be; the cap keeps the
// squares of the disc arithmetic inside 64 bits.
constexpr int64_t kMaxDiscRadius = int64_t{1} << 29;

}  // namespace

void PutPixel(int32_t x, int32_t y, Color colour) {
  if (Surface* surface = DrawSurface()) Plot(*surface, x, y, PixelOf(colour), false);
}

void FillBox(int32_t x, int32_t y, int32_t w, int32_t h, Color colour) {
  Surface* surface = DrawSurface();
  if (!surface) return;
  if (w == 1 && h == 1) {
    PutPixel(x, y, colour);
    return;
  }
  if (w < 1 || h < 1) return;
  const uint32_t pixel = PixelOf(colour);
  const bool invert = Inverting();
  const int64_t left = x, right = int64_t{x} + w - 1;
  const int64_t top = y, bottom = int64_t{y} + h - 1;
  const int64_t first = std::max<int64_t>(top, 0);
  const int64_t last = std::min<int64_t>(bottom, surface->height - 1);
  for (int64_t row = first; row <= last; ++row) {
    if (!Outlining() || row == top || row == bottom) {
      Span(*surface, left, right + 1, row, pixel, invert);
    } else {
      Plot(*surface, left, row, pixel, invert);
      if (right != left) Plot(*surface, right, row, pixel, invert);
    }
  }
}

// The pixels are those of Bresenham's line: one per step along the longer
// axis, on the shorter axis the pixel nearest the exact line (halves away
// from the start). Each is computed from its step number, so the line is
// cut to the surface by its step range instead of being walked off-screen.
void DrawLineRel(int32_t x, int32_t y, int32_t dx, int32_t dy, Color colour) {
  Surface* surface = DrawSurface();
  if (!surface || (dx == 0 && dy == 0)) return;
  const uint32_t pixel = PixelOf(colour);
  const bool invert = Inverting();
  const int64_t adx = std::abs(int64_t{dx}), ady = std::abs(int64_t{dy});
  const bool x_major = adx >= ady;
  const int64_t steps = x_major ? adx : ady;  // pixels drawn: steps 0..steps - 1
  const int64_t minor_length = x_major ? ady : adx;
  const int64_t major_start = x_major ? x : y;
  const int64_t minor_start = x_major ? y : x;
  const int64_t major_sign = (x_major ? dx : dy) > 0 ? 1 : -1;
  const int64_t minor_sign = (x_major ? dy : dx) >= 0 ? 1 : -1;
  const int64_t major_limit = x_major ? surface->width : surface->height;

  // Steps whose major coordinate lies on the surface.
  int64_t begin, end;
  if (major_sign > 0) {
    begin = std::max<int64_t>(0, -major_start);
    end = std::min<int64_t>(steps, major_limit - major_start);
  } else {
    begin = std::max<int64_t>(0, major_start - major_limit + 1);
    end = std::min<int64_t>(steps, major_start + 1);
  }
  const auto twice_steps = static_cast<uint64_t>(2 * steps);
  for (int64_t i = begin; i < end; ++i) {
    const uint64_t scaled = 2 * static_cast<uint64_t>(i) * static_cast<uint64_t>(minor_length) +
                            static_cast<uint64_t>(steps);
    const int64_t minor = minor_start + minor_sign * static_cast<int64_t>(scaled / twice_steps);
    const int64_t major = major_start + major_sign * i;
    if (x_major) {
      Plot(*surface, major, minor, pixel, invert);
    } else {
      Plot(*surface, minor, major, pixel, invert);
    }
  }
}

// For r >= 2 the circle has its centre on the pixel corner (x, y) and the
// radius r, so it lies in columns x - r..x + r - 1 and rows y - r..y + r - 1.
// The filled disc is every pixel whose centre lies within r of the centre;
// the outline of radius r is the disc of r without the disc of r - 1. The
// outlines of consecutive radii therefore tile the plane: radii 2..R together
// cover the disc of R except its middle 2x2 pixels (x - 1..x, y - 1..y), of
// which radius 1 (the 2x2 block at (x, y)) covers only (x, y).
void DrawDisc(int32_t x, int32_t y, int32_t r, Color colour) {
  Surface* surface = DrawSurface();
  if (!surface || r < 1) return;
  if (r == 1) {
    FillBox(x, y, 2, 2, colour);
    return;
  }
  const uint32_t pixel = PixelOf(colour);
  const bool invert = Inverting();
  const bool outline = Outlining();
  const int64_t radius = std::min<int64_t>(r, kMaxDiscRadius);
  const int64_t outer_square = 4 * radius * radius;               // (2r)^2
  const int64_t inner_square = 4 * (radius - 1) * (radius - 1);   // (2(r - 1))^2
  // Pixel (x + u, y + v) has its centre at (u + 1/2, v + 1/2) from the
  // centre; doubled, (a, b) = (2u + 1, 2v + 1), inside radius r when
  // a^2 + b^2 <= (2r)^2.
  const int64_t first = std::max<int64_t>(-radius, -int64_t{y});
  const int64_t last = std::min<int64_t>(radius - 1, surface->height - 1 - int64_t{y});
  for (int64_t v = first; v <= last; ++v) {
    const int64_t b = 2 * v + 1;
    const int64_t outer = LargestOddRoot(outer_square - b * b);
    const int64_t row = int64_t{y} + v;
    const int64_t left = int64_t{x} - (outer + 1) / 2;  // u = -(a + 1) / 2
    const int64_t right = int64_t{x} + (outer - 1) / 2;   // u = (a - 1) / 2
    if (!outline) {
      Span(*surface, left, right + 1, row, pixel, invert);
      continue;
    }
    const int64_t inner = LargestOddRoot(inner_square - b * b);
    if (inner < 0) {
      Span(*surface, left, right + 1, row, pixel, invert);
    } else {
      Span(*surface, left, int64_t{x} - (inner + 1) / 2, row, pixel, invert);
      Span(*surface, int64_t{x} + (inner + 1) / 2, right + 1, row, pixel, invert);
    }
  }
}
