// DrawQuad maps the texture onto the corners with exact coverage (pixel
// centres, top-left rule, each pixel of the two triangles drawn once),
// samples nearest or bilinear with clamped edges, discards the key colour
// and blends with the four factors, additive results saturating at 255.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/quad_fill.h"
#include "platform_fixture.h"

namespace {

using QuadDraw = HeadlessPlatform;

constexpr Color Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

// A texture sprite with the given texels, row after row.
Handle TextureOf(int32_t width, int32_t height, const std::vector<Color>& texels) {
  const Handle sprite = MakeSprite(kAuto, width, height, SPRITE_TEXTURE);
  Surface* surface = SpriteSurface(sprite);
  for (size_t i = 0; i < texels.size(); ++i) surface->pixels[i] = texels[i];
  return sprite;
}

void DrawOnce(Handle quad, int32_t x, int32_t y, int32_t alpha, int32_t source, int32_t dest,
              int32_t bilinear) {
  ASSERT_EQ(BeginQuadPass(), 1);
  SetQuadFiltering(bilinear);
  SetQuadBlend(source, dest);
  DrawQuad(quad, x, y, alpha);
  EndQuadPass();
}

// --- Coverage -------------------------------------------------------------

// Brute-force reference: how many of the two triangles (0, 1, 2) and
// (1, 3, 2) cover each pixel centre, by the edge functions of every pixel
// with the top-left rule. Corners are given in half pixels, and pixel
// centres are measured in half pixels too, so all of it is whole numbers.
std::vector<int> ReferenceCoverage(const int half_corner[8], int width, int height) {
  std::vector<int> count(static_cast<size_t>(width) * height, 0);
  const int triangles[2][3] = {{0, 1, 2}, {1, 3, 2}};
  for (const auto& t : triangles) {
    int64_t vx[3], vy[3];
    for (int i = 0; i < 3; ++i) {
      vx[i] = half_corner[2 * t[i]];
      vy[i] = half_corner[2 * t[i] + 1];
    }
    const int64_t area = (vx[1] - vx[0]) * (vy[2] - vy[0]) - (vy[1] - vy[0]) * (vx[2] - vx[0]);
    if (area == 0) continue;
    if (area < 0) {
      std::swap(vx[1], vx[2]);
      std::swap(vy[1], vy[2]);
    }
    for (int py = 0; py < height; ++py) {
      for (int px = 0; px < width; ++px) {
        bool inside = true;
        for (int e = 0; e < 3 && inside; ++e) {
          const int64_t dx = vx[(e + 1) % 3] - vx[e];
          const int64_t dy = vy[(e + 1) % 3] - vy[e];
          const int64_t f = dx * (2 * py + 1 - vy[e]) - dy * (2 * px + 1 - vx[e]);
          const bool top_left = dy < 0 || (dy == 0 && dx > 0);
          inside = f > 0 || (f == 0 && top_left);
        }
        if (inside) ++count[static_cast<size_t>(py) * width + px];
      }
    }
  }
  return count;
}

// Draws a constant texture with blend (one, one) onto black: every pixel
// then holds the number of times it was drawn.
std::vector<int> DrawnCoverage(const int half_corner[8], int width, int height, bool bilinear) {
  Surface target;
  EXPECT_TRUE(MakeSurface(target, width, height));
  const uint32_t texels[4] = {1, 1, 1, 1};
  const QuadTexture texture{texels, 2, 2, 0};
  float corners[8];
  for (int i = 0; i < 8; ++i) corners[i] = static_cast<float>(half_corner[i]) / 2;
  FillQuad(target, texture, corners, 0, 0, QuadStyle{bilinear, BLEND_ONE, BLEND_ONE, 255});
  FillQuad(target, texture, corners, 0, 0, QuadStyle{bilinear, BLEND_ONE, BLEND_ONE, 255});
  std::vector<int> count(target.pixels.size());
  for (size_t i = 0; i < count.size(); ++i) count[i] = static_cast<int>(target.pixels[i] & 0xFF) / 2;
  return count;
}

TEST(QuadCoverage, TurnedSquaresAreDrawnOncePerPixelExactlyWhereTheCentresLie) {
  // Every pixel is drawn once or not at all: no double-drawn diagonal, no
  // seam. Compared with the brute-force reference, and including squares
  // that reach past every edge of the target.
  const int sides[] = {1, 2, 3, 7, 16, 33, 64, 101};
  const int places[][2] = {{20, 20}, {-9, 30}, {30, -9}, {70, 30}, {30, 70}};
  constexpr int kWidth = 96;
  constexpr int kHeight = 96;
  const Handle texture = MakeSprite(kAuto, 2, 2, SPRITE_TEXTURE);
  const Handle quad = MakeQuad(kAuto, texture);
  for (int side : sides) {
    for (int angle = 0; angle < 360; angle += 7) {
      for (const auto& place : places) {
        SizeQuad(quad, side, side);
        TurnQuad(quad, angle, 0);
        float corners[8];
        ASSERT_TRUE(QuadCorners(quad, corners));
        int corner[8];  // half pixels
        for (int i = 0; i < 8; ++i) corner[i] = 2 * (static_cast<int>(corners[i]) + place[i % 2]);
        const std::vector<int> expected = ReferenceCoverage(corner, kWidth, kHeight);
        const std::vector<int> drawn = DrawnCoverage(corner, kWidth, kHeight, angle % 2 == 0);
        for (size_t i = 0; i < drawn.size(); ++i) {
          ASSERT_LE(drawn[i], 1) << "pixel drawn twice: side " << side << " angle " << angle;
          ASSERT_EQ(drawn[i], expected[i]) << "side " << side << " angle " << angle << " pixel "
                                           << i % kWidth << "," << i / kWidth;
        }
      }
    }
  }
  ReleaseQuad(quad);
  ReleaseSprite(texture);
}

TEST(QuadCoverage, ArbitraryQuadsMatchTheReference) {
  // Random corners, convex or not, mirrored or not, on whole and half
  // pixels (edges through pixel centres, horizontal ones included): both
  // triangles follow the same rule (a bow-tie's triangles may overlap;
  // each is still drawn exactly where the reference says).
  std::mt19937 random(1234);
  std::uniform_int_distribution<int> coordinate(-40, 160);
  constexpr int kSide = 64;
  for (int round = 0; round < 1000; ++round) {
    int corner[8];  // half pixels
    for (int& c : corner) c = coordinate(random);
    if (round % 3 == 0) corner[3] = corner[1];  // a horizontal edge 0-1
    if (round % 5 == 0) corner[7] = corner[5];  // and 2-3
    const std::vector<int> expected = ReferenceCoverage(corner, kSide, kSide);
    const std::vector<int> drawn = DrawnCoverage(corner, kSide, kSide, round % 2 == 0);
    for (size_t i = 0; i < drawn.size(); ++i) {
      ASSERT_EQ(drawn[i], expected[i]) << "round " << round << " pixel " << i % kSide << ","
                                       << i / kSide;
    }
  }
}

TEST_F(QuadDraw, AxisAlignedQuadCoversItsBoxCutAtTheScreenEdges) {
  const Handle texture = TextureOf(2, 2, {Rgb(9, 9, 9), Rgb(9, 9, 9), Rgb(9, 9, 9), Rgb(9, 9, 9)});
  const Handle quad = MakeQuad(kAuto, texture);
  SizeQuad(quad, 30, 20);
  const int places[][2] = {{-10, 100}, {620, 100}, {100, -5}, {100, 470}, {-29, -19}, {640, 0}};
  for (const auto& place : places) {
    ClearBackBuffer(0);
    DrawOnce(quad, place[0], place[1], 255, BLEND_ONE, BLEND_ONE, 1);
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        const bool inside = x >= place[0] && x < place[0] + 30 && y >= place[1] && y < place[1] + 20;
        ASSERT_EQ(Pixel(x, y), inside ? Rgb(9, 9, 9) : 0u) << x << "," << y;
      }
    }
  }
}

