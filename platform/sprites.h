// Sprites: pixel surfaces in the screen's format, blitted opaquely or with
// a key colour onto the current blit target (the back buffer or a sprite).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

inline constexpr int32_t SPRITE_TEXTURE = 4;  // flag: usable as a quad texture

// A new width x height sprite filled with black, its key colour the default
// key colour. Flags 0: plain; SPRITE_TEXTURE: a texture for MakeQuad.
// Returns 0 for sizes below 1 or above 16384 (or 2^26 pixels in all), or
// when memory is short.
Handle MakeSprite(Handle number, int32_t width, int32_t height, int32_t flags);

// Decodes the PNG of `size` bytes at `png` (through libpng) into a new plain
// sprite of the image's size. 8-bit RGB is taken as it is; other kinds are
// converted, transparency composited onto black. Returns 0 for data that is
// not a valid PNG (truncated or damaged included; nothing is read past
// `size`) and for images above 16384 a side or 2^24 pixels.
Handle MakeSpriteFromPng(Handle number, const void* png, size_t size, int32_t flags);

void ReleaseSprite(Handle sprite);

// Selects the w x h part with top-left (x, y) that later blits copy; w is cut
// to width - x and h to height - y. (-1, -1, -1, -1) selects the whole sprite.
// A part that starts outside the sprite or is empty after the cut selects
// nothing: blits then copy nothing.
void SetSpriteClip(Handle sprite, int32_t x, int32_t y, int32_t w, int32_t h);

// Copies the selected part opaquely to the blit target with its top-left at
// (x, y), cut at the target's four edges. Nothing when the target is the
// back buffer and no screen is open.
void BlitSprite(Handle sprite, int32_t x, int32_t y);

// As BlitSprite, but pixels equal to the sprite's key colour are not copied.
void BlitSpriteKeyed(Handle sprite, int32_t x, int32_t y);

// Sets the sprite's key colour; sprite -1 sets the default for later sprites.
void SetSpriteKeyColor(Handle sprite, Color colour);

// The destination of BlitSprite, BlitSpriteKeyed and ClearBackBuffer: a
// sprite, or -1 for the back buffer.
void SelectBlitTarget(Handle sprite);
