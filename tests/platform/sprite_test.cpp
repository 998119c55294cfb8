// Sprites start black with the default key colour; SetSpriteClip selects
// the part blits copy, cutting only its right and bottom; blits are cut at
// the target's four edges, opaque or keyed; SelectBlitTarget picks where
// blits and ClearBackBuffer go.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/sprite_record.h"
#include "platform_fixture.h"

namespace {

using Sprites = HeadlessPlatform;

// A sprite whose pixel (x, y) holds 1 + x + 100 y: every pixel tells where
// it came from.
Handle NumberedSprite(int32_t width, int32_t height) {
  const Handle sprite = MakeSprite(kAuto, width, height, 0);
  Surface* surface = SpriteSurface(sprite);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) surface->pixels[y * width + x] = 1 + x + 100 * y;
  }
  return sprite;
}

struct Rect {
  int32_t x, y, w, h;
};

Rect ClipOf(Handle sprite) {
  const SpriteRecord* record = FindSprite(sprite);
  return {record->clip_x, record->clip_y, record->clip_w, record->clip_h};
}

TEST_F(Sprites, NewSpritesAreBlackWithTheDefaultKey) {
  const Handle plain = MakeSprite(kAuto, 3, 2, 0);
  ASSERT_NE(plain, 0);
  for (uint32_t p : SpriteSurface(plain)->pixels) EXPECT_EQ(p, 0u);
  EXPECT_EQ(FindSprite(plain)->key, 0u);
  SetSpriteKeyColor(kAuto, 0x00FF00);
  const Handle later = MakeSprite(kAuto, 3, 2, SPRITE_TEXTURE);
  EXPECT_EQ(FindSprite(later)->key, 0x00FF00u);
  EXPECT_EQ(FindSprite(plain)->key, 0u);  // sprites made before keep theirs
  SetSpriteKeyColor(later, 0x123456);
  EXPECT_EQ(FindSprite(later)->key, 0x123456u);
}

TEST_F(Sprites, MakeSpriteRefusesSizesItCannotHave) {
  const int32_t sizes[][2] = {{0, 5}, {5, 0}, {-1, 5}, {16385, 1}, {1, 16385}, {16384, 16384}};
  for (const auto& size : sizes) {
    EXPECT_EQ(MakeSprite(kAuto, size[0], size[1], 0), 0) << size[0] << "x" << size[1];
  }
  EXPECT_EQ(MakeSprite(0, 4, 4, 0), 0);   // 0 is no object number
  EXPECT_EQ(MakeSprite(-2, 4, 4, 0), 0);
  EXPECT_EQ(MakeSprite(7, 4, 4, 0), 7);   // a chosen number
  EXPECT_EQ(MakeSprite(65536, 4, 4, 0), 0);  // numbers are bounded: the table grows to them
  EXPECT_EQ(MakeSprite(INT32_MAX, 4, 4, 0), 0);
}

TEST_F(Sprites, SetSpriteClipCutsRightAndBottomOnly) {
  struct Case {
    Rect asked;
    Rect selected;
  };
  const Case cases[] = {
      {{2, 3, 4, 5}, {2, 3, 4, 5}},          // inside: as asked
      {{8, 0, 5, 4}, {8, 0, 2, 4}},          // past the right edge: w = 10 - 8
      {{0, 5, 3, 9}, {0, 5, 3, 3}},          // past the bottom: h = 8 - 5
      {{9, 7, 40, 40}, {9, 7, 1, 1}},        // both
      {{12, 0, 4, 4}, {12, 0, -2, 4}},       // starts beyond the right: empty
      {{-1, -1, -1, -1}, {0, 0, 10, 8}},     // the whole sprite again
      {{-4, 0, 4, 4}, {-4, 0, 4, 4}},        // starts left of the sprite: kept, copies nothing
  };
  const Handle sprite = MakeSprite(kAuto, 10, 8, 0);
  for (const Case& c : cases) {
    SetSpriteClip(sprite, c.asked.x, c.asked.y, c.asked.w, c.asked.h);
    const Rect got = ClipOf(sprite);
    EXPECT_EQ(got.x, c.selected.x);
    EXPECT_EQ(got.y, c.selected.y);
    EXPECT_EQ(got.w, c.selected.w) << c.asked.x << "," << c.asked.y;
    EXPECT_EQ(got.h, c.selected.h) << c.asked.x << "," << c.asked.y;
  }
}