// --- Sampling -------------------------------------------------------------

TEST_F(QuadDraw, UnscaledQuadCopiesItsTextureExactly) {
  std::vector<Color> texels(16 * 16);
  std::mt19937 random(7);
  for (Color& t : texels) t = (random() & 0xFFFFFF) | 0x010101;  // never the black key
  const Handle quad = MakeQuad(kAuto, TextureOf(16, 16, texels));
  for (int32_t bilinear = 0; bilinear <= 1; ++bilinear) {
    ClearBackBuffer(0);
    DrawOnce(quad, 10, 20, 255, BLEND_ONE, BLEND_ZERO, bilinear);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        ASSERT_EQ(Pixel(10 + x, 20 + y), texels[y * 16 + x]) << bilinear << " " << x << "," << y;
      }
    }
  }
}

TEST_F(QuadDraw, BilinearBlendsBetweenTexelCentresAndClampsAtTheEdge) {
  // Two texels stretched over 8 pixels. Nearest: 4 pixels each. Bilinear:
  // the outer pixels lie beyond the outer texel centres and take the edge
  // texel alone (clamped, not wrapped round to the other side); between
  // the centres the weights are 32, 96, 160 and 224 of 256.
  const Color left = Rgb(0, 40, 200);
  const Color right = Rgb(200, 40, 0);
  const Handle quad = MakeQuad(kAuto, TextureOf(2, 1, {left, right}));
  SizeQuad(quad, 8, 2);
  struct Case {
    int32_t bilinear;
    Color row[8];
  };
  const Case cases[] = {
      {0, {left, left, left, left, right, right, right, right}},
      {1,
       {left, left, Rgb(25, 40, 175), Rgb(75, 40, 125), Rgb(125, 40, 75), Rgb(175, 40, 25), right,
        right}},
  };
  for (const Case& c : cases) {
    ClearBackBuffer(0);
    DrawOnce(quad, 100, 50, 255, BLEND_ONE, BLEND_ZERO, c.bilinear);
    for (int y = 50; y < 52; ++y) {
      for (int x = 0; x < 8; ++x) EXPECT_EQ(Pixel(100 + x, y), c.row[x]) << c.bilinear << " " << x;
    }
    EXPECT_EQ(Pixel(99, 50), 0u);
    EXPECT_EQ(Pixel(108, 50), 0u);
  }
}

