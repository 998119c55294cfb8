// Drawing onto sprites and onto the back buffer, the clean-ups of images
// and fonts at the end of the program, and the random seed from the clock.
#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"
#include "platform/random_seed.h"
#include "platform/surface.h"
#include "tests/platform/platform_fixture.h"

namespace {

constexpr Color kInk = 0x00C30204;

TEST(DrawOnSprites, ShapesAndTextLandInTheSprite) {
  const Handle sprite = MakeSprite(kAuto, 12, 12, 0);
  ASSERT_NE(sprite, 0);
  ASSERT_NE(BeginDraw(SpriteTarget(sprite)), 0);
  SetDrawMode(DRAW_OUTLINE);
  DrawDisc(6, 6, 5, kInk);
  EndDraw();
  const Surface* surface = SpriteSurface(sprite);
  ASSERT_NE(surface, nullptr);
  int64_t inked = 0;
  for (uint32_t p : surface->pixels) inked += p == kInk;
  EXPECT_EQ(inked, 28);  // the ring of radius 5
  EXPECT_EQ(surface->pixels[1 * 12 + 4], kInk);
  EXPECT_EQ(surface->pixels[6 * 12 + 6], 0u);
  ReleaseSprite(sprite);
  EXPECT_EQ(BeginDraw(SpriteTarget(sprite)), 0);
}

// The scrollers' recipe: measure on the screen, draw into a sprite of that
// size in mode 1, key black out. Every pixel is black or the text colour.
TEST(DrawOnSprites, TextSpriteHoldsOnlyTheKeyAndTheColour) {
  const Handle font = LoadNamedFont(kAuto, "Fixedsys", 22);
  const Handle scratch = MakeImage(kAuto, 1, 1);
  ASSERT_NE(BeginDraw(ImageTarget(scratch)), 0);
  UseDrawFont(FontHandleOf(font));
  const char* text = ".... Greetings to the best community of the world wide web ....";
  const int32_t width = TextWidthPx(text), height = TextHeightPx(text);
  EndDraw();
  ReleaseImage(scratch);
  const Handle sprite = MakeSprite(kAuto, width, height, 0);
  ASSERT_NE(BeginDraw(SpriteTarget(sprite)), 0);
  UseDrawFont(FontHandleOf(font));
  SetDrawMode(DRAW_TRANSPARENT_TEXT);
  DrawTextAt(0, 0, text, kInk);
  EndDraw();
  ReleaseFont(font);
  int64_t inked = 0, black = 0;
  for (uint32_t p : SpriteSurface(sprite)->pixels) inked += p == kInk, black += p == 0;
  EXPECT_GT(inked, 0);
  EXPECT_EQ(inked + black, int64_t{width} * height);
  ReleaseSprite(sprite);
}

// The pulse rotor's recipe: an image stretched over a texture sprite.
TEST(DrawOnSprites, ImageStretchedOverATextureSprite) {
  const Handle image = MakeImage(kAuto, 2, 1);
  ImageSurface(image)->pixels = {0, 200};
  const Handle sprite = MakeSprite(kAuto, 8, 2, SPRITE_TEXTURE);
  ASSERT_NE(BeginDraw(SpriteTarget(sprite)), 0);
  DrawImageHandle(ImageHandleOf(image), 0, 0, 8, 2);
  EndDraw();
  const std::vector<uint32_t> row = {0, 0, 25, 75, 125, 175, 200, 200};
  std::vector<uint32_t> expected = row;
  expected.insert(expected.end(), row.begin(), row.end());
  EXPECT_EQ(SpriteSurface(sprite)->pixels, expected);
  ReleaseSprite(sprite);
  ReleaseImage(image);
}

using DrawOnScreen = HeadlessPlatform;

TEST_F(DrawOnScreen, ShapesLandInTheBackBuffer) {
  ClearBackBuffer(0x00330000);
  ASSERT_NE(BeginDraw(ScreenTarget()), 0);
  FillBox(630, 470, 20, 20, kInk);  // cut at the right and bottom edges
  DrawLineRel(0, 0, 640, 0, kInk);
  EndDraw();
  EXPECT_EQ(Pixel(639, 479), kInk);
  EXPECT_EQ(Pixel(630, 470), kInk);
  EXPECT_EQ(Pixel(629, 470), 0x00330000u);
  EXPECT_EQ(Pixel(0, 0), kInk);
  EXPECT_EQ(Pixel(639, 0), kInk);
  EXPECT_EQ(Pixel(0, 1), 0x00330000u);
}

// The scrollers measure their text on the screen before the sprite exists.
TEST_F(DrawOnScreen, TextMeasuresOnTheScreen) {
  const Handle font = LoadNamedFont(kAuto, "Arial", 8);
  ASSERT_NE(BeginDraw(ScreenTarget()), 0);
  UseDrawFont(FontHandleOf(font));
  EXPECT_GT(TextWidthPx("Credits"), 0);
  EXPECT_GT(TextHeightPx("Credits"), 0);
  EndDraw();
  ReleaseFont(font);
}

TEST_F(DrawOnScreen, NoScreenNoDrawing) {
  CloseScreenArea();
  EXPECT_EQ(BeginDraw(ScreenTarget()), 0);
  EXPECT_EQ(TextWidthPx("Credits"), 0);
}

TEST_F(DrawOnScreen, EndOfProgramReleasesImagesAndFonts) {
  const Handle image = MakeImage(kAuto, 4, 4);
  const Handle font = LoadNamedFont(kAuto, "Arial", 8);
  ASSERT_NE(ImageHandleOf(image), 0);
  ASSERT_NE(FontHandleOf(font), 0);
  EndPlatformServices();
  EXPECT_EQ(ImageHandleOf(image), 0);
  EXPECT_EQ(FontHandleOf(font), 0);
}

// RandomUpTo seeds itself from the platform clock at its first use, so a
// test clock makes the sequence repeatable and another tick changes it.
struct FixedClock {
  int32_t tick;
  int64_t counter;
};

PlatformClock ClockAt(FixedClock& fixed) {
  return {[](void* c) { return static_cast<FixedClock*>(c)->tick; },
          [](void* c) { return static_cast<FixedClock*>(c)->counter; },
          [](void*) { return int64_t{1000000}; }, [](void*, int32_t) {}, &fixed};
}

std::vector<int32_t> FirstDraws(FixedClock fixed) {
  const PlatformClock clock = ClockAt(fixed);
  SetPlatformClock(&clock);
  ForgetRandomSeed();
  std::vector<int32_t> draws;
  for (int i = 0; i < 20; ++i) draws.push_back(RandomUpTo(1000000));
  SetPlatformClock(nullptr);
  return draws;
}

TEST(RandomSeed, ComesFromTheClockAtFirstUse) {
  EXPECT_EQ(FirstDraws({1234, 5678}), FirstDraws({1234, 5678}));
  EXPECT_NE(FirstDraws({1234, 5678}), FirstDraws({1235, 5678}));
  EXPECT_NE(FirstDraws({1234, 5678}), FirstDraws({1234, 5679}));
}

}  // namespace