// Blits the 4x3 numbered sprite onto a cleared 640x480 back buffer and
// compares every pixel of the target with the expectation.
void ExpectBlit(Handle sprite, int32_t x, int32_t y, Rect clip) {
  ClearBackBuffer(0xABCDEF);
  BlitSprite(sprite, x, y);
  const uint32_t* pixels = BackBufferPixels();
  for (int32_t ty = 0; ty < 480; ++ty) {
    for (int32_t tx = 0; tx < 640; ++tx) {
      const int64_t dx = int64_t{tx} - x;  // position in the selection
      const int64_t dy = int64_t{ty} - y;
      const int64_t sx = clip.x + dx;
      const int64_t sy = clip.y + dy;
      const bool copied = dx >= 0 && dx < clip.w && dy >= 0 && dy < clip.h;
      const uint32_t expected = copied ? static_cast<uint32_t>(1 + sx + 100 * sy) : 0xABCDEFu;
      ASSERT_EQ(pixels[ty * 640 + tx], expected) << "blit at " << x << "," << y << ": pixel " << tx
                                                 << "," << ty;
    }
  }
}

TEST_F(Sprites, BlitsAreCutAtAllFourEdges) {
  const Handle sprite = NumberedSprite(4, 3);
  const int32_t places[][2] = {{10, 10}, {-2, 10}, {638, 10}, {10, -1}, {10, 478}, {-3, -2},
                               {639, 479}, {0, 0}, {636, 477}};
  for (const auto& place : places) ExpectBlit(sprite, place[0], place[1], {0, 0, 4, 3});
  SetSpriteClip(sprite, 1, 1, 5, 5);  // cut to 3x2
  for (const auto& place : places) ExpectBlit(sprite, place[0], place[1], {1, 1, 3, 2});
}

TEST_F(Sprites, BlitsWhollyOutsideOrOfNothingChangeNothing) {
  const Handle sprite = NumberedSprite(4, 3);
  const int32_t places[][2] = {{-4, 0}, {640, 0}, {0, -3}, {0, 480}, {INT32_MIN, INT32_MIN},
                               {INT32_MAX, INT32_MAX}, {INT32_MAX - 1, 0}};
  for (const auto& place : places) ExpectBlit(sprite, place[0], place[1], {0, 0, 0, 0});
  SetSpriteClip(sprite, 4, 0, 2, 2);  // beyond the right edge: empty
  ExpectBlit(sprite, 5, 5, {0, 0, 0, 0});
  SetSpriteClip(sprite, -1, 0, 2, 2);  // starts outside the sprite
  ExpectBlit(sprite, 5, 5, {0, 0, 0, 0});
  ExpectBlit(0, 5, 5, {0, 0, 0, 0});
  ExpectBlit(12345, 5, 5, {0, 0, 0, 0});
}

TEST_F(Sprites, KeyedBlitsSkipTheKeyColour) {
  const Handle sprite = MakeSprite(kAuto, 3, 1, 0);
  Surface* s = SpriteSurface(sprite);
  s->pixels = {0x000000, 0x0000FF, 0x00FF00};
  struct Case {
    Color key;
    uint32_t expected[3];
  };
  const Case cases[] = {
      {0x000000, {0x777777, 0x0000FF, 0x00FF00}},
      {0x00FF00, {0x000000, 0x0000FF, 0x777777}},
      {0xFF00FF00, {0x000000, 0x0000FF, 0x777777}},  // the unused high byte does not count
  };
  for (const Case& c : cases) {
    SetSpriteKeyColor(sprite, c.key);
    ClearBackBuffer(0x777777);
    BlitSpriteKeyed(sprite, 638, 0);  // cut after two pixels
    EXPECT_EQ(Pixel(638, 0), c.expected[0]) << c.key;
    EXPECT_EQ(Pixel(639, 0), c.expected[1]) << c.key;
    BlitSpriteKeyed(sprite, 0, 5);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Pixel(x, 5), c.expected[x]) << c.key << " " << x;
    BlitSprite(sprite, 0, 6);  // the opaque blit copies the key too
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Pixel(x, 6), s->pixels[x]) << x;
  }
}