TEST(QuadSampling, UnturnedAndQuarterTurnedQuadsSampleAlike) {
  // An unturned quad is drawn row by row with the texture row fixed (one
  // lerp per texel column); a quad turned by a quarter takes the general
  // path, every footprint on its own. Scales whose steps are exact in
  // 16.16 make both sample the same points, so the quarter-turned picture
  // must be the unturned one turned: pixel (x, y) = unturned (y, S - 1 - x).
  struct Case {
    int texture_side;
    int side;  // on screen
    uint32_t key;
  };
  const Case cases[] = {{16, 64, 0}, {64, 32, 0}, {32, 128, 0}, {16, 64, 0x102030},
                        {8, 64, 0x102030}};
  std::mt19937 random(99);
  for (const Case& c : cases) {
    std::vector<uint32_t> texels(static_cast<size_t>(c.texture_side) * c.texture_side);
    for (uint32_t& t : texels) {
      const uint32_t pick = random() % 4;
      t = pick == 0 ? 0 : pick == 1 ? c.key : (random() & 0xFFFFFF);
    }
    const QuadTexture texture{texels.data(), c.texture_side, c.texture_side, c.key};
    const float s = static_cast<float>(c.side);
    const float unturned[8] = {0, 0, s, 0, 0, s, s, s};
    const float quarter[8] = {s, 0, s, s, 0, 0, 0, s};  // texture top-left at the top right
    for (int alpha : {255, 77}) {
      Surface a;
      Surface b;
      ASSERT_TRUE(MakeSurface(a, c.side, c.side));
      ASSERT_TRUE(MakeSurface(b, c.side, c.side));
      for (size_t i = 0; i < a.pixels.size(); ++i) a.pixels[i] = b.pixels[i] = random() & 0x7F7F7F;
      std::vector<uint32_t> below = a.pixels;
      // b holds the same background turned, so that both add onto the same.
      for (int y = 0; y < c.side; ++y) {
        for (int x = 0; x < c.side; ++x) b.pixels[y * c.side + x] = below[(c.side - 1 - x) * c.side + y];
      }
      const QuadStyle style{true, BLEND_SRC_ALPHA, BLEND_ONE, alpha};
      FillQuad(a, texture, unturned, 0, 0, style);
      FillQuad(b, texture, quarter, 0, 0, style);
      for (int y = 0; y < c.side; ++y) {
        for (int x = 0; x < c.side; ++x) {
          ASSERT_EQ(b.pixels[y * c.side + x], a.pixels[(c.side - 1 - x) * c.side + y])
              << c.texture_side << " on " << c.side << " key " << c.key << " at " << x << "," << y;
        }
      }
    }
  }
}

