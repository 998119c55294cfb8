/*
 * Keeps one pre-rendered sprite and a scroll offset that a timed step moves 2 pixels left. Update
 * draws the sprite at x + scroll and again one text width to its right.
 */
#include "app/effects/text_scroller.h"

#include "app/effects/text_sprite.h"
#include "platform/sprites.h"

namespace {

int32_t Destroy(EffectObject* object) {
  TextScroller* self = EffectAs<TextScroller>(object);
  if (!self) return 0;
  ReleaseSprite(self->text_sprite);
  FreeEffect(self);
  return 0;
}

int32_t Setup(EffectObject* object, const EffectParams* params) {
  TextScroller* self = EffectAs<TextScroller>(object);
  const TextScrollerParams* p = ParamsAs<TextScrollerParams>(params);
  if (!self || !p) return 0;
  const TextSprite text = RenderTextSprite(p->text, p->colour, p->font_name, p->font_size);
  self->text_sprite = text.sprite;
  self->x = p->x;
  self->y = p->y;
  self->text_width = text.width;
  self->step.interval = p->step_interval;
  return 1;
}

int32_t Update(EffectObject* object, int32_t running) {
  TextScroller* self = EffectAs<TextScroller>(object);
  if (!self) return 0;
  if (TakeTimedStep(self->step, running)) {
    // With width 99 the offset runs 0, -2, ..., -98; the next step gives -100, which is below -99,
    // so it resets to 0.
    self->scroll -= 2;
    // At -width the second copy stands where the first stood at 0.
    if (self->scroll < -self->text_width) self->scroll = 0;
  }
  // Keyed blits leave out the black background, so both copies add only glyphs.
  BlitSpriteKeyed(self->text_sprite, self->x + self->scroll, self->y);
  BlitSpriteKeyed(self->text_sprite, self->x + self->text_width + self->scroll, self->y);
  return 0;
}

}  // namespace

const EffectOps TextScroller::kOps = {Destroy, Setup, Update};

EffectObject* NewTextScroller() { return NewEffect<TextScroller>(); }
