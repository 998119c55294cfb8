/*
 * Renders the caption's text to a sprite once in Setup, then blits that sprite keyed at the stored
 * position on each Update; Destroy releases the sprite before freeing the record.
 */
#include "app/effects/caption_line.h"

#include "app/effects/text_sprite.h"
#include "platform/sprites.h"

namespace {

int32_t Destroy(EffectObject* object) {
  CaptionLine* self = EffectAs<CaptionLine>(object);
  if (!self) return 0;
  ReleaseSprite(self->text_sprite);
  FreeEffect(self);
  return 0;
}

int32_t Setup(EffectObject* object, const EffectParams* params) {
  CaptionLine* self = EffectAs<CaptionLine>(object);
  const CaptionLineParams* p = ParamsAs<CaptionLineParams>(params);
  if (!self || !p) return 0;
  // Only the sprite is kept from the render result, so the text pointer is not needed after Setup.
  self->text_sprite = RenderTextSprite(p->text, p->colour, p->font_name, p->font_size).sprite;
  self->x = p->x;
  self->y = p->y;
  return 1;
}

int32_t Update(EffectObject* object, int32_t /*unused*/) {
  CaptionLine* self = EffectAs<CaptionLine>(object);
  if (self) BlitSpriteKeyed(self->text_sprite, self->x, self->y);
  return 0;
}

}  // namespace

const EffectOps CaptionLine::kOps = {Destroy, Setup, Update};

EffectObject* NewCaptionLine() { return NewEffect<CaptionLine>(); }