// Additive drawing skips the samples whose footprint holds no texel that
// is not black, since black adds nothing. Drawn with and without knowing
// where the texture is black, every pixel must come out the same, at any
// turn and scale and wherever the colour lies: at the edges and corners a
// clamped footprint reaches it from any distance.
TEST(QuadSampling, SkippingBlackTexelsChangesNoPixel) {
  struct Case {
    const char* what;
    int width, height;
    int x0, y0, x1, y1;  // the texels that may have colour
  };
  const Case cases[] = {
      {"one texel in the middle", 16, 16, 7, 7, 7, 7},
      {"the top-left corner", 16, 16, 0, 0, 0, 0},
      {"the bottom-right corner", 16, 12, 15, 11, 15, 11},
      {"a band of rows", 40, 40, 0, 3, 39, 9},
      {"a column at the right edge", 20, 20, 19, 0, 19, 19},
      {"a disc with black between its texels", 24, 24, 4, 4, 19, 19},
      {"nothing", 8, 8, 1, 1, 0, 0},
  };
  std::mt19937 random(5);
  for (const Case& c : cases) {
    Surface texels;
    ASSERT_TRUE(MakeSurface(texels, c.width, c.height));
    for (int y = c.y0; y <= c.y1; ++y) {
      for (int x = c.x0; x <= c.x1; ++x) {
        if (random() % 3 != 0) texels.pixels[y * c.width + x] = random() & 0xFFFFFF;
      }
    }
    ColourExtent colour;
    MeasureColour(texels, colour);
    for (int round = 0; round < 300; ++round) {
      // A square turned about its centre, or (every fourth round) an
      // unturned one on whole pixels, mirrored now and then.
      const float side = static_cast<float>(1 + random() % 120);
      const float cx = static_cast<float>(random() % 9600) / 100.0f;
      const float cy = static_cast<float>(random() % 9600) / 100.0f;
      float corners[8];
      if (round % 4 == 0) {
        const float x0 = std::round(cx), y0 = std::round(cy);
        const float x1 = round % 8 == 0 ? x0 - side : x0 + side;
        const float box[8] = {x0, y0, x1, y0, x0, y0 + side, x1, y0 + side};
        std::copy(box, box + 8, corners);
      } else {
        const float angle = static_cast<float>(random() % 6283) / 1000.0f;
        const float c0 = std::cos(angle) * side / 2, s0 = std::sin(angle) * side / 2;
        const float dx[4] = {-1, 1, -1, 1}, dy[4] = {-1, -1, 1, 1};
        for (int k = 0; k < 4; ++k) {
          corners[2 * k] = cx + dx[k] * c0 - dy[k] * s0;
          corners[2 * k + 1] = cy + dx[k] * s0 + dy[k] * c0;
        }
      }
      QuadTexture texture{texels.pixels.data(), c.width, c.height, round % 3 == 0 ? 0x123456u : 0u};
      const QuadStyle style{round % 2 == 0, BLEND_SRC_ALPHA, BLEND_ONE,
                            static_cast<int32_t>(1 + random() % 255)};
      Surface plain;
      ASSERT_TRUE(MakeSurface(plain, 96, 96));
      for (uint32_t& p : plain.pixels) p = random() & 0x7F7F7F;
      Surface skipping = plain;
      FillQuad(plain, texture, corners, 0, 0, style);
      texture.colour = &colour;
      FillQuad(skipping, texture, corners, 0, 0, style);
      ASSERT_EQ(skipping.pixels, plain.pixels) << c.what << ", round " << round;
    }
  }
}

