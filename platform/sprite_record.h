// Internal: the sprite table's records, for the quads (which read their
// texture sprite), the screen (which clears the blit target) and tests.
#pragma once

#include <cstdint>

#include "platform/surface.h"
#include "platform/types.h"

// Largest side and pixel count of a sprite; MakeSprite refuses bigger ones.
inline constexpr int32_t kMaxSpriteSide = 16384;
inline constexpr int64_t kMaxSpritePixels = int64_t{1} << 26;

struct SpriteRecord {
  Surface surface;   // the pixels, 0x00BBGGRR
  int32_t flags;     // 0 or SPRITE_TEXTURE
  Color key;         // key colour, 0x00BBGGRR (high byte clear)
  int32_t clip_x;    // selected part after the cut rules; blits copy nothing
  int32_t clip_y;    // unless x >= 0, y >= 0, w >= 1 and h >= 1
  int32_t clip_w;
  int32_t clip_h;
  uint64_t stamp;        // names the pixels as they are: renewed whenever they may
                         // change (SpriteSurface); no two sprites ever share one
  ColourExtent colour;   // where the pixels are not black, as of colour_stamp
  uint64_t colour_stamp; // the stamp colour was measured at; 0: never
};

// The record behind a live sprite handle, or null. Read only: the pixels
// are written through SpriteSurface, which renews the stamp.
const SpriteRecord* FindSprite(Handle sprite);

// Where the live sprite's pixels are not black, measured anew when they may
// have changed since the last call; null for a dead handle.
const ColourExtent* SpriteColour(Handle sprite);

// The surface blits and ClearBackBuffer write to: the selected sprite, or
// the back buffer (null when no screen is open).
Surface* BlitTargetSurface();