TEST_F(Sprites, BlitTargetTakesBlitsAndClearsUntilPresentFrame) {
  const Handle source = NumberedSprite(4, 3);
  const Handle target = MakeSprite(kAuto, 5, 5, 0);
  ClearBackBuffer(0x111111);
  SelectBlitTarget(target);
  ClearBackBuffer(0x222222);
  BlitSprite(source, 3, 3);  // cut at the target sprite's edges
  const Surface* t = SpriteSurface(target);
  EXPECT_EQ(t->pixels[0], 0x222222u);
  EXPECT_EQ(t->pixels[3 * 5 + 3], 1u);
  EXPECT_EQ(t->pixels[4 * 5 + 4], 102u);
  EXPECT_EQ(Pixel(3, 3), 0x111111u);
  SelectBlitTarget(0);  // no sprite: the target stays
  SelectBlitTarget(999);
  BlitSprite(source, 0, 0);
  EXPECT_EQ(t->pixels[0], 1u);
  PresentFrame();  // makes the back buffer the target again
  BlitSprite(source, 0, 0);
  EXPECT_EQ(Pixel(0, 0), 1u);
}

TEST_F(Sprites, ReleasingTheTargetSpriteFallsBackToTheBackBuffer) {
  const Handle target = MakeSprite(kAuto, 5, 5, 0);
  SelectBlitTarget(target);
  ReleaseSprite(target);
  EXPECT_EQ(SpriteSurface(target), nullptr);
  ClearBackBuffer(0x333333);
  EXPECT_EQ(Pixel(0, 0), 0x333333u);
}

TEST_F(Sprites, BlitOntoItselfReadsThePixelsFromBeforeTheBlit) {
  const Handle sprite = NumberedSprite(6, 6);
  SelectBlitTarget(sprite);
  BlitSprite(sprite, 1, 1);  // overlapping, shifted down and right
  const Surface* s = SpriteSurface(sprite);
  for (int32_t y = 1; y < 6; ++y) {
    for (int32_t x = 1; x < 6; ++x) {
      EXPECT_EQ(s->pixels[y * 6 + x], static_cast<uint32_t>(1 + (x - 1) + 100 * (y - 1)));
    }
  }
  EXPECT_EQ(s->pixels[0], 1u);
}

TEST_F(Sprites, WithoutAScreenBlitsToTheBackBufferDoNothing) {
  const Handle source = NumberedSprite(4, 3);
  const Handle target = MakeSprite(kAuto, 4, 3, 0);
  CloseScreenArea();  // releases every sprite as well
  EXPECT_EQ(SpriteSurface(source), nullptr);
  EXPECT_EQ(SpriteSurface(target), nullptr);
  EXPECT_EQ(BackBufferPixels(), nullptr);
  // Sprites made without a screen still take blits among themselves.
  const Handle a = NumberedSprite(2, 2);
  const Handle b = MakeSprite(kAuto, 2, 2, 0);
  BlitSprite(a, 0, 0);
  ClearBackBuffer(0x444444);
  SelectBlitTarget(b);
  BlitSprite(a, 0, 0);
  EXPECT_EQ(SpriteSurface(b)->pixels[3], 102u);
}

TEST_F(Sprites, ReleaseAndDeadHandles) {
  const Handle sprite = MakeSprite(kAuto, 2, 2, 0);
  ReleaseSprite(sprite);
  ReleaseSprite(sprite);
  ReleaseSprite(0);
  SetSpriteClip(sprite, 0, 0, 1, 1);
  SetSpriteKeyColor(sprite, 1);
  BlitSprite(sprite, 0, 0);
  BlitSpriteKeyed(sprite, 0, 0);
  EXPECT_EQ(SpriteSurface(sprite), nullptr);
  EXPECT_EQ(MakeSprite(kAuto, 2, 2, 0), sprite);  // the lowest free handle again
}

}  // namespace
