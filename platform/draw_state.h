// The drawing opened by BeginDraw: its target, drawing mode and font.
// Internal to the platform: the shape, text and image operations draw
// through it. Main thread only.
#pragma once

#include <cstdint>

#include "platform/surface.h"
#include "platform/types.h"

// The surface of the open drawing's target, looked up anew on every call,
// so that a target released while drawing is open is simply no longer
// drawn on. Null when no drawing is open or its target is gone.
Surface* DrawSurface();

// The drawing-mode bits of SetDrawMode (0 after BeginDraw).
int32_t DrawMode();

// The value last given to UseDrawFont (-1, the system font, after BeginDraw).
NativeHandle DrawFont();

// Pixels carry no bits above 0x00FFFFFF, whatever MakeColor was given.
inline uint32_t PixelOf(Color colour) { return colour & 0x00FFFFFFu; }
