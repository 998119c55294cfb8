// Stand-ins for the sprite, screen and clock side of the platform, which is
// built on another branch: no sprite and no screen exist, and the clocks stand
// still. This file goes when that branch is merged.
#include "platform/clock.h"
#include "platform/surface.h"

Surface* SpriteSurface(Handle) { return nullptr; }
Surface* BackBufferSurface() { return nullptr; }
int32_t TickMillis() { return 0; }
int64_t HighResCounter() { return 0; }