// A small unturned additive quad of a stamped texture is drawn once onto
// black and kept; later draws of it only add the kept picture. They must
// give exactly what drawing it the ordinary way gives, wherever it lands:
// cut at any edge (at the left edge, where the kept picture does not hold,
// it is drawn the ordinary way), at any size, alpha, key and filtering, and
// with other quads kept in between.
TEST(QuadSampling, KeptQuadsAddWhatTheOrdinaryDrawAdds) {
  std::mt19937 random(11);
  std::vector<uint32_t> texels(16 * 16);
  uint64_t stamp = 1000;
  for (int round = 0; round < 400; ++round) {
    if (round % 50 == 0) {  // new texture content under a new stamp
      for (uint32_t& t : texels) t = random() % 4 == 0 ? 0 : random() & 0xFFFFFF;
      ++stamp;
    }
    const int32_t side = 1 + static_cast<int32_t>(random() % 128);
    const int32_t height = round % 3 == 0 ? 1 + static_cast<int32_t>(random() % 128) : side;
    const float box[8] = {0, 0, static_cast<float>(side), 0, 0, static_cast<float>(height),
                          static_cast<float>(side), static_cast<float>(height)};
    QuadTexture texture{texels.data(), 16, 16, round % 4 == 0 ? texels[17] : 0u};
    const QuadStyle style{round % 5 != 0, BLEND_SRC_ALPHA, BLEND_ONE,
                          static_cast<int32_t>(1 + random() % 255)};
    const int32_t x = static_cast<int32_t>(random() % (200 + side)) - side;
    const int32_t y = static_cast<int32_t>(random() % (150 + height)) - height;
    Surface ordinary;
    ASSERT_TRUE(MakeSurface(ordinary, 200, 150));
    for (uint32_t& p : ordinary.pixels) p = random() & 0x7F7F7F;
    Surface kept = ordinary;
    FillQuad(ordinary, texture, box, x, y, style);
    texture.stamp = stamp;
    FillQuad(kept, texture, box, x, y, style);  // kept now or earlier
    ASSERT_EQ(kept.pixels, ordinary.pixels) << "round " << round << ": " << side << "x" << height
                                            << " at " << x << "," << y;
    FillQuad(ordinary, QuadTexture{texels.data(), 16, 16, texture.key}, box, x, y, style);
    FillQuad(kept, texture, box, x, y, style);  // surely kept by now
    ASSERT_EQ(kept.pixels, ordinary.pixels) << "round " << round << ", drawn again";
  }
  ForgetKeptQuads();
}

