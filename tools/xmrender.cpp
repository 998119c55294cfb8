// xmrender: renders an XM file to a WAV file with the player's own loader
// and block fill, or shows what the loader built (--info).
//
//   xmrender [--info] [--seconds S] [--loop] INPUT.xm OUTPUT.wav
//
// Without --loop the render stops where the song ends: after its last row
// (where the order list would start over at the restart position), or where
// a position jump or pattern break leads back to a row already played.
// --seconds caps the render in either mode; --loop keeps looping until then.
// Output: 48000 Hz, 16-bit, stereo PCM. Progress goes to stderr on a
// terminal. Exit status 0 on success, 1 when the file cannot be read or is
// refused or the output cannot be written (one line on stderr says why), 2
// on a usage error.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "player/output_stream.h"
#include "player/played_rows.h"
#include "player/player.h"
#include "player/song.h"
#include "tools/module_file.h"

namespace {

constexpr int kRate = 48000;
// A song that never finds its end (pattern loops that feed each other) is
// cut here when no --seconds is given.
constexpr double kDefaultCapSeconds = 20 * 60;
// The longest render a WAV file's 32-bit sizes can describe, rounded down.
constexpr double kMaxSeconds = 22000;

struct Options {
  bool info = false;       // print the song model and exit
  bool loop = false;       // keep looping until --seconds
  double seconds = 0;      // render cap in seconds; 0 = none given
  const char* input = nullptr;
  const char* output = nullptr;
};

void Usage() {
  std::fprintf(stderr,
               "usage: xmrender [--info] [--seconds S] [--loop] INPUT.xm OUTPUT.wav\n"
               "  --info       show the song's header and instruments, render nothing\n"
               "  --seconds S  render at most S seconds (up to %.0f)\n"
               "  --loop       keep playing past the song's end (needs --seconds)\n",
               kMaxSeconds);
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--info") {
      options.info = true;
    } else if (arg == "--loop") {
      options.loop = true;
    } else if (arg == "--seconds" && i + 1 < argc) {
      char* end = nullptr;
      options.seconds = std::strtod(argv[++i], &end);
      if (*end != '\0' || !(options.seconds > 0) || options.seconds > kMaxSeconds) return false;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return false;
    } else if (!options.input) {
      options.input = argv[i];
    } else if (!options.output) {
      options.output = argv[i];
    } else {
      return false;
    }
  }
  if (options.input == nullptr) return false;
  if (options.info) return true;
  if (options.output == nullptr) return false;
  if (options.loop && options.seconds == 0) {
    std::fprintf(stderr, "xmrender: --loop renders until --seconds; give both\n");
    return false;
  }
  return true;
}

struct PlayerDeleter {
  void operator()(PlayerState* state) const {
    UnloadSong(*state);
    delete state;
  }
};
using PlayerPtr = std::unique_ptr<PlayerState, PlayerDeleter>;

const char* LoopName(uint8_t type) {
  switch (type) {
    case 0: return "none";
    case 1: return "forward";
    case 2: return "ping-pong";
    default: return "type 3 (stops at loop end)";
  }
}

void PrintInfo(const char* path, const PlayerState& state) {
  const Song& s = state.song;
  std::printf("file           %s\n", path);
  std::printf("title          \"%s\"\n", state.title);
  std::printf("channels       %d\n", s.channel_count);
  std::printf("pattern slots  %d\n", s.pattern_count);
  std::printf("instruments    %d\n", s.instrument_count);
  std::printf("song length    %d\n", s.song_length);
  std::printf("restart        %d\n", s.restart_position);
  std::printf("frequencies    %s\n", (s.flags & 1) ? "linear" : "amiga");
  std::printf("tempo          %d\n", s.default_tempo);
  std::printf("bpm            %d\n", s.default_bpm);
  std::printf("memory         %zu bytes (cap %zu)\n", state.arena.used, state.arena.cap);
  for (int i = 0; i < s.instrument_count; ++i) {
    const Instrument& in = s.instruments[i];
    int count = 0;
    for (const Sample* sample : in.samples) count += sample != nullptr;
    std::printf("instrument %3d %d sample%s\n", i + 1, count, count == 1 ? "" : "s");
    for (int n = 0; n < 16; ++n) {
      const Sample* sample = in.samples[n];
      if (!sample) continue;
      std::printf("  sample %2d    length %d, loop %s", n, sample->length, LoopName(sample->loop_type));
      if (sample->loop_type) std::printf(" start %d length %d", sample->loop_start, sample->loop_length);
      std::printf(", %s, %s, volume %d, finetune %d, relative note %d\n", sample->is16bit ? "16-bit" : "8-bit",
                  sample->packing == 0xAD ? "4-bit packed" : "unpacked", sample->volume, sample->finetune,
                  sample->relative_note);
    }
  }
}

