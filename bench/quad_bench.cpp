// quad_bench: what the textured quads of one demo frame cost, headless.
//
//   quad_bench [--frames N]
//
// Draws, N times (default 300), the quads of a typical frame onto the
// 640x480 back buffer with bilinear filtering and additive blending (source
// alpha, one), as the demo does: 400 glow balls of 25 to 75 pixels from a
// 16x16 texture, two 256-pixel squares from 512x512 disc textures and two
// 600-pixel squares from a 256x256 ring texture, all turned, and one
// unturned 688-pixel quad whose texture is black but for a 21-row band of
// glyphs. Times are the processor time of the drawing thread. Prints the
// median time of each group, the fastest and slowest frame, and ends with
// the line "ms_per_frame N": the median frame, which other work on a shared
// machine disturbs least. Runs on SDL's offscreen driver.
#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/surface.h"

namespace {

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

Handle Texture(int32_t side) { return MakeSprite(kAuto, side, side, SPRITE_TEXTURE); }

// The glow ball: a disc of radius 7 whose blue falls by 32 per texel.
Handle GlowTexture() {
  const Handle sprite = Texture(16);
  Surface* s = SpriteSurface(sprite);
  for (int i = -7; i <= 7; ++i) {
    for (int j = -7; j <= 7; ++j) {
      const float d = std::sqrt(static_cast<float>(i * i + j * j));
      if (d >= 7) continue;
      const float k = 7 - d;
      s->pixels[(7 + i) * 16 + 7 + j] = Rgb(static_cast<uint32_t>(k), static_cast<uint32_t>(k * 4),
                                            static_cast<uint32_t>(k * 32));
    }
  }
  return sprite;
}

// Concentric blue rings filling the inscribed disc, like a level meter's.
Handle RingTexture(int32_t side) {
  const Handle sprite = Texture(side);
  Surface* s = SpriteSurface(sprite);
  const float c = side / 2.0f;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const float d = std::hypot(x - c, y - c);
      if (d < c && static_cast<int>(d) % 5 < 2) {
        s->pixels[y * side + x] = Rgb(0, 0, 255 - static_cast<uint32_t>(d));
      }
    }
  }
  return sprite;
}

// Four discs of radius 80 in the quarters, like the rotor's textures.
Handle DiscTexture(int32_t side) {
  const Handle sprite = Texture(side);
  Surface* s = SpriteSurface(sprite);
  const int centres[4][2] = {{128, 128}, {384, 128}, {128, 384}, {384, 384}};
  for (const auto& centre : centres) {
    for (int y = centre[1] - 80; y < centre[1] + 80; ++y) {
      for (int x = centre[0] - 80; x < centre[0] + 80; ++x) {
        const float d = std::hypot(static_cast<float>(x - centre[0]), static_cast<float>(y - centre[1]));
        if (d < 80) s->pixels[y * side + x] = Rgb(50, 0, 255 - static_cast<uint32_t>(d * 2.5f));
      }
    }
  }
  return sprite;
}

// A 688-pixel text texture: glyph-like strokes in rows 0 to 20, then black.
Handle TitleTexture() {
  const Handle sprite = Texture(688);
  Surface* s = SpriteSurface(sprite);
  std::mt19937 random(3);
  for (int y = 0; y < 21; ++y) {
    for (int x = 40; x < 680; ++x) {
      if (random() % 3 == 0) s->pixels[y * 688 + x] = Rgb(150, 140, 255);
    }
  }
  return sprite;
}

// Processor time of this thread in seconds: the cost of the frame, which
// other programs on a shared machine do not add to.
double ThreadCpuNow() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Ball {
  int32_t x, y, size;
};

}  // namespace

int main(int argc, char** argv) {
  int frames = 300;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--frames" && i + 1 < argc) {
      frames = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: quad_bench [--frames N]\n");
      return 2;
    }
  }
  if (frames < 1) return 2;

  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  InitPlatformServices();
  const Handle window = OpenMainWindow(kAuto, 0, 0, 640, 480, "DEMO", 0xC80001);
  if (InitSpriteSystem() == 0 || window == 0 ||
      OpenScreenInWindow(NativeWindowOf(window), 0, 0, 640, 480, 0, 0, 0) == 0) {
    std::fprintf(stderr, "quad_bench: no screen\n");
    return 1;
  }
  const Handle glow = MakeQuad(kAuto, GlowTexture());
  const Handle rotor = MakeQuad(kAuto, DiscTexture(512));
  const Handle meter = MakeQuad(kAuto, RingTexture(256));
  const Handle title = MakeQuad(kAuto, TitleTexture());

  std::mt19937 random(1);
  std::vector<Ball> balls(400);
  for (Ball& b : balls) {
    b.x = static_cast<int32_t>(random() % 640);
    b.y = 85 + static_cast<int32_t>(random() % 310);
    b.size = 25 + static_cast<int32_t>(random() % 51);
  }

  // Per frame: the whole frame and each group of quads, in milliseconds.
  enum Group { kMeters, kRotor, kBalls, kTitle, kGroups };
  const char* const names[kGroups] = {"meters", "rotor", "balls", "title"};
  std::vector<double> frame_times;
  std::vector<double> group_times[kGroups];
  for (int frame = 0; frame < frames; ++frame) {
    double marks[kGroups + 1];
    const double start = ThreadCpuNow();
    ClearBackBuffer(0x330000);
    BeginQuadPass();
    SetQuadFiltering(1);
    SetQuadBlend(BLEND_SRC_ALPHA, BLEND_ONE);
    marks[kMeters] = ThreadCpuNow();
    for (int side = 0; side < 2; ++side) {
      SizeQuad(meter, 600, 600);
      TurnQuad(meter, frame + side * 40, 0);
      DrawQuad(meter, (side == 0 ? 120 : 520) - 300, 240 - 300, 105);
    }
    marks[kRotor] = ThreadCpuNow();
    for (int turn = 1; turn <= 2; ++turn) {
      SizeQuad(rotor, 256, 256);
      TurnQuad(rotor, frame * turn, 0);
      DrawQuad(rotor, 320 - 128, 240 - 128, 228);
    }
    marks[kBalls] = ThreadCpuNow();
    for (Ball& b : balls) {
      b.x = (b.x + 1) % 640;
      SizeQuad(glow, b.size, b.size);
      DrawQuad(glow, b.x - b.size / 2, b.y - b.size / 2, b.size + 25);
    }
    marks[kTitle] = ThreadCpuNow();
    DrawQuad(title, frame % 640 - 100, 200, 200);
    EndQuadPass();
    marks[kGroups] = ThreadCpuNow();
    frame_times.push_back((marks[kGroups] - start) * 1e3);
    for (int g = 0; g < kGroups; ++g) group_times[g].push_back((marks[g + 1] - marks[g]) * 1e3);
  }
  std::printf("frames %d, median ms per group:", frames);
  for (int g = 0; g < kGroups; ++g) std::printf(" %s %.3f", names[g], Median(group_times[g]));
  std::sort(frame_times.begin(), frame_times.end());
  std::printf("\nfastest frame %.3f ms, slowest %.3f ms\n", frame_times.front(), frame_times.back());
  std::printf("ms_per_frame %.3f\n", Median(frame_times));
  EndPlatformServices();
  return 0;
}
