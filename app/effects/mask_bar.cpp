#include "app/effects/mask_bar.h"

#include "platform/sprites.h"

namespace {

int32_t Destroy(EffectObject* object) {
  MaskBar* self = EffectAs<MaskBar>(object);
  if (!self) return 0;
  ReleaseSprite(self->band);
  FreeEffect(self);
  return 0;
}

// Nothing is drawn into the sprite: a new sprite is black, which is the band.
int32_t Setup(EffectObject* object, const EffectParams* params) {
  MaskBar* self = EffectAs<MaskBar>(object);
  const MaskBarParams* p = ParamsAs<MaskBarParams>(params);
  if (!self || !p) return 0;
  self->band = MakeSprite(kAuto, p->width, p->height, 0);
  self->x = p->x;
  self->y = p->y;
  return 1;
}

int32_t Update(EffectObject* object, int32_t /*unused*/) {
  MaskBar* self = EffectAs<MaskBar>(object);
  if (self) BlitSprite(self->band, self->x, self->y);
  return 0;
}

}  // namespace

const EffectOps MaskBar::kOps = {Destroy, Setup, Update};

EffectObject* NewMaskBar() { return NewEffect<MaskBar>(); }