TEST_F(QuadDraw, AdditiveDrawingSeesEveryLaterChangeOfItsTexture) {
  // The first additive draw learns that the texture is black; whatever is
  // drawn onto it afterwards must show in the next draw.
  const Color colour = Rgb(90, 60, 30);
  const Handle dot = TextureOf(1, 1, {colour});
  struct Case {
    const char* what;
    void (*change)(Handle texture, Handle dot, Color colour);
  };
  const Case cases[] = {
      {"PutPixel",
       [](Handle texture, Handle, Color c) {
         ASSERT_NE(BeginDraw(SpriteTarget(texture)), 0);
         PutPixel(5, 3, c);
         EndDraw();
       }},
      {"BlitSprite",
       [](Handle texture, Handle dot, Color) {
         SelectBlitTarget(texture);
         BlitSprite(dot, 5, 3);
         SelectBlitTarget(kAuto);
       }},
      {"BlitSpriteKeyed",
       [](Handle texture, Handle dot, Color) {
         SelectBlitTarget(texture);
         BlitSpriteKeyed(dot, 5, 3);
         SelectBlitTarget(kAuto);
       }},
      {"ClearBackBuffer on the texture",
       [](Handle texture, Handle, Color c) {
         SelectBlitTarget(texture);
         ClearBackBuffer(c);
         SelectBlitTarget(kAuto);
       }},
      {"SpriteSurface",
       [](Handle texture, Handle, Color c) { SpriteSurface(texture)->pixels[3 * 8 + 5] = c; }},
  };
  for (const Case& c : cases) {
    const Handle texture = MakeSprite(kAuto, 8, 8, SPRITE_TEXTURE);
    const Handle quad = MakeQuad(kAuto, texture);
    ClearBackBuffer(0);
    DrawOnce(quad, 20, 20, 255, BLEND_SRC_ALPHA, BLEND_ONE, 1);
    ASSERT_EQ(Pixel(25, 23), 0u) << c.what;
    c.change(texture, dot, colour);
    DrawOnce(quad, 20, 20, 255, BLEND_SRC_ALPHA, BLEND_ONE, 1);
    EXPECT_EQ(Pixel(25, 23), colour) << c.what;
    ReleaseQuad(quad);
    ReleaseSprite(texture);
  }
}

TEST_F(QuadDraw, FilteringStaysSetAcrossPasses) {
  const Handle quad = MakeQuad(kAuto, TextureOf(2, 1, {Rgb(0, 0, 200), Rgb(200, 0, 0)}));
  SizeQuad(quad, 8, 1);
  BeginQuadPass();
  SetQuadFiltering(1);
  EndQuadPass();
  BeginQuadPass();
  SetQuadBlend(BLEND_ONE, BLEND_ZERO);
  DrawQuad(quad, 0, 0, 255);
  EndQuadPass();
  EXPECT_EQ(Pixel(2, 0), Rgb(25, 0, 175));
}

// --- Key colour -----------------------------------------------------------

TEST_F(QuadDraw, KeyColourTexelsAreDiscarded) {
  const Color red = Rgb(200, 0, 0);
  const Color green = Rgb(0, 200, 0);
  const Color grey = Rgb(50, 50, 50);
  const Handle texture = TextureOf(3, 1, {0, red, green});
  const Handle quad = MakeQuad(kAuto, texture);
  struct Case {
    Color key;
    Color expected[3];
  };
  const Case cases[] = {
      {0, {grey, red, green}},      // the default key colour, black
      {green, {0, red, grey}},      // black is then an ordinary colour
  };
  for (const Case& c : cases) {
    SetSpriteKeyColor(texture, c.key);
    ClearBackBuffer(grey);
    DrawOnce(quad, 0, 0, 255, BLEND_ONE, BLEND_ZERO, 0);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Pixel(x, 0), c.expected[x]) << c.key << " " << x;
  }
}

