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

// Resizes the surface to width x height, all black. False when a size is
// below 1 or the memory cannot be had.
bool MakeSurface(Surface& surface, int32_t width, int32_t height);

// Sets `count` pixels from `pixels` on to `value`, four at a time (the
// frame's clear alone is 307200 pixels).
void FillPixels(uint32_t* pixels, size_t count, uint32_t value);

// The surface of a live sprite, image or the open back buffer; null when
// the handle names none or no screen is open.
Surface* SpriteSurface(Handle sprite);
Surface* ImageSurface(Handle image);
Surface* BackBufferSurface();
