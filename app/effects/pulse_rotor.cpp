/*
 * Builds three textures at Setup, each from the kRingDiscs rows with its number. Each Update
 * advances one shared size and two angles by timed steps, then draws quad 1 and, unless phase is
 * 0, a second quad chosen by phase. Only Update turns phase 4 back to 0, so the second square is
 * missing for one pulse in every four.
 */
#include "app/effects/pulse_rotor.h"

#include <algorithm>

#include "platform/draw.h"
#include "platform/numbers.h"
#include "platform/quads.h"
#include "platform/sprites.h"

namespace {

constexpr int32_t kRingImageSide = 255;
constexpr int32_t kTextureSide = 512;

// A disc drawn as ring outlines of radius 0..last, ring i in colour
// (red, green, 255 - fade x i), the blue not below 0.
struct RingDisc {
  int texture;  // 1..3
  int32_t x, y;
  int32_t last_radius;
  int32_t red, green;
  int32_t fade;  // blue lost per ring
};

// The clamp matters for the radius-100 disc of texture 2: from ring 51 on, 255 - 5 x i is
// negative, so its outer rings have blue 0.
constexpr RingDisc kRingDiscs[] = {
    {1, 55, 55, 40, 0, 0, 5},     {1, 55, 200, 40, 50, 0, 5}, {1, 200, 55, 40, 0, 50, 5},
    {1, 200, 200, 40, 100, 0, 5}, {2, 110, 110, 100, 0, 0, 5}, {2, 145, 145, 40, 50, 0, 5},
    {3, 55, 55, 30, 0, 50, 5},    {3, 200, 200, 30, 0, 50, 5}, {3, 127, 127, 50, 50, 0, 4},
};

// Draws texture `number` and returns its sprite; the quad goes to *quad.
Handle MakeRingTexture(int number, Handle* quad) {
  const Handle rings = MakeImage(kAuto, kRingImageSide, kRingImageSide);
  if (BeginDraw(ImageTarget(rings))) {
    SetDrawMode(DRAW_OUTLINE);
    for (const RingDisc& disc : kRingDiscs) {
      if (disc.texture != number) continue;
      for (int32_t i = 0; i <= disc.last_radius; ++i) {
        const int32_t blue = std::max(255 - disc.fade * i, 0);
        DrawDisc(disc.x, disc.y, i, MakeColor(disc.red, disc.green, blue));
      }
    }
    EndDraw();
  }
  // The 255-pixel image is stretched to fill the 512-pixel texture and released right after, so
  // only the sprite and its quad outlive this call.
  const Handle texture = MakeSprite(kAuto, kTextureSide, kTextureSide, SPRITE_TEXTURE);
  if (BeginDraw(SpriteTarget(texture))) {
    DrawImageHandle(ImageHandleOf(rings), 0, 0, kTextureSide, kTextureSide);
    EndDraw();
  }
  ReleaseImage(rings);
  *quad = MakeQuad(kAuto, texture);
  return texture;
}

int32_t Destroy(EffectObject* object) {
  PulseRotor* self = EffectAs<PulseRotor>(object);
  if (!self) return 0;
  ReleaseQuad(self->quad1);
  ReleaseSprite(self->texture1);
  ReleaseQuad(self->quad2);
  ReleaseSprite(self->texture2);
  ReleaseQuad(self->quad3);
  ReleaseSprite(self->texture3);
  FreeEffect(self);
  return 0;
}

int32_t Setup(EffectObject* object, const EffectParams* params) {
  PulseRotor* self = EffectAs<PulseRotor>(object);
  const PulseRotorParams* p = ParamsAs<PulseRotorParams>(params);
  if (!self || !p) return 0;
  self->texture1 = MakeRingTexture(1, &self->quad1);
  self->texture2 = MakeRingTexture(2, &self->quad2);
  self->texture3 = MakeRingTexture(3, &self->quad3);
  self->centre_x = p->centre_x;
  self->centre_y = p->centre_y;
  // Only the handles, centre, interval, size and angle2 are set here; angle1, shrinking and phase
  // keep the zero-fill, so the first pulse has no second square.
  self->size = 16;
  self->step.interval = p->step_interval;
  self->angle2 = 225;
  return 1;
}

void Step(PulseRotor& self) {
  self.angle1 += 5;
  if (self.angle1 > 360) self.angle1 = 0;
  self.angle2 += 10;
  if (self.angle2 > 360) self.angle2 = 0;
  if (self.shrinking == 0) {
    self.size += 1;
    // Size reaches 256 before shrinking starts and 15 before growing restarts, so each pulse runs
    // 16..256..15 and then counts one phase.
    if (self.size > 255) self.shrinking = 1;
  } else {
    self.size -= 1;
    if (self.size < 16) {
      self.shrinking = 0;
      self.phase += 1;
    }
  }
}

int32_t Update(EffectObject* object, int32_t running) {
  PulseRotor* self = EffectAs<PulseRotor>(object);
  if (!self) return 0;
  if (TakeTimedStep(self->step, running)) Step(*self);
  const int32_t size = self->size;
  // Offsetting by half the size keeps the square's centre fixed; for size 255 the corner moves 127
  // pixels up and left.
  const int32_t x = self->centre_x - size / 2;
  const int32_t y = self->centre_y - size / 2;
  SizeQuad(self->quad1, size, size);
  TurnQuad(self->quad1, self->angle1, 0);
  // The alpha follows the size: 108 at size 16 and 228 at size 256.
  DrawQuad(self->quad1, x, y, size / 2 + 100);

  // Phase 1 draws quad 1 again, turned further but not sized again.
  Handle second = 0;
  switch (self->phase) {
    case 1:
      second = self->quad1;
      break;
    case 2:
      second = self->quad2;
      break;
    case 3:
      second = self->quad3;
      break;
    case 4:
      self->phase = 0;
      break;
    default:
      break;
  }
  if (second != 0) {
    if (second != self->quad1) SizeQuad(second, size, size);
    TurnQuad(second, self->angle2, 0);
    DrawQuad(second, x, y, size / 2 + 80);
  }
  return 0;
}

}  // namespace

const EffectOps PulseRotor::kOps = {Destroy, Setup, Update};

EffectObject* NewPulseRotor() { return NewEffect<PulseRotor>(); }
