// Internal: PNG images to and from surfaces, through libpng.
#pragma once

#include <cstddef>

#include "platform/surface.h"

// Largest width or height, and pixel count, a decoded image may have;
// larger ones are refused before any pixel memory is taken (a few bytes of
// header could otherwise ask for gigabytes).
inline constexpr int32_t kMaxPngSide = 16384;
inline constexpr int64_t kMaxPngPixels = int64_t{1} << 24;

// Decodes the PNG of `size` bytes at `data` into `out` (resized to the
// image), 0x00BBGGRR. 8-bit RGB is taken as it is; palette, grey and 16-bit
// images are converted, and transparency is composited onto black. Reads
// never go past `size`; damaged or truncated data, or an image above
// those limits, give false (with one line on stderr) and leave `out` as it was.
bool DecodePng(const void* data, size_t size, Surface& out);

// Writes the surface as an 8-bit RGB PNG file. False when it cannot.
bool WritePng(const char* path, const Surface& surface);
