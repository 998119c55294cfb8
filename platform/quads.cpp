#include "platform/quads.h"

#include <cmath>
#include <memory>

#include "platform/cleanups.h"
#include "platform/handle_table.h"
#include "platform/quad_fill.h"
#include "platform/sprite_record.h"
#include "platform/sprites.h"
#include "platform/surface.h"

namespace {

struct QuadRecord {
  Handle texture;    // the texture sprite, looked up at every draw
  int16_t width;     // size in pixels, 16-bit as set (larger values wrap)
  int16_t height;
  int16_t angle;     // accumulated angle of relative turns, degrees
  float corners[8];  // x, y of corners 0 (texture top-left), 1 (top-right),
                     // 2 (bottom-left), 3 (bottom-right), relative to the
                     // draw position
};

// The quad renderer's state: made by the first BeginQuadPass on a screen,
// dropped with the screen.
struct Renderer {
  bool made = false;
  bool in_pass = false;
  bool bilinear = false;  // nearest until SetQuadFiltering(1)
  int32_t source_factor = BLEND_SRC_ALPHA;
  int32_t destination_factor = BLEND_INV_SRC_ALPHA;
  bool discard_key = true;
};

HandleTable<QuadRecord> quads;
Renderer renderer;

void SetBox(QuadRecord& quad) {
  const float w = quad.width;
  const float h = quad.height;
  const float box[8] = {0, 0, w, 0, 0, h, w, h};
  for (int i = 0; i < 8; ++i) quad.corners[i] = box[i];
}

bool IsFactor(int32_t code) {
  return code == BLEND_ZERO || code == BLEND_ONE || code == BLEND_SRC_ALPHA ||
         code == BLEND_INV_SRC_ALPHA;
}

}  // namespace

Handle MakeQuad(Handle number, Handle texture_sprite) {
  const SpriteRecord* sprite = FindSprite(texture_sprite);
  if (sprite == nullptr || (sprite->flags & SPRITE_TEXTURE) == 0) return 0;
  if (sprite->surface.width > kMaxQuadTextureSide || sprite->surface.height > kMaxQuadTextureSide) {
    return 0;
  }
  auto quad = std::make_unique<QuadRecord>();
  quad->texture = texture_sprite;
  quad->width = static_cast<int16_t>(sprite->surface.width);
  quad->height = static_cast<int16_t>(sprite->surface.height);
  quad->angle = 0;
  SetBox(*quad);
  return quads.Add(number, std::move(quad));
}

void ReleaseQuad(Handle quad) { quads.Remove(quad); }

void ReleaseAllQuads() { quads.Clear(); }

void SizeQuad(Handle handle, int32_t w, int32_t h) {
  QuadRecord* quad = quads.Find(handle);
  if (quad == nullptr) return;
  quad->width = static_cast<int16_t>(w);
  quad->height = static_cast<int16_t>(h);
  SetBox(*quad);
}

void TurnQuad(Handle handle, int32_t angle, int32_t mode) {
  QuadRecord* quad = quads.Find(handle);
  if (quad == nullptr) return;
  int32_t turn = angle;
  if (mode == 0) {
    quad->angle = 0;
  } else {
    // Other modes turn by the angle relative to the turns before.
    quad->angle = static_cast<int16_t>(int64_t{quad->angle} + angle);
    turn = quad->angle;
  }
  // The corner rule, with its own constants (not the exact pi/180 and pi/2)
  // and single-precision roundings: the corners land where they always did,
  // one pixel short on some sides.
  const int32_t hw = quad->width / 2;
  const int32_t hh = quad->height / 2;
  const int32_t a = turn % 360 - 90;
  float t = static_cast<float>(a * 0.017452);
  constexpr int kCornerOfStep[4] = {0, 1, 3, 2};
  for (int step = 0; step < 4; ++step) {
    if (step > 0) t = static_cast<float>(t + 1.57068);
    const double c = static_cast<float>(std::cos(static_cast<double>(t)));
    const double s = static_cast<float>(std::sin(static_cast<double>(t)));
    const int corner = kCornerOfStep[step];
    quad->corners[2 * corner] = static_cast<float>(std::trunc(hw * c + hh * s + hw));
    quad->corners[2 * corner + 1] = static_cast<float>(std::trunc(hw * s - hh * c + hh));
  }
}

void DrawQuad(Handle handle, int32_t x, int32_t y, int32_t alpha) {
  if (!renderer.in_pass) return;
  const QuadRecord* quad = quads.Find(handle);
  if (quad == nullptr) return;
  const SpriteRecord* sprite = FindSprite(quad->texture);
  Surface* target = BackBufferSurface();
  if (sprite == nullptr || target == nullptr) return;
  // Only additive drawing, where black adds nothing, has use for where the
  // texture is not black.
  const bool additive = renderer.destination_factor == BLEND_ONE;
  const QuadTexture texture{sprite->surface.pixels.data(), sprite->surface.width,
                            sprite->surface.height, renderer.discard_key ? sprite->key : ~0u,
                            additive ? SpriteColour(quad->texture) : nullptr,
                            sprite->stamp};
  const QuadStyle style{renderer.bilinear, renderer.source_factor, renderer.destination_factor,
                        alpha & 0xFF};
  FillQuad(*target, texture, quad->corners, x, y, style);
}

int32_t BeginQuadPass() {
  if (BackBufferSurface() == nullptr) return 0;
  if (!renderer.made) renderer = Renderer{.made = true};
  renderer.in_pass = true;
  renderer.source_factor = BLEND_SRC_ALPHA;
  renderer.destination_factor = BLEND_INV_SRC_ALPHA;
  renderer.discard_key = true;
  return 1;
}

void EndQuadPass() { renderer.in_pass = false; }

void ReleaseQuadRenderer() {
  renderer = Renderer{};
  ForgetKeptQuads();
}

void SetQuadFiltering(int32_t bilinear) { renderer.bilinear = bilinear != 0; }

void SetQuadBlend(int32_t source_factor, int32_t destination_factor) {
  // Codes other than the four are not blend factors here: the call is ignored.
  if (!IsFactor(source_factor) || !IsFactor(destination_factor)) return;
  renderer.source_factor = source_factor;
  renderer.destination_factor = destination_factor;
}

bool QuadCorners(Handle handle, float corners[8]) {
  const QuadRecord* quad = quads.Find(handle);
  if (quad == nullptr || corners == nullptr) return false;
  for (int i = 0; i < 8; ++i) corners[i] = quad->corners[i];
  return true;
}
