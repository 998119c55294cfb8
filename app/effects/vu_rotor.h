// VuRotor: a circular ring-patterned texture drawn as a rotating square quad
// whose side is a music output level (the meter value Update receives),
// centred on a fixed point. It turns one degree per frame, also while the
// demo is paused; nothing here reads the clock. The texture (blue ring pairs
// and four rays of grey dots) is drawn once at Setup.
#pragma once

#include <cstdint>

#include "app/effect_object.h"
#include "platform/types.h"

struct VuRotorParams {
  static constexpr EffectKind kKind = EffectKind::kVuRotor;
  EffectParams head{kKind};
  int32_t centre_x;  // screen x of the meter's centre
  int32_t centre_y;  // screen y of the meter's centre
};

struct VuRotor {
  static const EffectOps kOps;
  EffectObject base;
  Handle texture;    // 256x256 texture sprite
  Handle quad;       // quad over the texture
  int32_t centre_x;  // screen x of the centre
  int32_t centre_y;  // screen y of the centre
  int32_t angle;     // degrees, 1, 2, ..., 360, 0, 1, ...: +1 per Update
};

// Constructor: a zero-filled VuRotor, null when memory is short.
EffectObject* NewVuRotor();
