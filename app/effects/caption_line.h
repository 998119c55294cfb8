// CaptionLine: one line of text fixed in place in a small system font (the
// demo's credits line). Rendered once at Setup like a scroller's text, then
// blitted keyed every frame; Update takes no value and ignores the pause.
#pragma once

#include <cstdint>

#include "app/effect_object.h"
#include "platform/types.h"

struct CaptionLineParams {
  static constexpr EffectKind kKind = EffectKind::kCaptionLine;
  EffectParams head{kKind};
  const char* text;       // the line; used only during Setup
  int32_t x;              // screen x of the text's left edge
  int32_t y;              // screen y of the text's top
  Color colour;           // text colour
  const char* font_name;  // face name, e.g. "Arial"
  int32_t font_size;      // points
};

struct CaptionLine {
  static const EffectOps kOps;
  EffectObject base;
  Handle text_sprite;  // text width x text height sprite, black keyed out
  int32_t x;           // screen x of the sprite's left edge
  int32_t y;           // screen y of the sprite's top edge
};

// Constructor: a zero-filled CaptionLine, null when memory is short.
EffectObject* NewCaptionLine();
