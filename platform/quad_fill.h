// Internal: the software rasteriser behind DrawQuad.
//
// Coverage. The quad is the triangle strip 0-1-2-3: triangles (0, 1, 2) and
// (1, 3, 2), drawn whatever their winding. A pixel belongs to a triangle when
// its centre (x + 0.5, y + 0.5) lies inside; a centre exactly on an edge
// belongs to it only on a top edge (horizontal, the triangle below it) or a
// left edge (the triangle to its right). The two triangles share the
// diagonal 1-2 with opposite sides, so every pixel centre of a convex quad
// is drawn exactly once: no seam, no pixel drawn twice. Edge tests are exact
// (integer arithmetic on corners in 1/256 pixel).
//
// Mapping. Each triangle maps its corners' texture coordinates affinely
// (corner 0 the texture's top-left, 1 top-right, 2 bottom-left, 3
// bottom-right), sampled at pixel centres with texel centres at i + 0.5, so
// an unscaled, unturned quad copies its texture exactly. Coordinates beyond
// the texture are clamped to its edge texels.
//
// Sampling. Nearest: the texel under the sample point. Bilinear: the 2x2
// texels around it with 8-bit weights fu and fv, lerp(a, b, f) =
// (a * (256 - f) + b * f) >> 8 per channel, first down each of the two
// columns, then across: C = lerp(lerp(t00, t01, fv), lerp(t10, t11, fv), fu).
//
// Key colour. Texels equal to the texture's key colour are discarded. In a
// bilinear footprint a key texel counts as transparent black: it adds no
// colour, and its weight is missing from the coverage k (0..256) of the
// sample; a pixel whose four texels are all key is not touched. Edges next
// to keyed areas thus fade out smoothly instead of showing the key colour
// or a hard stair. With a black key under additive blending (the demo's
// case) this is exactly plain bilinear filtering, since black adds nothing.
//
// Blending, per channel, with the draw alpha A (0..255) and the factor codes
// ZERO = 0, ONE = 255, SRC_ALPHA = A, INV_SRC_ALPHA = 255 - A (fs for the
// source, fd for the destination):
//   out = min(255, round(C * fs / 255) + round(D * ((256 - k) * 255 + k * fd) / 65280))
// where C is the sampled colour and D the pixel below. With full coverage
// (k = 256, always so for nearest sampling) the destination term is
// round(D * fd / 255): the usual blend. With fd = ONE the destination stays
// whatever k is, so additive drawing is out = min(255, D + round(C * fs / 255)).
#pragma once

#include <cstdint>

#include "platform/surface.h"

struct QuadTexture {
  const uint32_t* pixels;  // width x height texels, 0x00BBGGRR
  int32_t width;           // 1..kMaxQuadTextureSide
  int32_t height;          // 1..kMaxQuadTextureSide
  uint32_t key;            // discarded colour (high byte clear); 0xFFFFFFFF discards none
  const ColourExtent* colour = nullptr;  // where the texels are not black, measured from
                                         // these pixels; null: unknown. Only additive
                                         // drawing uses it, to skip what adds nothing.
  uint64_t stamp = 0;  // names these pixels as they are now, never reused for other
                       // pixels; 0: none. Additive drawing keeps small unturned quads
                       // of a stamped texture (see FillQuad).
};

struct QuadStyle {
  bool bilinear;               // else nearest
  int32_t source_factor;       // blend codes 1 zero, 2 one, 5 source alpha, 6 inverse
  int32_t destination_factor;
  int32_t alpha;               // 0..255
};

// Largest texture side the fill accepts (its texture coordinates are 16.16).
inline constexpr int32_t kMaxQuadTextureSide = 16384;

// Draws the texture onto the four corners (x, y pairs in corner order 0, 1,
// 2, 3, relative to (x, y)) into the target, cut at its edges. An additive
// quad of a stamped texture whose corners are its own box of up to 128 x
// 128 pixels adds the same at each of its pixels wherever it is drawn (but
// cut at the target's left edge): what it adds is kept, per texture stamp,
// box, filtering, source factor and key, for the next such draw (main
// thread only).
void FillQuad(Surface& target, const QuadTexture& texture, const float corners[8], int32_t x,
              int32_t y, const QuadStyle& style);

// Frees every kept quad.
void ForgetKeptQuads();