TEST_F(QuadDraw, BilinearKeyTexelsAreTransparentBlackInTheFootprint) {
  // Left texel key (black), right one red, stretched over 8 pixels, drawn
  // opaquely (one, zero) on white. Footprints of key texels only leave the
  // pixel alone; mixed ones add the weighted colour and keep the white by
  // the missing coverage: 32/256 red over 224/256 of white gives
  // red 25 + 223, green and blue 223.
  const Color red = Rgb(200, 0, 0);
  const Color white = Rgb(255, 255, 255);
  const Handle quad = MakeQuad(kAuto, TextureOf(2, 1, {0, red}));
  SizeQuad(quad, 8, 1);
  ClearBackBuffer(white);
  DrawOnce(quad, 0, 0, 255, BLEND_ONE, BLEND_ZERO, 1);
  const Color expected[8] = {white, white, Rgb(248, 223, 223), Rgb(75 + 159, 159, 159),
                             Rgb(125 + 96, 96, 96), Rgb(175 + 32, 32, 32), red, red};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(Pixel(x, 0), expected[x]) << x;

  // Additively, a black key is plain bilinear filtering: black adds nothing.
  ClearBackBuffer(0);
  DrawOnce(quad, 0, 0, 255, BLEND_SRC_ALPHA, BLEND_ONE, 1);
  const Color additive[8] = {0, 0, Rgb(25, 0, 0), Rgb(75, 0, 0), Rgb(125, 0, 0), Rgb(175, 0, 0),
                             red, red};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(Pixel(x, 0), additive[x]) << x;
}

// --- Blending -------------------------------------------------------------

TEST_F(QuadDraw, BlendFactorsAlphaAndSaturation) {
  struct Case {
    const char* what;
    int32_t source, dest, alpha;
    Color texel, below, expected;
  };
  const Case cases[] = {
      {"additive saturates per channel", BLEND_SRC_ALPHA, BLEND_ONE, 255, Rgb(200, 100, 50),
       Rgb(100, 100, 100), Rgb(255, 200, 150)},
      {"additive scales by alpha, rounded", BLEND_SRC_ALPHA, BLEND_ONE, 128, Rgb(200, 100, 50),
       Rgb(10, 20, 30), Rgb(110, 70, 55)},
      {"alpha takes the low 8 bits", BLEND_SRC_ALPHA, BLEND_ONE, 0x1FF, Rgb(200, 100, 50),
       Rgb(10, 20, 30), Rgb(210, 120, 80)},
      {"alpha 256 is 0: nothing added", BLEND_SRC_ALPHA, BLEND_ONE, 256, Rgb(200, 100, 50),
       Rgb(10, 20, 30), Rgb(10, 20, 30)},
      {"alpha blend", BLEND_SRC_ALPHA, BLEND_INV_SRC_ALPHA, 64, Rgb(255, 0, 0), Rgb(0, 0, 255),
       Rgb(64, 0, 191)},
      {"one, zero replaces", BLEND_ONE, BLEND_ZERO, 10, Rgb(200, 100, 50), Rgb(1, 2, 3),
       Rgb(200, 100, 50)},
      {"zero, one keeps", BLEND_ZERO, BLEND_ONE, 255, Rgb(200, 100, 50), Rgb(1, 2, 3),
       Rgb(1, 2, 3)},
      {"one, one saturates", BLEND_ONE, BLEND_ONE, 0, Rgb(200, 200, 200), Rgb(100, 0, 255),
       Rgb(255, 200, 255)},
      {"inverse, source at alpha 255", BLEND_INV_SRC_ALPHA, BLEND_SRC_ALPHA, 255,
       Rgb(200, 100, 50), Rgb(1, 2, 3), Rgb(1, 2, 3)},
      {"inverse, source at alpha 0", BLEND_INV_SRC_ALPHA, BLEND_SRC_ALPHA, 0, Rgb(200, 100, 50),
       Rgb(1, 2, 3), Rgb(200, 100, 50)},
      {"zero, zero clears", BLEND_ZERO, BLEND_ZERO, 255, Rgb(200, 100, 50), Rgb(1, 2, 3), 0},
  };
  const Handle texture = TextureOf(1, 1, {0});
  const Handle quad = MakeQuad(kAuto, texture);
  SizeQuad(quad, 4, 4);
  for (const Case& c : cases) {
    for (int32_t bilinear = 0; bilinear <= 1; ++bilinear) {
      SpriteSurface(texture)->pixels[0] = c.texel;
      ClearBackBuffer(c.below);
      DrawOnce(quad, 5, 5, c.alpha, c.source, c.dest, bilinear);
      EXPECT_EQ(Pixel(6, 6), c.expected) << c.what << (bilinear ? " (bilinear)" : "");
      EXPECT_EQ(Pixel(4, 4), c.below) << c.what;
    }
  }
}

