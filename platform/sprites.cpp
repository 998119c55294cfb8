#include "platform/sprites.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/cleanups.h"
#include "platform/handle_table.h"
#include "platform/png_codec.h"
#include "platform/sprite_record.h"

namespace {

HandleTable<SpriteRecord> sprites;
Color default_key = 0;      // key colour of sprites made later
Handle blit_target = kAuto; // a sprite handle, or kAuto for the back buffer
std::vector<uint32_t> overlap_copy;  // source pixels of a blit onto its own sprite
uint64_t last_stamp = 0;             // the last SpriteRecord::stamp given out

void SelectWhole(SpriteRecord& sprite) {
  sprite.clip_x = 0;
  sprite.clip_y = 0;
  sprite.clip_w = sprite.surface.width;
  sprite.clip_h = sprite.surface.height;
}

// Stamps count up from 1 and never repeat (2^64 of them will not run out).
uint64_t NewStamp() { return ++last_stamp; }

Handle AddSprite(Handle number, std::unique_ptr<SpriteRecord> sprite, int32_t flags) {
  sprite->stamp = NewStamp();
  sprite->flags = flags & SPRITE_TEXTURE;
  sprite->key = default_key;
  SelectWhole(*sprite);
  // Replacing the blit target by number leaves the target on the new sprite.
  return sprites.Add(number, std::move(sprite));
}

// Copies the pixels of `from` whose colour bits differ from the key onto
// `to`, four at a time: pixels over the key get back what they held. The
// two rows must not overlap.
void CopyUnkeyed(const uint32_t* from, uint32_t* to, int32_t count, uint32_t key) {
  const __m128i colour_bits = _mm_set1_epi32(0x00FFFFFF);
  const __m128i keys = _mm_set1_epi32(static_cast<int>(key));
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i below = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i));
    const __m128i keyed = _mm_cmpeq_epi32(_mm_and_si128(source, colour_bits), keys);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                     _mm_or_si128(_mm_and_si128(keyed, below), _mm_andnot_si128(keyed, source)));
  }
  for (; i < count; ++i) {
    if ((from[i] & 0x00FFFFFF) != key) to[i] = from[i];
  }
}

template <bool kKeyed>
void Blit(Handle handle, int32_t x, int32_t y) {
  const SpriteRecord* sprite = FindSprite(handle);
  Surface* target = BlitTargetSurface();
  if (sprite == nullptr || target == nullptr) return;
  if (sprite->clip_x < 0 || sprite->clip_y < 0 || sprite->clip_w < 1 || sprite->clip_h < 1) {
    return;  // a selection outside the sprite copies nothing
  }
  // Cut the destination rectangle at the target's edges (64-bit: x + w may
  // pass the 32-bit range), and the source with it.
  const int64_t left = std::max<int64_t>(x, 0);
  const int64_t top = std::max<int64_t>(y, 0);
  const int64_t right = std::min<int64_t>(int64_t{x} + sprite->clip_w, target->width);
  const int64_t bottom = std::min<int64_t>(int64_t{y} + sprite->clip_h, target->height);
  if (left >= right || top >= bottom) return;
  const int32_t width = static_cast<int32_t>(right - left);
  const int32_t rows = static_cast<int32_t>(bottom - top);
  const int32_t source_x = sprite->clip_x + static_cast<int32_t>(left - x);
  const int32_t source_y = sprite->clip_y + static_cast<int32_t>(top - y);

  const uint32_t* source = sprite->surface.pixels.data() +
                           static_cast<size_t>(source_y) * sprite->surface.width + source_x;
  size_t source_stride = static_cast<size_t>(sprite->surface.width);
  if (target == &sprite->surface) {
    // Onto itself: take the source out first so overlapping rows read what
    // was there before the blit.
    overlap_copy.resize(static_cast<size_t>(width) * rows);
    for (int32_t row = 0; row < rows; ++row) {
      std::memcpy(overlap_copy.data() + static_cast<size_t>(row) * width,
                  source + row * source_stride, static_cast<size_t>(width) * 4);
    }
    source = overlap_copy.data();
    source_stride = static_cast<size_t>(width);
  }
  uint32_t* destination =
      target->pixels.data() + static_cast<size_t>(top) * target->width + static_cast<size_t>(left);
  const size_t destination_stride = static_cast<size_t>(target->width);
  const uint32_t key = sprite->key;
  for (int32_t row = 0; row < rows; ++row) {
    const uint32_t* from = source + row * source_stride;
    uint32_t* to = destination + row * destination_stride;
    if constexpr (kKeyed) {
      CopyUnkeyed(from, to, width, key);
    } else {
      std::memcpy(to, from, static_cast<size_t>(width) * 4);
    }
  }
}

}  // namespace

