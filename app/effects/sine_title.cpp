#include "app/effects/sine_title.h"

#include <cmath>
#include <cstring>

#include "platform/quads.h"
#include "platform/sprites.h"

namespace {

// The strip's cells run from code 32 to 129; any other code has no cell and
// leaves its part of the text sprite black.
constexpr int kFirstCode = 32;
constexpr int kLastCode = 129;

int32_t Destroy(EffectObject* object) {
  SineTitle* self = EffectAs<SineTitle>(object);
  if (!self) return 0;
  ReleaseSprite(self->text_sprite);
  ReleaseQuad(self->quad);
  FreeEffect(self);
  return 0;
}

int32_t Setup(EffectObject* object, const EffectParams* params) {
  SineTitle* self = EffectAs<SineTitle>(object);
  const SineTitleParams* p = ParamsAs<SineTitleParams>(params);
  if (!self || !p || !p->text || p->cell_size <= 0) return 0;
  // The text is followed by one space, which gets a cell of its own.
  const int32_t length = static_cast<int32_t>(std::strlen(p->text));
  const int32_t n = length + 1;

  self->font_strip = MakeSpriteFromPng(kAuto, p->font_strip, p->font_strip_size, 0);
  if (self->font_strip == 0) return 0;
  self->side = SineTitleSide(p->cell_size, length);
  self->text_sprite = MakeSprite(kAuto, self->side, self->side, SPRITE_TEXTURE);
  if (self->text_sprite == 0) {
    ReleaseSprite(self->font_strip);
    self->font_strip = 0;
    return 0;
  }

  // Character i (from 1) goes to x = i x cell: the line starts one cell in.
  SelectBlitTarget(self->text_sprite);
  for (int32_t i = 1; i <= n; ++i) {
    const int c = i <= length ? static_cast<unsigned char>(p->text[i - 1]) : ' ';
    if (c < kFirstCode || c > kLastCode) continue;
    SetSpriteClip(self->font_strip, (c - kFirstCode) * p->cell_size, 0, p->cell_size,
                  p->cell_size);
    BlitSprite(self->font_strip, i * p->cell_size, 0);
  }
  SelectBlitTarget(-1);
  ReleaseSprite(self->font_strip);
  self->font_strip = 0;

  self->quad = MakeQuad(kAuto, self->text_sprite);
  if (self->quad == 0) {
    ReleaseSprite(self->text_sprite);
    self->text_sprite = 0;
    return 0;
  }
  self->x_offset = p->x_offset;
  self->base_y = p->base_y;
  self->screen_width = p->screen_width;
  self->step.interval = p->step_interval;
  self->sine_factor = p->sine_factor;
  return 1;
}

int32_t Update(EffectObject* object, int32_t running) {
  SineTitle* self = EffectAs<SineTitle>(object);
  if (!self) return 0;
  if (TakeTimedStep(self->step, running)) {
    self->scroll += 5;
    if (self->scroll > self->screen_width + 10) self->scroll = -self->side;
  }
  // Round to nearest, halves to even, as the FPU does by default.
  const double sine = std::sin(self->scroll * static_cast<double>(self->sine_factor));
  const int32_t y = static_cast<int32_t>(std::nearbyint(sine * 100.0 + self->base_y));
  DrawQuad(self->quad, self->scroll + self->x_offset, y, 200);
  return 0;
}

}  // namespace

const EffectOps SineTitle::kOps = {Destroy, Setup, Update};

int32_t SineTitleSide(int32_t cell_size, int32_t length) {
  const double cells = static_cast<double>(cell_size) * (length + 1) / 16.0;
  return static_cast<int32_t>(std::trunc(cells)) * 16 + 16;
}

EffectObject* NewSineTitle() { return NewEffect<SineTitle>(); }