TEST_F(QuadDraw, BeginQuadPassResetsBlendingAndUnknownFactorsAreIgnored) {
  const Handle quad = MakeQuad(kAuto, TextureOf(1, 1, {Rgb(255, 0, 0)}));
  ASSERT_EQ(BeginQuadPass(), 1);
  SetQuadBlend(BLEND_ONE, BLEND_ONE);
  EndQuadPass();
  ClearBackBuffer(Rgb(0, 0, 255));
  ASSERT_EQ(BeginQuadPass(), 1);  // back to (source alpha, inverse source alpha)
  SetQuadBlend(3, BLEND_ONE);     // not a factor here: ignored
  DrawQuad(quad, 0, 0, 64);
  EndQuadPass();
  EXPECT_EQ(Pixel(0, 0), Rgb(64, 0, 191));
}

TEST_F(QuadDraw, DrawsOnlyInsideAPassAndOnlyOnTheBackBuffer) {
  const Handle quad = MakeQuad(kAuto, TextureOf(1, 1, {Rgb(255, 0, 0)}));
  const Handle other = MakeSprite(kAuto, 8, 8, 0);
  ClearBackBuffer(0);
  DrawQuad(quad, 0, 0, 255);  // no pass
  EXPECT_EQ(Pixel(0, 0), 0u);
  SelectBlitTarget(other);  // the blit target does not matter to quads
  ASSERT_EQ(BeginQuadPass(), 1);
  DrawQuad(quad, 0, 0, 255);
  EndQuadPass();
  DrawQuad(quad, 1, 0, 255);  // after the pass
  EXPECT_EQ(Pixel(0, 0), Rgb(255, 0, 0));
  EXPECT_EQ(Pixel(1, 0), 0u);
  EXPECT_EQ(SpriteSurface(other)->pixels[0], 0u);
}

TEST_F(QuadDraw, AQuadWhoseTextureIsReleasedDrawsNothing) {
  const Handle texture = TextureOf(1, 1, {Rgb(255, 0, 0)});
  const Handle quad = MakeQuad(kAuto, texture);
  ReleaseSprite(texture);
  ClearBackBuffer(0);
  DrawOnce(quad, 0, 0, 255, BLEND_ONE, BLEND_ZERO, 0);
  EXPECT_EQ(Pixel(0, 0), 0u);
}

TEST_F(QuadDraw, FarAwayAndHugeQuadsAreCutSafely) {
  const Handle quad = MakeQuad(kAuto, TextureOf(2, 2, {1, 2, 3, 4}));
  const int32_t places[][2] = {{INT32_MAX, 0}, {INT32_MIN, INT32_MIN}, {0, INT32_MAX},
                               {-20000, -20000}, {-16000, -16000}};
  ClearBackBuffer(0);
  SizeQuad(quad, 32767, 32767);
  for (const auto& place : places) DrawOnce(quad, place[0], place[1], 255, BLEND_ONE, BLEND_ONE, 1);
  TurnQuad(quad, 45, 0);
  for (const auto& place : places) DrawOnce(quad, place[0], place[1], 255, BLEND_ONE, BLEND_ONE, 1);
  // The last two placements cover the screen; the others draw nothing.
  EXPECT_NE(Pixel(320, 240), 0u);
}

}  // namespace
