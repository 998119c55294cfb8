// render_bench: how fast the player renders a module, in seconds of audio
// per second of wall time on one thread.
//
//   render_bench [--runs N] [--seconds S] [--native] [--narrow] FILE.xm
//
// It plays by the ft2 rules, as xmrender does, or by the native ones.
// --narrow mixes four frames per pass even where the CPU has AVX2, to
// measure what the 8-frame pass gains.
// Each run loads the module (not timed) and renders it through the block
// fill until the song ends as xmrender finds it (after its last row, or at
// a jump back to a row already played) or S seconds (default 600) have been
// rendered. Prints one line per run and ends with the line "x_realtime N":
// the median run, which other work on a shared machine disturbs least.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "player/mixer.h"
#include "player/module_source.h"
#include "player/output_stream.h"
#include "player/played_rows.h"
#include "player/player.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: render_bench [--runs N] [--seconds S] [--native] [--narrow] FILE.xm\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  double seconds = 600;
  const char* path = nullptr;
  const PlaybackRules* rules = &kFt2Rules;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (arg == "--native") {
      rules = &kNativeRules;
    } else if (arg == "--narrow") {
      SetMixerWidePath(false);
    } else if (arg[0] != '-' && path == nullptr) {
      path = argv[i];
    } else {
      return Usage();
    }
  }
  if (path == nullptr || runs < 1 || !(seconds > 0)) return Usage();

  const int64_t limit = static_cast<int64_t>(std::llround(seconds * 48000));
  std::vector<double> speeds;
  for (int run = 1; run <= runs; ++run) {
    auto* state = new PlayerState();
    state->rules = rules;
    ModuleReader reader;
    InitReader(reader, path, 0);
    FileSource.Open(reader);
    LoadStatus status{};
    const bool ok = reader.file != nullptr && LoadSong(*state, FileSource, reader, 0, &status);
    FileSource.Close(reader);
    if (!ok) {
      std::fprintf(stderr, "render_bench: %s: %s\n", path,
                   status.message[0] ? status.message : "cannot open");
      UnloadSong(*state);
      delete state;
      return 1;
    }
    PlayedRows played;
    StartPlayedRows(played, state->song);
    state->played_rows = &played;

    int64_t frames = 0;
    uint32_t check = 0;  // keeps the rendered output observable
    const auto start = std::chrono::steady_clock::now();
    while (frames < limit && !state->song_ended) {
      const int16_t* block = nullptr;
      frames += RenderNextBlock(*state, &block);
      check = check * 31 + static_cast<uint16_t>(block[0]);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double audio = static_cast<double>(frames) / 48000;
    std::printf("run %d: %.1f s of audio in %.1f ms: %.0fx (check %08x)\n", run, audio, wall * 1000,
                audio / wall, check);
    speeds.push_back(audio / wall);
    state->played_rows = nullptr;
    UnloadSong(*state);
    delete state;
  }
  std::sort(speeds.begin(), speeds.end());
  std::printf("x_realtime %.0f\n", speeds[speeds.size() / 2]);
  return 0;
}
