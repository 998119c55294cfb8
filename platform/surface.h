// Surfaces: the pixel memory behind sprites, images and the back buffer.
//
// Internal to the platform: blits, quads and 2D drawing all work on
// surfaces, and the tables of sprites and images own theirs. Pixels are
// 0x00BBGGRR (the colour format of the interface), row after row, with no
// padding between rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/types.h"

struct Surface {
  int32_t width;                // pixels, >= 1
  int32_t height;               // pixels, >= 1
  std::vector<uint32_t> pixels; // width x height, 0x00BBGGRR
};

// Where a surface is not black (in its colour bits; the high byte does not
// count). Under additive blending black adds nothing, so the quad fill
// skips the samples of a texture that cannot reach any of this.
struct ColourExtent {
  std::vector<int32_t> first_in_row;  // per row: first column not black; width when none
  std::vector<int32_t> last_in_row;   // per row: last column not black; -1 when none
  int32_t first_row;     // first row not all black; height when none
  int32_t last_row;      // last such row; -1 when none
  int32_t first_column;  // least of first_in_row
  int32_t last_column;   // greatest of last_in_row
};

// Measures the whole surface into `extent` (reusing its memory).
void MeasureColour(const Surface& surface, ColourExtent& extent);

// Resizes the surface to width x height, all black. False when a size is
// below 1 or the memory cannot be had.
bool MakeSurface(Surface& surface, int32_t width, int32_t height);

// Sets `count` pixels from `pixels` on to `value`, four at a time (the
// frame's clear alone is 307200 pixels).
void FillPixels(uint32_t* pixels, size_t count, uint32_t value);

// The surface of a live sprite, image or the open back buffer; null when
// the handle names none or no screen is open. Fetching a sprite's surface
// marks its pixels as changed (a new stamp: nothing the quad fill measured
// or kept of them is used again): fetch it anew for writes after a draw
// rather than keep the pointer.
Surface* SpriteSurface(Handle sprite);
Surface* ImageSurface(Handle image);
Surface* BackBufferSurface();
