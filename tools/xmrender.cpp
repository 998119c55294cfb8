// xmrender: loads an XM file with the player's loader and shows what it
// built (--info). Rendering to a WAV file joins once the player can mix.
//
//   xmrender [--info] [--seconds S] [--loop] INPUT.xm [OUTPUT.wav]
//
// Exit status 0 on success, 1 when the file cannot be read or is refused
// (one line on stderr names the failed check), 2 on a usage error.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "player/arena.h"
#include "player/module_source.h"
#include "player/song.h"

namespace {

struct Options {
  bool info = false;       // print the song model and exit
  bool loop = false;       // keep looping until --seconds
  double seconds = 0;      // render cap in seconds; 0 = none
  const char* input = nullptr;
  const char* output = nullptr;
};

struct LoadedSong {
  Song song{};
  char title[kTitleBytes]{};
  Arena arena{};
  ~LoadedSong() { ArenaRelease(arena); }
};

void Usage() {
  std::fprintf(stderr, "usage: xmrender [--info] [--seconds S] [--loop] INPUT.xm [OUTPUT.wav]\n");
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
      if (*end != '\0' || options.seconds <= 0) return false;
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
  return options.input != nullptr;
}

// Loads the file through the player's file source. On failure prints one
// line on stderr and returns false.
bool LoadFile(const char* path, LoadedSong& loaded) {
  ModuleReader reader;
  InitReader(reader, path, 0);
  errno = 0;
  FileSource.Open(reader);
  if (!reader.file) {
    std::fprintf(stderr, "xmrender: %s: cannot open: %s\n", path,
                 errno ? std::strerror(errno) : "not a regular file");
    return false;
  }
  ArenaInit(loaded.arena, ModuleArenaCap(reader.length));
  LoadStatus status;
  int ok = LoadModule(loaded.song, loaded.title, loaded.arena, FileSource, reader, &status);
  FileSource.Close(reader);
  if (!ok) {
    std::fprintf(stderr, "xmrender: %s: refused: %s\n", path, status.message);
    return false;
  }
  return true;
}

const char* LoopName(uint8_t type) {
  switch (type) {
    case 0: return "none";
    case 1: return "forward";
    case 2: return "ping-pong";
    default: return "type 3 (stops at loop end)";
  }
}

void PrintInfo(const char* path, const LoadedSong& loaded) {
  const Song& s = loaded.song;
  std::printf("file           %s\n", path);
  std::printf("title          \"%s\"\n", loaded.title);
  std::printf("channels       %d\n", s.channel_count);
  std::printf("pattern slots  %d\n", s.pattern_count);
  std::printf("instruments    %d\n", s.instrument_count);
  std::printf("song length    %d\n", s.song_length);
  std::printf("restart        %d\n", s.restart_position);
  std::printf("frequencies    %s\n", (s.flags & 1) ? "linear" : "amiga");
  std::printf("tempo          %d\n", s.default_tempo);
  std::printf("bpm            %d\n", s.default_bpm);
  std::printf("memory         %zu bytes (cap %zu)\n", loaded.arena.used, loaded.arena.cap);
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

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    Usage();
    return 2;
  }
  LoadedSong loaded;
  if (!LoadFile(options.input, loaded)) return 1;
  if (options.info) {
    PrintInfo(options.input, loaded);
    return 0;
  }
  std::fprintf(stderr, "xmrender: rendering is not available yet; use --info\n");
  return 2;
}