const SpriteRecord* FindSprite(Handle sprite) { return sprites.Find(sprite); }

Surface* SpriteSurface(Handle sprite) {
  SpriteRecord* record = sprites.Find(sprite);
  if (record == nullptr) return nullptr;
  // Whoever asks for the pixels may change them (blits, clears and drawing
  // onto the sprite all come through here).
  record->stamp = NewStamp();
  return &record->surface;
}

const ColourExtent* SpriteColour(Handle sprite) {
  SpriteRecord* record = sprites.Find(sprite);
  if (record == nullptr) return nullptr;
  if (record->colour_stamp != record->stamp) {
    MeasureColour(record->surface, record->colour);
    record->colour_stamp = record->stamp;
  }
  return &record->colour;
}

Surface* BlitTargetSurface() {
  if (blit_target == kAuto) return BackBufferSurface();
  return SpriteSurface(blit_target);
}

Handle MakeSprite(Handle number, int32_t width, int32_t height, int32_t flags) {
  if (width < 1 || height < 1 || width > kMaxSpriteSide || height > kMaxSpriteSide ||
      int64_t{width} * height > kMaxSpritePixels) {
    return 0;
  }
  if (number == 0 || number < kAuto) return 0;
  auto sprite = std::make_unique<SpriteRecord>();
  if (!MakeSurface(sprite->surface, width, height)) return 0;
  return AddSprite(number, std::move(sprite), flags);
}

Handle MakeSpriteFromPng(Handle number, const void* png, size_t size, int32_t flags) {
  if (number == 0 || number < kAuto) return 0;
  auto sprite = std::make_unique<SpriteRecord>();
  if (!DecodePng(png, size, sprite->surface)) return 0;
  return AddSprite(number, std::move(sprite), flags);
}

void ReleaseSprite(Handle sprite) {
  if (sprites.Find(sprite) == nullptr) return;
  if (blit_target == sprite) blit_target = kAuto;
  sprites.Remove(sprite);
}

void ReleaseAllSprites() {
  sprites.Clear();
  blit_target = kAuto;
  overlap_copy = std::vector<uint32_t>();
}

void SetSpriteClip(Handle handle, int32_t x, int32_t y, int32_t w, int32_t h) {
  SpriteRecord* sprite = sprites.Find(handle);
  if (sprite == nullptr) return;
  if (x == -1 && y == -1 && w == -1 && h == -1) {
    SelectWhole(*sprite);
    return;
  }
  // Only the right and bottom are cut; a rectangle that starts outside the
  // sprite, or is empty after the cut, selects nothing (see Blit).
  int64_t width = w;
  int64_t height = h;
  if (int64_t{x} + w > sprite->surface.width) width = int64_t{sprite->surface.width} - x;
  if (int64_t{y} + h > sprite->surface.height) height = int64_t{sprite->surface.height} - y;
  sprite->clip_x = x;
  sprite->clip_y = y;
  sprite->clip_w = static_cast<int32_t>(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX));
  sprite->clip_h = static_cast<int32_t>(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX));
}

void BlitSprite(Handle sprite, int32_t x, int32_t y) { Blit<false>(sprite, x, y); }

void BlitSpriteKeyed(Handle sprite, int32_t x, int32_t y) { Blit<true>(sprite, x, y); }

void SetSpriteKeyColor(Handle sprite, Color colour) {
  if (sprite == kAuto) {
    default_key = colour & 0x00FFFFFF;
    return;
  }
  if (SpriteRecord* record = sprites.Find(sprite)) record->key = colour & 0x00FFFFFF;
}

void SelectBlitTarget(Handle sprite) {
  if (sprite == kAuto || sprites.Find(sprite) != nullptr) blit_target = sprite;
}
