// demo_shot: a picture of the demo made headless, for the README.
//
//   demo_shot [--frame N] OUT.png
//
// Runs the demo's real start-up, frames and shutdown on SDL's offscreen
// video driver with a virtual clock (as frame_bench does: sleeps and the
// frame pacing move the clock, not the wall), and writes the back buffer of
// frame N (default 60: one second in, the title whole) as a 640x480 PNG.
// The level meters follow the demo's own music: the player is a silent
// stand-in whose levels are those of an offline render of the embedded
// module at the frame's time. The same frame gives the same picture on
// every run.
// Exit status 0, 1 when no frame was written, 2 on a usage error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/demo_main.h"
#include "assets/assets.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "player/output_stream.h"
#include "player/player.h"

namespace {

// Virtual time: moved only by sleeps and, by a microsecond, by every read
// of the counter so that a spinning wait ends.
int64_t g_micros = 1'000'000;
int32_t Tick(void*) { return static_cast<int32_t>(g_micros / 1000); }
int64_t Counter(void*) { return g_micros++; }
int64_t Frequency(void*) { return 1'000'000; }
void Sleep(void*, int32_t ms) {
  if (ms > 0) g_micros += int64_t{ms} * 1000;
}

std::vector<uint32_t> g_levels;  // level word of each 1024-frame block of the music
int64_t g_started_micros = -1;   // when the demo started its music
int g_frame = 0;
int g_shot_frame = 60;
const char* g_path = nullptr;
bool g_written = false;

// The music's level words, block by block, for the first minute.
std::vector<uint32_t> MusicLevels() {
  std::vector<uint32_t> levels;
#ifdef HAVE_MUSIC_XM
  auto state = std::make_unique<PlayerState>();
  ModuleReader reader;
  InitReader(reader, music_xm, static_cast<uint32_t>(music_xm_size));
  MemorySource.Open(reader);
  const bool loaded = LoadSong(*state, MemorySource, reader, 0, nullptr);
  MemorySource.Close(reader);
  for (int block = 0; loaded && block < 60 * 48000 / kBlockFrames; ++block) {
    const uint32_t w = state->write_block;
    FillBlock(*state);
    levels.push_back(state->level_ring[w].level.load());
  }
  UnloadSong(*state);
#endif
  return levels;
}

int Start(const void* source, uint32_t, uint32_t) {
  g_started_micros = g_micros;
  return source ? 1 : 0;
}
void Nothing() {}
int Stop() { return 0; }
uint32_t Levels() {
  if (g_started_micros < 0 || g_levels.empty()) return 0;
  const int64_t block = (g_micros - g_started_micros) * 48 / 1000 / kBlockFrames;
  return g_levels[static_cast<size_t>(block) % g_levels.size()];
}

void AfterFrame(DemoState&, void*) {
  if (++g_frame == g_shot_frame) {
    g_written = WriteBackBufferPng(g_path);
    SimulateKeyPress(27);  // Escape: the demo ends as a user ends it
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frame") == 0 && i + 1 < argc) {
      g_shot_frame = std::atoi(argv[++i]);
    } else if (argv[i][0] != '-' && !g_path) {
      g_path = argv[i];
    } else {
      g_path = nullptr;
      break;
    }
  }
  if (!g_path || g_shot_frame < 1) {
    std::fprintf(stderr, "usage: demo_shot [--frame N] OUT.png\n");
    return 2;
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  g_levels = MusicLevels();
  const PlatformClock clock{Tick, Counter, Frequency, Sleep, nullptr};
  SetPlatformClock(&clock);
  const DemoPlayer player{Start, Nothing, Nothing, Levels, Stop};
  const DemoHooks hooks{AfterFrame, nullptr};
  RunDemo(player, &hooks);
  SetPlatformClock(nullptr);
  if (!g_written) {
    std::fprintf(stderr, "demo_shot: %s: frame %d was not written\n", g_path, g_shot_frame);
    return 1;
  }
  return 0;
}
