/*
 * Draws the meter texture once into a 256-pixel sprite at Setup. Each Update turns its quad one
 * more degree, sizes it to the meter value and draws it centred on the fixed point with alpha 105.
 */
#include "app/effects/vu_rotor.h"

#include "platform/draw.h"
#include "platform/numbers.h"
#include "platform/quads.h"
#include "platform/sprites.h"

namespace {

constexpr int32_t kTextureSide = 256;
constexpr int32_t kCentre = 128;

// Ring pairs at radii off / off + 1 for off = 0, 5, ..., 125, each pass
// followed by four grey dots on the rays from the edges' middles toward the
// centre: later passes are darker and larger and cover the earlier ones.
void DrawMeterTexture() {
  // The loop runs for off 0, 5, ..., 125. At 125 the inner ring's blue is 255 - 250 = 5, the outer
  // ring's blue is 130, the dots' grey is 5 and their radius is 125 / 4 + 5 = 36.
  for (int32_t off = 0; off <= 128; off += 5) {
    SetDrawMode(DRAW_OUTLINE);
    DrawDisc(kCentre, kCentre, off, MakeColor(0, 0, 255 - 2 * off));
    DrawDisc(kCentre, kCentre, off + 1, MakeColor(0, 0, 255 - off));
    SetDrawMode(0);
    const int32_t grey = 255 - 2 * off;
    const Color dot = MakeColor(grey, grey, grey);
    const int32_t radius = off / 4 + 5;
    // The dots sit on the four axes at distance 128 - off from the centre, so each later pass
    // moves them inward.
    DrawDisc(kCentre, off, radius, dot);
    DrawDisc(kCentre, kTextureSide - off, radius, dot);
    DrawDisc(off, kCentre, radius, dot);
    DrawDisc(kTextureSide - off, kCentre, radius, dot);
  }
}

int32_t Destroy(EffectObject* object) {
  VuRotor* self = EffectAs<VuRotor>(object);
  if (!self) return 0;
  ReleaseQuad(self->quad);
  ReleaseSprite(self->texture);
  FreeEffect(self);
  return 0;
}

int32_t Setup(EffectObject* object, const EffectParams* params) {
  VuRotor* self = EffectAs<VuRotor>(object);
  const VuRotorParams* p = ParamsAs<VuRotorParams>(params);
  if (!self || !p) return 0;
  self->texture = MakeSprite(kAuto, kTextureSide, kTextureSide, SPRITE_TEXTURE);
  if (BeginDraw(SpriteTarget(self->texture))) {
    DrawMeterTexture();
    EndDraw();
  }
  self->quad = MakeQuad(kAuto, self->texture);
  self->centre_x = p->centre_x;
  self->centre_y = p->centre_y;
  return 1;
}

int32_t Update(EffectObject* object, int32_t meter) {
  VuRotor* self = EffectAs<VuRotor>(object);
  if (!self) return 0;
  self->angle += 1;
  // An angle of 360 is drawn once; the next Update reaches 361, resets to 0 and draws that.
  if (self->angle > 360) self->angle = 0;
  SizeQuad(self->quad, meter, meter);
  TurnQuad(self->quad, self->angle, 0);
  DrawQuad(self->quad, self->centre_x - meter / 2, self->centre_y - meter / 2, 105);
  return 0;
}

}  // namespace

const EffectOps VuRotor::kOps = {Destroy, Setup, Update};

EffectObject* NewVuRotor() { return NewEffect<VuRotor>(); }
