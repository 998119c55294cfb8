// TextScroller: one line of text in a system font scrolling from right to
// left without end. The text is rendered once into a sprite of its size;
// every frame the sprite is blitted (keyed) twice, the second copy right
// behind the first, so the line wraps seamlessly. Update takes the running
// flag; each timed step moves the line 2 pixels left.
#pragma once

#include <cstdint>

#include "app/effect_object.h"
#include "platform/types.h"

struct TextScrollerParams {
  static constexpr EffectKind kKind = EffectKind::kTextScroller;
  EffectParams head{kKind};
  const char* text;       // the line; used only during Setup
  int32_t x;              // screen x of the first copy at offset 0
  int32_t y;              // screen y of both copies' top
  Color colour;           // text colour
  const char* font_name;  // face name, e.g. "Fixedsys"
  int32_t font_size;      // points
  int32_t step_interval;  // milliseconds per 2-pixel step
};

struct TextScroller {
  static const EffectOps kOps;
  EffectObject base;
  Handle text_sprite;    // text width x text height sprite, black keyed out
  int32_t x;             // screen x of the first copy at offset 0
  int32_t y;             // screen y of both copies' top
  int32_t text_width;    // pixel width of the rendered text
  int32_t scroll;        // 0, -2, -4, ... down to -text_width, then 0 again
  TimedStep step;        // paces the scroll
};

// Constructor: a zero-filled TextScroller, null when memory is short.
EffectObject* NewTextScroller();
