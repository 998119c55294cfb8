// Drawing one surface onto another at another size, with an averaging
// filter. Internal to the platform (DrawImageHandle).
#pragma once

#include <cstdint>

#include "platform/surface.h"

// Draws `source` as a w x h picture with its top-left at (x, y) on `target`,
// cut at the target's edges; nothing for w or h below 1. Each axis is scaled
// on its own: at equal size pixels are copied; a reduction gives each target
// pixel the mean of every source pixel that falls on it, weighted by the
// length that falls on it (so 510 rows into 15 average 34 rows each); an
// enlargement interpolates linearly between the two source pixels nearest
// to the target pixel's centre, holding the edge pixels at the borders.
// Channels are rounded to nearest, halves up. `source` and `target` must be
// different surfaces.
void StretchSurface(const Surface& source, Surface& target, int32_t x, int32_t y, int32_t w,
                    int32_t h);