void Put16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void Put32(unsigned char* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

// The 44-byte header of a 48000 Hz 16-bit stereo PCM WAV file.
void WavHeader(unsigned char (&h)[44], uint32_t data_bytes) {
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, 36 + data_bytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);       // format chunk size
  Put16(h + 20, 1);        // PCM
  Put16(h + 22, 2);        // channels
  Put32(h + 24, kRate);    // frames per second
  Put32(h + 28, kRate * 4);  // bytes per second
  Put16(h + 32, 4);        // bytes per frame
  Put16(h + 34, 16);       // bits per sample
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, data_bytes);
}

std::string Clock(int64_t frames) {
  const double seconds = static_cast<double>(frames) / kRate;
  char text[32];
  std::snprintf(text, sizeof text, "%d:%04.1f", static_cast<int>(seconds / 60),
                std::fmod(seconds, 60.0));
  return text;
}

int Render(const Options& options, PlayerState& state) {
  std::FILE* out = std::fopen(options.output, "wb");
  if (!out) {
    std::fprintf(stderr, "xmrender: %s: cannot create: %s\n", options.output, std::strerror(errno));
    return 1;
  }
  PlayedRows played;
  if (!options.loop) {
    StartPlayedRows(played, state.song);
    state.played_rows = &played;
  }
  const double cap = options.seconds > 0 ? options.seconds : kDefaultCapSeconds;
  const int64_t limit = static_cast<int64_t>(std::llround(cap * kRate));
  const bool terminal = isatty(STDERR_FILENO) != 0;
  auto last_report = std::chrono::steady_clock::now();

  unsigned char header[44];
  WavHeader(header, 0);
  bool ok = std::fwrite(header, 1, sizeof header, out) == sizeof header;
  int64_t written = 0;
  while (ok && written < limit) {
    const int16_t* block = nullptr;
    int n = RenderNextBlock(state, &block);
    if (n > limit - written) n = static_cast<int>(limit - written);
    unsigned char bytes[4 * kBlockFrames];
    for (int i = 0; i < 2 * n; ++i) Put16(bytes + 2 * i, static_cast<uint16_t>(block[i]));
    ok = std::fwrite(bytes, 4, n, out) == static_cast<size_t>(n);
    written += n;
    if (state.song_ended) break;
    if (terminal) {
      const auto now = std::chrono::steady_clock::now();
      if (now - last_report > std::chrono::milliseconds(200)) {
        last_report = now;
        std::fprintf(stderr, "\rxmrender: %s rendered, order %d of %d  ", Clock(written).c_str(),
                     state.song.order + 1, state.song.song_length);
      }
    }
  }
  state.played_rows = nullptr;
  WavHeader(header, static_cast<uint32_t>(written * 4));
  ok = ok && std::fseek(out, 0, SEEK_SET) == 0 && std::fwrite(header, 1, sizeof header, out) == sizeof header;
  ok = std::fclose(out) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "%sxmrender: %s: write failed\n", terminal ? "\n" : "", options.output);
    return 1;
  }
  const char* reason = state.song_ended ? "song end"
                       : options.seconds > 0 ? "--seconds"
                                             : "no end found, cut";
  if (!state.song_ended && options.seconds == 0) {
    std::fprintf(stderr, "%sxmrender: the song did not end within %.0f minutes; cut there\n",
                 terminal ? "\n" : "", kDefaultCapSeconds / 60);
  }
  if (terminal) {
    std::fprintf(stderr, "\r\033[Kxmrender: wrote %s (%lld frames, %s) to %s\n", Clock(written).c_str(),
                 static_cast<long long>(written), reason, options.output);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    Usage();
    return 2;
  }
  PlayerPtr state(new PlayerState());
  // Not the player's PLAY_ONCE, which drops the song's last row: the
  // played-rows watch ends the render after it instead.
  if (!LoadModuleFile("xmrender", options.input, 0, *state)) return 1;
  if (options.info) {
    PrintInfo(options.input, *state);
    return 0;
  }
  return Render(options, *state);
}
