#include "app/effects/gradient_bars.h"

#include <algorithm>

#include "platform/draw.h"
#include "platform/numbers.h"
#include "platform/sprites.h"

namespace {

constexpr int32_t kRampImageRows = 500;  // rows of a longer ramp are lost (and come out black)

// Draws the ramp of `colour` into the image being drawn, one full-width row
// per step, and returns the number of rows drawn: channels rise together by 1
// per row, each stopping at its target, then fall together to 0.
int32_t DrawRamp(Color colour, int32_t width) {
  const int32_t target_r = RedOf(colour), target_g = GreenOf(colour), target_b = BlueOf(colour);
  int32_t r = 0, g = 0, b = 0, rows = 0;
  do {
    r = std::min(r + 1, target_r);
    g = std::min(g + 1, target_g);
    b = std::min(b + 1, target_b);
    DrawLineRel(0, rows, width, 0, MakeColor(r, g, b));
    ++rows;
  } while (r != target_r || g != target_g || b != target_b);
  do {
    r = std::max(r - 1, 0);
    g = std::max(g - 1, 0);
    b = std::max(b - 1, 0);
    DrawLineRel(0, rows, width, 0, MakeColor(r, g, b));
    ++rows;
  } while (r != 0 || g != 0 || b != 0);
  return rows;
}

// Fills the bar sprite with the colour's profile: the ramp squeezed into the
// sprite's height, each sprite row the average of the ramp rows on it.
void BuildProfile(Handle bar, Color colour, int32_t width, int32_t height) {
  const Handle ramp = MakeImage(kAuto, width, kRampImageRows);
  int32_t rows = 0;
  if (BeginDraw(ImageTarget(ramp))) {
    rows = DrawRamp(colour, width);
    EndDraw();
  }
  const Handle copy = CopyImageRect(ramp, kAuto, 0, 0, width, rows);
  ReleaseImage(ramp);
  if (copy != 0 && BeginDraw(SpriteTarget(bar))) {
    DrawImageHandle(ImageHandleOf(copy), 0, 0, width, height);
    EndDraw();
  }
  ReleaseImage(copy);
}

int32_t Destroy(EffectObject* object) {
  GradientBars* self = EffectAs<GradientBars>(object);
  if (!self) return 0;
  ReleaseSprite(self->bar_a);
  ReleaseSprite(self->bar_b);
  ReleaseSprite(self->cover);
  FreeEffect(self);
  return 0;
}

int32_t Setup(EffectObject* object, const EffectParams* params) {
  GradientBars* self = EffectAs<GradientBars>(object);
  const GradientBarsParams* p = ParamsAs<GradientBarsParams>(params);
  if (!self || !p) return 0;
  self->bar_a = MakeSprite(kAuto, p->width, p->height, 0);
  self->bar_b = MakeSprite(kAuto, p->width, p->height, 0);
  BuildProfile(self->bar_a, p->colour1, p->width, p->height);
  BuildProfile(self->bar_b, p->colour2, p->width, p->height);
  self->cover = MakeSprite(kAuto, p->width, p->height, 0);
  if (BeginDraw(SpriteTarget(self->cover))) {
    FillBox(0, 0, p->width, p->height, p->background);
    EndDraw();
  }
  self->bar_a_x = p->x;
  self->bar_a_y = p->y;
  self->bar_b_x = p->x;
  self->bar_b_y = p->y + p->height;
  self->lower_cover_y = p->y + p->height;
  self->upper_cover_y = p->y - p->height;
  self->step.interval = p->step_interval;
  return 1;
}

int32_t Update(EffectObject* object, int32_t running) {
  GradientBars* self = EffectAs<GradientBars>(object);
  if (!self) return 0;
  if (TakeTimedStep(self->step, running)) {
    self->bar_a_y -= 1;
    self->bar_b_y -= 1;
    if (self->bar_a_y < self->upper_cover_y) self->bar_a_y = self->lower_cover_y;
    if (self->bar_b_y < self->upper_cover_y) self->bar_b_y = self->lower_cover_y;
  }
  BlitSprite(self->bar_a, self->bar_a_x, self->bar_a_y);
  BlitSprite(self->bar_b, self->bar_b_x, self->bar_b_y);
  BlitSprite(self->cover, self->bar_b_x, self->lower_cover_y);
  BlitSprite(self->cover, self->bar_b_x, self->upper_cover_y);
  return 0;
}

}  // namespace

const EffectOps GradientBars::kOps = {Destroy, Setup, Update};

EffectObject* NewGradientBars() { return NewEffect<GradientBars>(); }
