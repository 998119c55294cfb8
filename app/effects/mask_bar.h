// MaskBar: blacks out a fixed horizontal band of the frame by copying an
// all-black sprite of the band's size opaquely onto the back buffer, over
// whatever the effects before it drew there. Update takes no value: the band
// is drawn the same whether the demo runs or is paused.
#pragma once

#include <cstdint>

#include "app/effect_object.h"
#include "platform/types.h"

struct MaskBarParams {
  static constexpr EffectKind kKind = EffectKind::kMaskBar;
  EffectParams head{kKind};
  int32_t x;       // band's left edge
  int32_t y;       // band's top row
  int32_t width;   // band's width
  int32_t height;  // band's height
};

struct MaskBar {
  static const EffectOps kOps;
  EffectObject base;
  Handle band;  // plain sprite of the band's size, black as made
  int32_t x;    // screen x of the band's left edge
  int32_t y;    // screen y of the band's top edge
};

// Constructor: a zero-filled MaskBar, null when memory is short.
EffectObject* NewMaskBar();
