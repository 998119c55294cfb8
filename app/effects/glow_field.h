// GlowField: many soft blue glowing balls drifting right at their own
// speeds, each growing slowly and snapping back to its smallest size.
//
// One quad over a 16x16 radial glow texture serves every ball: per ball and
// frame it is sized and drawn once, with an alpha that rises with the size,
// under the frame's additive blending. Setup places the balls at random
// (RandomUpTo, in the order x, y, size, speed per ball). Update takes the
// running flag; balls move and grow by timed steps and are drawn, frozen,
// while paused. The ball array is owned by the object.
#pragma once

#include <cstdint>

#include "app/effect_object.h"
#include "platform/types.h"

struct GlowFieldParams {
  static constexpr EffectKind kKind = EffectKind::kGlowField;
  EffectParams head{kKind};
  int32_t ball_count;     // number of balls
  int32_t step_interval;  // milliseconds per step
  int32_t x_origin;       // screen x added to every ball's x
  int32_t y_origin;       // screen y added to every ball's y
  int32_t x_range;        // balls' x runs 0..x_range and wraps past it
  int32_t y_range;        // balls' y is drawn from 0..y_range
};

struct GlowBall {
  int32_t x;      // 0..x range; the centre is x origin + x
  int32_t y;      // 0..y range, fixed for the ball's life
  int32_t size;   // 25..75: drawn width and height in pixels
  int32_t speed;  // 1..5 pixels per step
};

inline constexpr int32_t kGlowSmallest = 25;  // a ball's size after it snaps back
inline constexpr int32_t kGlowLargest = 75;   // the largest size drawn

struct GlowField {
  static const EffectOps kOps;
  EffectObject base;
  Handle texture;       // 16x16 glow texture sprite
  Handle quad;          // the one quad every ball is drawn with
  int32_t ball_count;   // entries of `balls` (0 when none could be made)
  int32_t x_origin;     // screen x of a ball at x 0
  int32_t y_origin;     // screen y of a ball at y 0
  int32_t x_range;      // wrap bound of x
  int32_t y_range;      // range y was drawn from
  GlowBall* balls;      // ball_count records from AllocateMemory; null when none
  TimedStep step;       // paces movement and growth
};

// Constructor: a zero-filled GlowField, null when memory is short.
EffectObject* NewGlowField();
