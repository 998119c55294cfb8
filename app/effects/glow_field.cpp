/*
 * Paints one small radial glow texture and scatters the balls with random positions, sizes and
 * speeds. On each Update it may step every ball, then draws each ball through the single shared
 * quad. Setup makes the texture before the quad because the quad is built on it. If the sprite
 * cannot be made, no quad is made, but the balls are still placed.
 */
#include "app/effects/glow_field.h"

#include <cmath>

#include "platform/draw.h"
#include "platform/numbers.h"
#include "platform/quads.h"
#include "platform/sprites.h"

namespace {

constexpr int32_t kTextureSide = 16;
constexpr int kGlowRadius = 7;  // texels; the disc is centred on texel (7, 7)

// Single-precision channel value rounded to nearest, halves to even.
int32_t Channel(float value) { return static_cast<int32_t>(std::nearbyint(value)); }

// A disc of radius 7 whose brightness falls linearly from its centre texel
// (7, 28, 224); row 15 and column 15 stay black.
void DrawGlow() {
  for (int i = -kGlowRadius; i <= kGlowRadius; ++i) {
    for (int j = -kGlowRadius; j <= kGlowRadius; ++j) {
      // For example, j 3 and i 4 give d 5 and e 2, so the texel at (10, 11) gets channels 2, 8 and
      // 64.
      const float d = std::sqrt(static_cast<float>(j * j + i * i) + 0.0f);
      // The bound is strict, so texels exactly 7 away, such as (7, 0), stay black.
      if (!(d < 7.0f)) continue;
      const float e = 7.0f - d;
      PutPixel(j + kGlowRadius, i + kGlowRadius,
               MakeColor(Channel(e), Channel(e * 4.0f), Channel(e * 32.0f)));
    }
  }
}

int32_t Destroy(EffectObject* object) {
  GlowField* self = EffectAs<GlowField>(object);
  if (!self) return 0;
  ReleaseQuad(self->quad);
  ReleaseSprite(self->texture);
  if (self->balls) ReleaseMemory(self->balls);
  FreeEffect(self);
  return 0;
}

int32_t Setup(EffectObject* object, const EffectParams* params) {
  GlowField* self = EffectAs<GlowField>(object);
  const GlowFieldParams* p = ParamsAs<GlowFieldParams>(params);
  if (!self || !p) return 0;
  self->texture = MakeSprite(kAuto, kTextureSide, kTextureSide, SPRITE_TEXTURE);
  if (self->texture != 0) {
    if (BeginDraw(SpriteTarget(self->texture))) {
      DrawGlow();
      EndDraw();
    }
    self->quad = MakeQuad(kAuto, self->texture);
  }

  self->x_origin = p->x_origin;
  self->y_origin = p->y_origin;
  self->x_range = p->x_range;
  self->y_range = p->y_range;
  self->step.interval = p->step_interval;
  // Without memory for the balls the field is simply empty.
  if (p->ball_count > 0) {
    self->balls = static_cast<GlowBall*>(
        AllocateMemory(static_cast<int64_t>(p->ball_count) * static_cast<int64_t>(sizeof(GlowBall))));
  }
  // A failed or skipped allocation leaves the count at 0, so Update's loop draws nothing.
  self->ball_count = self->balls ? p->ball_count : 0;
  for (int32_t i = 0; i < self->ball_count; ++i) {
    GlowBall& ball = self->balls[i];
    ball.x = RandomUpTo(p->x_range);
    ball.y = RandomUpTo(p->y_range);
    ball.size = RandomUpTo(kGlowLargest - kGlowSmallest) + kGlowSmallest;
    ball.speed = RandomUpTo(4) + 1;
  }
  return 1;
}

int32_t Update(EffectObject* object, int32_t running) {
  GlowField* self = EffectAs<GlowField>(object);
  if (!self) return 0;
  const bool step = TakeTimedStep(self->step, running);
  for (int32_t i = 0; i < self->ball_count; ++i) {
    GlowBall& ball = self->balls[i];
    if (step) {
      ball.x += ball.speed;
      ball.size += 1;
      // Size grows by 1 per step and snaps from 76 back to 25, so 75 is the largest size drawn.
      if (ball.size > kGlowLargest) ball.size = kGlowSmallest;
      if (ball.x > self->x_range) ball.x = 0;
    }
    SizeQuad(self->quad, ball.size, ball.size);
    // Each ball is drawn centred: with origin 0, x 100 and size 30 the left edge is 85. The last
    // argument runs from 50 at size 25 to 100 at size 75.
    DrawQuad(self->quad, self->x_origin + ball.x - ball.size / 2,
             self->y_origin + ball.y - ball.size / 2, ball.size + 25);
  }
  return 0;
}

}  // namespace

const EffectOps GlowField::kOps = {Destroy, Setup, Update};

EffectObject* NewGlowField() { return NewEffect<GlowField>(); }
