// PulseRotor: at a fixed centre, a rotating textured square that grows from
// 16 to 256 pixels and shrinks back, over and over, with a second square of
// the same size on top turning twice as fast. Its texture changes with every
// completed pulse in a cycle of four phases: none, texture 1, 2, 3.
//
// Setup draws the three textures once (discs built of concentric ring
// outlines on a 255x255 image, stretched to a 512x512 texture sprite) and
// makes a quad of each. Update takes the running flag; turning and pulsing
// advance by timed steps, and both squares are drawn in every frame.
#pragma once

#include <cstdint>

#include "app/effect_object.h"
#include "platform/types.h"

struct PulseRotorParams {
  static constexpr EffectKind kKind = EffectKind::kPulseRotor;
  EffectParams head{kKind};
  int32_t centre_x;       // screen x of the squares' centre
  int32_t centre_y;       // screen y of the squares' centre
  int32_t step_interval;  // milliseconds per step
};

struct PulseRotor {
  static const EffectOps kOps;
  EffectObject base;
  Handle texture1;     // 512x512 texture sprite of texture 1
  Handle quad1;        // quad over texture 1
  Handle texture2;     // 512x512 texture sprite of texture 2
  Handle quad2;        // quad over texture 2
  Handle texture3;     // 512x512 texture sprite of texture 3
  Handle quad3;        // quad over texture 3
  int32_t centre_x;    // screen x of the centre
  int32_t centre_y;    // screen y of the centre
  int32_t size;        // 15..256 pixels, both squares; starts at 16
  int32_t angle1;      // first square, 0..360 degrees, +5 per step; starts at 0
  int32_t angle2;      // second square, 0..360 degrees, +10 per step; starts at 225
  int32_t shrinking;   // 0 while the size grows, 1 while it shrinks
  TimedStep step;      // paces turning and pulsing
  int32_t phase;       // second square: 0 none, 1 quad 1, 2 quad 2, 3 quad 3
};

// Constructor: a zero-filled PulseRotor, null when memory is short.
EffectObject* NewPulseRotor();
