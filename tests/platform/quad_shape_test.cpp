// Quads keep their corners by the corner rule: MakeQuad and SizeQuad give
// the axis-aligned box, TurnQuad the rule's truncated corners in the order
// 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right of the texture.
#include <gtest/gtest.h>

#include <array>

#include "platform_fixture.h"

namespace {

using QuadShape = HeadlessPlatform;

Handle SquareQuad(int32_t side) {
  const Handle texture = MakeSprite(kAuto, 16, 16, SPRITE_TEXTURE);
  const Handle quad = MakeQuad(kAuto, texture);
  SizeQuad(quad, side, side);
  return quad;
}

using Corners = std::array<float, 8>;  // x0, y0, x1, y1, x2, y2, x3, y3

// The quad's corners; a failure and all zeros when it has none.
Corners CornersOf(Handle quad) {
  Corners corners{};
  EXPECT_TRUE(QuadCorners(quad, corners.data())) << "quad " << quad;
  return corners;
}

struct TurnCase {
  int32_t side;
  int32_t angle;
  Corners corners;
};

// Worked out independently of the code (float32 roundings of the rule in a
// script). Where the rule truncates a value just below a whole number the
// corner lands one pixel short: 0 degrees gives (w - 1, 0) for corner 1.
const TurnCase kTurns[] = {
    {256, 0, {0, 0, 255, 0, 0, 256, 256, 255}},
    {256, 45, {128, -53, 309, 127, -53, 128, 128, 309}},
    {256, 90, {256, 0, 256, 255, 0, 0, 0, 256}},
    {256, 180, {256, 255, 0, 256, 255, 0, 0, 0}},
    {256, 359, {-2, 2, 253, -2, 2, 258, 258, 253}},
    {256, 360, {0, 0, 255, 0, 0, 256, 256, 255}},
    {256, 725, {11, -10, 266, 11, -10, 244, 244, 266}},  // 725 mod 360 = 5
    {256, -30, {-46, 81, 174, -46, 81, 302, 302, 174}},  // the remainder keeps the sign
    {15, 0, {0, 0, 13, 0, 0, 14, 14, 13}},               // odd: the half side is 7
    {15, 45, {7, -2, 16, 6, -2, 7, 7, 16}},
    {15, 90, {14, 0, 14, 13, 0, 0, 0, 14}},
    {15, 180, {14, 13, 0, 14, 13, 0, 0, 0}},
    {15, 359, {0, 0, 13, 0, 0, 14, 14, 13}},
    {15, 360, {0, 0, 13, 0, 0, 14, 14, 13}},
    {15, 725, {0, 0, 14, 0, 0, 13, 13, 14}},             // truncation toward zero
    {15, -30, {-2, 4, 9, -2, 4, 16, 16, 9}},
};

TEST_F(QuadShape, TurnQuadFollowsTheCornerRule) {
  for (const TurnCase& c : kTurns) {
    const Handle quad = SquareQuad(c.side);
    TurnQuad(quad, c.angle, 0);
    EXPECT_EQ(CornersOf(quad), c.corners) << "side " << c.side << " angle " << c.angle;
  }
}

TEST_F(QuadShape, MakeQuadTakesTheSpriteSizeAndOnlyTextures) {
  const Handle texture = MakeSprite(kAuto, 30, 20, SPRITE_TEXTURE);
  const Handle plain = MakeSprite(kAuto, 30, 20, 0);
  EXPECT_EQ(MakeQuad(kAuto, plain), 0);
  EXPECT_EQ(MakeQuad(kAuto, 0), 0);
  EXPECT_EQ(MakeQuad(kAuto, 999), 0);
  const Handle quad = MakeQuad(kAuto, texture);
  ASSERT_NE(quad, 0);
  EXPECT_EQ(CornersOf(quad), (Corners{0, 0, 30, 0, 0, 20, 30, 20}));
}

TEST_F(QuadShape, SizeQuadDropsAnEarlierTurn) {
  const Handle quad = SquareQuad(100);
  TurnQuad(quad, 33, 0);
  SizeQuad(quad, 40, 24);
  EXPECT_EQ(CornersOf(quad), (Corners{0, 0, 40, 0, 0, 24, 40, 24}));
}

TEST_F(QuadShape, OtherModesTurnRelativeToEarlierTurns) {
  const Handle relative = SquareQuad(256);
  const Handle absolute = SquareQuad(256);
  TurnQuad(relative, 20, 1);
  TurnQuad(relative, 25, 1);
  TurnQuad(absolute, 45, 0);
  const Corners turned = CornersOf(absolute);
  EXPECT_EQ(CornersOf(relative), turned);
  TurnQuad(relative, 90, 0);  // mode 0 clears the accumulated angle
  TurnQuad(relative, 45, 1);
  EXPECT_EQ(CornersOf(relative), turned);
  TurnQuad(relative, INT32_MAX, 1);  // the accumulated angle wraps in 16 bits
  TurnQuad(relative, INT32_MAX, 1);
}

TEST_F(QuadShape, DeadHandlesDoNothing) {
  const Handle quad = SquareQuad(10);
  ReleaseQuad(quad);
  float corners[8] = {};
  EXPECT_FALSE(QuadCorners(quad, corners));
  SizeQuad(quad, 5, 5);
  TurnQuad(quad, 10, 0);
  BeginQuadPass();
  DrawQuad(quad, 0, 0, 255);
  DrawQuad(0, 0, 0, 255);
  EndQuadPass();
  EXPECT_FALSE(QuadCorners(0, corners));
}

TEST_F(QuadShape, ZeroSizeQuadDrawsNothing) {
  const Handle texture = MakeSprite(kAuto, 4, 4, SPRITE_TEXTURE);
  SelectBlitTarget(texture);
  ClearBackBuffer(0xFFFFFF);
  SelectBlitTarget(kAuto);
  const Handle quad = MakeQuad(kAuto, texture);
  SizeQuad(quad, 0, 0);
  TurnQuad(quad, 45, 0);
  ClearBackBuffer(0);
  BeginQuadPass();
  DrawQuad(quad, 100, 100, 255);
  EndQuadPass();
  for (int32_t i = 0; i < 640 * 480; ++i) ASSERT_EQ(BackBufferPixels()[i], 0u) << i;
}

}  // namespace
