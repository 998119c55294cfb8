// 2D drawing onto a sprite, an image or the back buffer, one target at a
// time from BeginDraw to EndDraw, and off-screen images.
#pragma once

#include <cstdint>

#include "platform/types.h"

struct DrawTarget {
  int32_t kind;   // 0 none, 1 sprite, 2 screen, 3 image
  Handle handle;  // the sprite or image; 0 for the screen
};

DrawTarget SpriteTarget(Handle sprite);
DrawTarget ScreenTarget();
DrawTarget ImageTarget(Handle image);

// Ends any drawing still open, then starts drawing on the target with draw
// and text colour black, drawing mode 0, the system font, text background
// opaque white. Returns nonzero when drawing is possible.
int32_t BeginDraw(DrawTarget target);
void EndDraw();

// Drawing-mode bits for SetDrawMode.
inline constexpr int32_t DRAW_TRANSPARENT_TEXT = 1;  // text without background
inline constexpr int32_t DRAW_INVERT = 2;            // shapes invert the target
inline constexpr int32_t DRAW_OUTLINE = 4;           // shapes are outlines only
void SetDrawMode(int32_t flags);

void PutPixel(int32_t x, int32_t y, Color colour);

// w = h = 1: the pixel; else the w x h box with a one-pixel border in the
// colour, filled unless DRAW_OUTLINE.
void FillBox(int32_t x, int32_t y, int32_t w, int32_t h, Color colour);

// One-pixel line from (x, y) to (x + dx, y + dy), the end point left out.
void DrawLineRel(int32_t x, int32_t y, int32_t dx, int32_t dy, Color colour);

// r = 0: nothing; r = 1: the 2x2 block with top-left (x, y); otherwise the
// ellipse inscribed in (x - r, y - r)..(x + r, y + r), right and bottom edge
// left out, outlined and, unless DRAW_OUTLINE, filled.
void DrawDisc(int32_t x, int32_t y, int32_t r, Color colour);

// Font for the text operations: a FontHandleOf value, or -1 the system font.
void UseDrawFont(NativeHandle font);

// Width and cell height of the text in the current font; 0 for an empty
// text or when no drawing is open.
int32_t TextWidthPx(const char* text);
int32_t TextHeightPx(const char* text);

// Draws the text with the top-left of its cell at (x, y); the background is
// opaque white unless DRAW_TRANSPARENT_TEXT.
void DrawTextAt(int32_t x, int32_t y, const char* text, Color colour);

// An off-screen width x height image, black.
Handle MakeImage(Handle number, int32_t width, int32_t height);

// A new w x h image copied from the image's rectangle with top-left (x, y);
// parts of the rectangle outside the source stay black.
Handle CopyImageRect(Handle image, Handle number, int32_t x, int32_t y, int32_t w, int32_t h);

void ReleaseImage(Handle image);

// The native bitmap handle for DrawImageHandle.
NativeHandle ImageHandleOf(Handle image);

// Draws the bitmap with its top-left at (x, y); when w and h are nonzero and
// differ from its size it is stretched to w x h (reductions average every
// source row and column that falls on a target pixel, enlargements
// interpolate).
void DrawImageHandle(NativeHandle bitmap, int32_t x, int32_t y, int32_t w, int32_t h);
