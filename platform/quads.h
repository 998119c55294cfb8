// Quads: textured rectangles drawn by the software renderer onto the back
// buffer, free in size and angle, with per-draw alpha, bilinear or nearest
// sampling, the key colour discarded and selectable blend factors.
#pragma once

#include <cstdint>

#include "platform/types.h"

// Blend factor codes for SetQuadBlend.
inline constexpr int32_t BLEND_ZERO = 1;
inline constexpr int32_t BLEND_ONE = 2;
inline constexpr int32_t BLEND_SRC_ALPHA = 5;
inline constexpr int32_t BLEND_INV_SRC_ALPHA = 6;

// A quad over a texture sprite (made with SPRITE_TEXTURE; 0 for any other):
// size = the sprite's size, corners (0, 0), (w, 0), (0, h), (w, h). The
// quad refers to the sprite: it draws what the sprite holds at each draw,
// and nothing once the sprite is released.
Handle MakeQuad(Handle number, Handle texture_sprite);

// Frees the quad, not its sprite.
void ReleaseQuad(Handle quad);

// Size = w x h; the corners become the axis-aligned box again.
void SizeQuad(Handle quad, int32_t w, int32_t h);

// Mode 0: turns the quad to the absolute angle in degrees (clockwise on
// screen, about the centre of its w x h box) and clears the accumulated angle.
// Other modes add the angle to the accumulated angle and turn to that.
void TurnQuad(Handle quad, int32_t angle, int32_t mode);

// Draws the texture mapped onto the four corners moved by (x, y), with alpha
// (low 8 bits) and the current filtering and blend factors; texels equal to
// the texture's key colour are discarded. Draws onto the back buffer, and
// only inside a quad pass (nothing outside one). Both triangles of the strip
// 0-1-2-3 are drawn whatever their winding; every pixel whose centre lies
// inside is drawn once (top-left rule). Texture edges are clamped. With
// bilinear filtering a key texel counts as transparent black in its 2x2
// footprint, so a black key under additive blending is plain filtering.
void DrawQuad(Handle quad, int32_t x, int32_t y, int32_t alpha);

// Starts the frame's quad pass: blending on with (source alpha, inverse
// source alpha), key discarding on. Returns 1 when the pass started.
int32_t BeginQuadPass();
void EndQuadPass();

// 1: bilinear filtering; 0: nearest texel.
void SetQuadFiltering(int32_t bilinear);

// Blend factors by the codes above; other codes leave the factors as they are.
void SetQuadBlend(int32_t source_factor, int32_t destination_factor);

// Test seam: the quad's four corners (x, y pairs relative to the draw
// position, corner order 0 top-left, 1 top-right, 2 bottom-left, 3
// bottom-right of the texture). False for a handle that names no quad.
bool QuadCorners(Handle quad, float corners[8]);
