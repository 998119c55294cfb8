// SineTitle: one line of bitmap-font text moving right across the screen
// while the whole line rises and falls on a sine curve; past the right edge
// it comes back in from the left.
//
// Setup decodes the font strip (a PNG row of glyph cells, code 32 first),
// copies the text's cells into a square texture sprite and makes one quad of
// it; the strip is released again before Setup returns. Update draws that
// quad with alpha 200 under the frame's additive blending, so the cells'
// black background adds nothing. Update takes the running flag.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/effect_object.h"
#include "platform/types.h"

struct SineTitleParams {
  static constexpr EffectKind kKind = EffectKind::kSineTitle;
  EffectParams head{kKind};
  const void* font_strip;    // PNG bytes of the font strip
  size_t font_strip_size;    // their count
  const char* text;          // the line; codes 32..127 have glyphs
  int32_t cell_size;         // glyph cell width (and clip height) in pixels, 40
  int32_t step_interval;     // milliseconds per 5-pixel step
  float sine_factor;         // radians of sine argument per pixel of scroll
  int32_t x_offset;          // added to the scroll position for the screen x
  int32_t base_y;            // screen y of the top edge where the sine is 0
  int32_t screen_width;      // the scroll wraps past screen_width + 10
};

struct SineTitle {
  static const EffectOps kOps;
  EffectObject base;
  Handle font_strip;         // decoded strip while Setup runs; 0 afterwards
  Handle text_sprite;        // side x side texture sprite with the text's cells
  Handle quad;               // quad over the text sprite
  int32_t x_offset;          // screen x = scroll position + x_offset
  int32_t base_y;            // screen y of the top edge at sine 0
  int32_t screen_width;      // right-hand bound of the scroll
  int32_t side;              // text sprite width and height, a multiple of 16
  float sine_factor;         // radians per pixel of scroll
  int32_t scroll;            // starts at 0, +5 per step, wraps past screen_width + 10 to -side
  TimedStep step;            // paces the scroll
};

// Side of the text sprite for a text of `length` characters: the text plus
// one space, in cells, rounded down to 16 pixels, plus 16.
int32_t SineTitleSide(int32_t cell_size, int32_t length);

// Constructor: a zero-filled SineTitle, null when memory is short.
EffectObject* NewSineTitle();
