// frame_bench: how long the demo takes to compose one frame, in
// milliseconds of wall time on the main thread.
//
//   frame_bench [--frames N]
//
// Runs the demo's real start-up, main loop and shutdown headless (SDL's
// offscreen video driver) on a virtual clock: sleeps and the frame pacing
// cost no wall time but move the clock, about 16 ms per frame, so every
// effect animates as it does at 61 frames per second. The player is a
// silent stand-in whose level word swings like music, so the meters are
// drawn at changing sizes. Each frame is timed from the end of the previous
// one (clearing, all thirteen effects, the quad pass and the present). Ends
// with the line "median_ms X worst_ms Y" over N frames (default 1200) after
// 30 frames of warm-up.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/demo_main.h"
#include "platform/platform.h"

namespace {

constexpr int kWarmUpFrames = 30;

// Virtual time: moved only by sleeps and, by a microsecond, by every read
// of the counter so that a spinning wait ends.
struct BenchClock {
  int64_t micros = 1'000'000;
} bench_clock;

int32_t Tick(void*) { return static_cast<int32_t>(bench_clock.micros / 1000); }
int64_t Counter(void*) { return bench_clock.micros++; }
int64_t Frequency(void*) { return 1'000'000; }
void Sleep(void*, int32_t ms) {
  if (ms > 0) bench_clock.micros += int64_t{ms} * 1000;
}

// A silent player whose levels rise and fall between 0 and about 20000.
int frame_count = 0;
int Start(const void* source, uint32_t, uint32_t) { return source ? 1 : 0; }
void Nothing() {}
uint32_t Levels() {
  const double t = frame_count * 0.05;
  const auto left = static_cast<uint32_t>(10000 + 10000 * std::sin(t));
  const auto right = static_cast<uint32_t>(10000 + 10000 * std::cos(1.3 * t));
  return left << 16 | right;
}
int Stop() { return 0; }

struct Timing {
  int frames;  // frames to time after the warm-up
  std::vector<double> ms;
  std::chrono::steady_clock::time_point last;
};

void AfterFrame(DemoState&, void* context) {
  auto* timing = static_cast<Timing*>(context);
  const auto now = std::chrono::steady_clock::now();
  if (frame_count > kWarmUpFrames) {
    timing->ms.push_back(std::chrono::duration<double, std::milli>(now - timing->last).count());
  }
  ++frame_count;
  if (static_cast<int>(timing->ms.size()) >= timing->frames) SimulateKeyPress(27);
  timing->last = std::chrono::steady_clock::now();
}

}  // namespace

int main(int argc, char** argv) {
  Timing timing{1200, {}, {}};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      timing.frames = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: frame_bench [--frames N]\n");
      return 2;
    }
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const PlatformClock clock{Tick, Counter, Frequency, Sleep, nullptr};
  SetPlatformClock(&clock);
  timing.ms.reserve(static_cast<size_t>(timing.frames));
  timing.last = std::chrono::steady_clock::now();

  const DemoPlayer player{Start, Nothing, Nothing, Levels, Stop};
  const DemoHooks hooks{AfterFrame, &timing};
  RunDemo(player, &hooks);
  SetPlatformClock(nullptr);

  if (timing.ms.empty()) {
    std::fprintf(stderr, "frame_bench: no frame was drawn\n");
    return 1;
  }
  std::vector<double> sorted = timing.ms;
  std::sort(sorted.begin(), sorted.end());
  const double virtual_ms = static_cast<double>(bench_clock.micros - 1'000'000) / 1000.0;
  std::printf("frames %zu, virtual time %.0f ms (%.1f ms per frame)\n", sorted.size(), virtual_ms,
              virtual_ms / frame_count);
  std::printf("p90_ms %.3f\n", sorted[sorted.size() * 9 / 10]);
  std::printf("median_ms %.3f worst_ms %.3f\n", sorted[sorted.size() / 2], sorted.back());
  return 0;
}
