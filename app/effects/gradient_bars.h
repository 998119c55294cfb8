// GradientBars: a thin horizontal band through which two colour-gradient
// bars scroll upward one after the other without end.
//
// Each bar is a sprite of the band's size holding a vertical profile that
// rises from black to its colour and falls back; Setup builds it by drawing a
// ramp of one row per colour step into an off-screen image and squeezing the
// ramp into the bar's height with an averaging stretch. Two covers in the
// background colour, blitted directly above and below the band after the
// bars, hide what has left the band. Update takes the running flag and moves
// both bars up one pixel per timed step; all blits are opaque.
#pragma once

#include <cstdint>

#include "app/effect_object.h"
#include "platform/types.h"

struct GradientBarsParams {
  static constexpr EffectKind kKind = EffectKind::kGradientBars;
  EffectParams head{kKind};
  Color colour1;          // bar A's colour
  Color colour2;          // bar B's colour
  int32_t step_interval;  // milliseconds per one-pixel step
  int32_t x;              // band's left edge
  int32_t y;              // band's top row
  int32_t width;          // band's width
  int32_t height;         // band's height (and each bar's)
  Color background;       // the covers' colour: the frame's clear colour
};

struct GradientBars {
  static const EffectOps kOps;
  EffectObject base;
  Handle bar_a;            // width x height sprite, profile of colour 1
  Handle bar_b;            // width x height sprite, profile of colour 2
  Handle cover;            // width x height sprite in the background colour
  int32_t bar_a_x;         // screen x of bar A
  int32_t bar_a_y;         // screen y of bar A's top row; starts at y
  int32_t bar_b_x;         // screen x of bar B and of both covers
  int32_t bar_b_y;         // screen y of bar B's top row; starts at y + height
  int32_t lower_cover_y;   // y + height: lower cover, and where a bar re-enters
  int32_t upper_cover_y;   // y - height: upper cover; a bar above it wraps
  TimedStep step;          // paces the scroll
};

// Constructor: a zero-filled GradientBars, null when memory is short.
EffectObject* NewGradientBars();
