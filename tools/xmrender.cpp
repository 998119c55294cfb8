// xmrender: renders XM modules to WAV files through the xmdeck library (the
// interface other programs use), or describes them (--info, which also
// reports what the loader built, through the tools' song engine). Run
// `xmrender --help` for the options; the man page (man/xmrender.1) says the
// rest.
//
// A render is 48000 Hz, 16-bit stereo PCM. Without --loop it stops where the
// song ends: after its last row, or where a position jump, a pattern break
// or the restart position leads back to a row already played (that length
// is measured first, so the WAV header is exact even on standard output).
// A file is written under a temporary name beside the target and renamed
// when it is complete; a failure or an interruption leaves nothing behind.
// Exit status 0 when everything was rendered, 1 when any input could not be
// read or was refused or an output could not be written (one line on stderr
// each, with the system's reason), 2 on a usage error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "player/playback_rules.h"
#include "tools/module_text.h"
#include "tools/song_engine.h"
#include "xmdeck.h"

#ifndef TOOLS_VERSION
#define TOOLS_VERSION "0"
#endif

namespace {

// A song that never finds its end (pattern loops that feed each other) is
// cut here when no --seconds is given.
constexpr int kDefaultCapSeconds = 20 * 60;
// The longest render a WAV file's 32-bit sizes can describe, rounded down.
constexpr double kMaxSeconds = 22000;
// Frames asked of the library at a time.
constexpr int kChunkFrames = 1024;

struct DeckFree {
  void operator()(xmdeck* deck) const { xmdeck_free(deck); }
};
using Deck = std::unique_ptr<xmdeck, DeckFree>;

struct Options {
  bool info = false;     // describe the modules, render nothing
  bool verbose = false;  // with --info: the loader's internals too
  bool loop = false;     // keep looping until --seconds
  double seconds = 0;    // render cap in seconds; 0 = none given
  const PlaybackRules* rules = &kFt2Rules;
  const char* output_dir = nullptr;  // one WAV per input in here
  std::vector<const char*> operands;
};

void PrintHelp() {
  std::printf(
      "Usage: xmrender [OPTION]... INPUT.xm OUTPUT.wav\n"
      "       xmrender [OPTION]... INPUT.xm -\n"
      "       xmrender [OPTION]... --output-dir=DIR INPUT.xm...\n"
      "       xmrender --info [--verbose] [--native] INPUT.xm...\n"
      "Render XM modules to 48000 Hz 16-bit stereo WAV files, played once: to the\n"
      "song's end, its last row included, or to where a jump leads back to a row\n"
      "already played. OUTPUT '-' writes the WAV to standard output.\n"
      "\n"
      "  --native          play by the engine's native rules instead of ft2's\n"
      "  --seconds=S       render at most S seconds (up to %.0f)\n"
      "  --loop            keep playing past the song's end, until --seconds\n"
      "  --output-dir=DIR  write one WAV per input into DIR, named after the input\n"
      "  --info            describe each module instead of rendering it\n"
      "  --verbose         with --info: also what the loader built\n"
      "  --help            show this help and exit\n"
      "  --version         show the version and exit\n"
      "  --                end of options (for file names that begin with '-')\n"
      "\n"
      "Rules: ft2 (the default) plays as FastTracker 2 does, for modules made in\n"
      "FT2 and the trackers that follow it; native is the engine's own rule set,\n"
      "the one the demo's music is written for.\n"
      "\n"
      "Exit status: 0 on success, 1 when a file could not be read, was refused or\n"
      "could not be written, 2 on a usage error.\n",
      kMaxSeconds);
}

[[noreturn]] void UsageError(const char* format, const char* what = "") {
  std::fprintf(stderr, "xmrender: ");
  std::fprintf(stderr, format, what);
  std::fprintf(stderr, "\nTry 'xmrender --help' for more information.\n");
  std::exit(2);
}

// An option's value: from "--name=value", or else the next argument.
const char* OptionValue(const std::string& arg, const char* name, int argc, char** argv, int& i) {
  const size_t eq = arg.find('=');
  if (eq != std::string::npos) return argv[i] + eq + 1;
  if (i + 1 >= argc) UsageError("option '%s' needs a value", name);
  return argv[++i];
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options_end || arg == "-" || arg.empty() || arg[0] != '-') {
      o.operands.push_back(argv[i]);
      continue;
    }
    const std::string name = arg.substr(0, arg.find('='));
    const bool has_value = name.size() != arg.size();
    if (arg == "--") {
      options_end = true;
    } else if (arg == "--help" || arg == "-h") {
      PrintHelp();
      std::exit(0);
    } else if (arg == "--version") {
      std::printf("xmrender %s\n", TOOLS_VERSION);
      std::exit(0);
    } else if (arg == "--info") {
      o.info = true;
    } else if (arg == "--verbose") {
      o.verbose = true;
    } else if (arg == "--loop") {
      o.loop = true;
    } else if (arg == "--native") {
      o.rules = &kNativeRules;
    } else if (name == "--seconds") {
      const char* value = OptionValue(arg, "--seconds", argc, argv, i);
      char* end = nullptr;
      o.seconds = std::strtod(value, &end);
      if (end == value || *end != '\0' || !(o.seconds > 0) || o.seconds > kMaxSeconds) {
        UsageError("--seconds wants a number of seconds above 0 and up to 22000, not '%s'", value);
      }
    } else if (name == "--output-dir") {
      o.output_dir = OptionValue(arg, "--output-dir", argc, argv, i);
    } else if (has_value && (name == "--info" || name == "--verbose" || name == "--loop" ||
                             name == "--native" || name == "--help" || name == "--version")) {
      UsageError("option '%s' takes no value", name.c_str());
    } else {
      UsageError("unknown option '%s'", argv[i]);
    }
  }
  if (o.operands.empty()) UsageError("no input file given");
  if (o.info) {
    if (o.loop || o.seconds > 0 || o.output_dir) {
      UsageError("--info renders nothing: it takes no --loop, --seconds or --output-dir");
    }
    return o;
  }
  if (o.verbose) UsageError("--verbose goes with --info");
  if (o.loop && o.seconds == 0) UsageError("--loop renders until --seconds; give both");
  if (!o.output_dir) {
    if (o.operands.size() == 1) {
      UsageError("no output given: name a WAV file, '-' for standard output, or --output-dir");
    }
    if (o.operands.size() > 2) UsageError("several inputs go into a folder: give --output-dir=DIR");
  }
  return o;
}

// ---- Interruption: the temporary file goes with the program ---------------

char g_temp_path[4096];              // the temporary file being written
volatile sig_atomic_t g_temp_live;   // 1 while g_temp_path names a file of ours

void OnFatalSignal(int signal) {
  if (g_temp_live) unlink(g_temp_path);
  std::signal(signal, SIG_DFL);
  raise(signal);
}

// A signal that the caller set to be ignored (nohup, a background job of
// a script) stays ignored.
void CatchSignals() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    if (std::signal(signal, OnFatalSignal) == SIG_IGN) std::signal(signal, SIG_IGN);
  }
  // Past a file-size limit a write fails with EFBIG instead of killing us.
  std::signal(SIGXFSZ, SIG_IGN);
}

// ---- WAV output -----------------------------------------------------------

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
  Put32(h + 16, 16);                // format chunk size
  Put16(h + 20, 1);                 // PCM
  Put16(h + 22, 2);                 // channels
  Put32(h + 24, kOutputRate);       // frames per second
  Put32(h + 28, kOutputRate * 4);   // bytes per second
  Put16(h + 32, 4);                 // bytes per frame
  Put16(h + 34, 16);                // bits per sample
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, data_bytes);
}

std::string Clock(int64_t frames) {
  const int64_t tenths = frames * 10 / kOutputRate;
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld.%lld", static_cast<long long>(tenths / 600),
                static_cast<long long>(tenths / 10 % 60), static_cast<long long>(tenths % 10));
  return text;
}

// Where one input goes and how it is reported.
struct Job {
  const char* input;
  std::string output;  // a file name, or "-" for standard output
  int index;           // 1-based, for the progress line
  int count;           // inputs in this call
};

// Writes `frames` frames of the song (padding with silence should the song
// end sooner) to `out`, with a progress line on a terminal. False with errno
// set when a write fails.
bool WritePcm(xmdeck* deck, std::FILE* out, int64_t frames, const Job& job) {
  const bool terminal = isatty(STDERR_FILENO) != 0;
  auto last_report = std::chrono::steady_clock::time_point();
  int16_t pcm[2 * kChunkFrames];
  unsigned char bytes[4 * kChunkFrames];
  int64_t written = 0;
  while (written < frames) {
    const int take = static_cast<int>(std::min<int64_t>(kChunkFrames, frames - written));
    const int n = std::max(xmdeck_render_s16(deck, pcm, take), 0);
    if (n < take) std::memset(bytes + 4 * n, 0, 4 * static_cast<size_t>(take - n));
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(bytes, pcm, 4 * static_cast<size_t>(n));  // WAV data is little-endian already
    } else {
      for (int i = 0; i < 2 * n; ++i) Put16(bytes + 2 * i, static_cast<uint16_t>(pcm[i]));
    }
    if (std::fwrite(bytes, 4, static_cast<size_t>(take), out) != static_cast<size_t>(take)) return false;
    written += take;
    if (terminal) {
      const auto now = std::chrono::steady_clock::now();
      if (now - last_report > std::chrono::milliseconds(100) || written == frames) {
        last_report = now;
        std::fprintf(stderr, "\r\033[Kxmrender: ");
        if (job.count > 1) std::fprintf(stderr, "[%d/%d] ", job.index, job.count);
        std::fprintf(stderr, "%s %3d%%  %s of %s", job.input, static_cast<int>(written * 100 / frames),
                     Clock(written).c_str(), Clock(frames).c_str());
      }
    }
  }
  if (terminal) std::fprintf(stderr, "\r\033[K");
  return true;
}

// Loads an input to render: once, or looping with --loop. Null after one
// line on stderr saying why.
Deck OpenDeck(const Options& o, const char* input) {
  Deck deck(xmdeck_new());
  if (!deck) {
    std::fprintf(stderr, "xmrender: %s: refused: out of memory\n", input);
    return deck;
  }
  const unsigned flags = (o.rules == &kNativeRules ? XMDECK_NATIVE : 0) | (o.loop ? XMDECK_LOOP : 0);
  const int result = xmdeck_load_file(deck.get(), input, flags);
  if (result != XMDECK_OK) {
    std::fprintf(stderr, "xmrender: %s: %s: %s\n", input, result == XMDECK_ERROR_OPEN ? "cannot open" : "refused",
                 xmdeck_message(deck.get()));
    deck.reset();
  }
  return deck;
}

// The length to render: the play-once pass (measured when the song was
// loaded), capped by --seconds or the default cap; with --loop exactly
// --seconds.
int64_t RenderLength(const Options& o, const char* input, xmdeck* deck) {
  const int64_t cap = static_cast<int64_t>(std::llround((o.seconds > 0 ? o.seconds : kDefaultCapSeconds) *
                                                        kOutputRate));
  if (o.loop) return cap;
  const int64_t length = xmdeck_length(deck);  // 0: no end within the library's horizon
  const bool ends = length > 0 && length <= cap;
  if (!ends && o.seconds == 0) {
    std::fprintf(stderr, "xmrender: %s: the song did not end within %d minutes; cut there "
                 "(--seconds chooses the length)\n", input, kDefaultCapSeconds / 60);
  }
  return ends ? length : cap;
}

bool SameFile(const char* a, const char* b) {
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Renders one input to a file through a temporary file beside it.
bool RenderToFile(xmdeck* deck, const Job& job, int64_t frames) {
  const std::string& target = job.output;
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string temp = (slash == std::string::npos ? "" : dir) + "." + base + ".XXXXXX";
  if (temp.size() >= sizeof g_temp_path) {
    std::fprintf(stderr, "xmrender: %s: cannot create: %s\n", target.c_str(), std::strerror(ENAMETOOLONG));
    return false;
  }
  // Signals wait while the name is made, so that the handler never sees
  // half of it.
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  std::memcpy(g_temp_path, temp.c_str(), temp.size() + 1);
  const int fd = mkostemp(g_temp_path, O_CLOEXEC);
  const int create_error = errno;
  g_temp_live = fd >= 0;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (fd < 0) {
    std::fprintf(stderr, "xmrender: %s: cannot create: %s\n", target.c_str(), std::strerror(create_error));
    return false;
  }
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);  // as a plain create would make it

  std::FILE* out = fdopen(fd, "wb");
  bool ok = out != nullptr;
  int error = 0;
  if (ok) {
    unsigned char header[44];
    WavHeader(header, static_cast<uint32_t>(frames * 4));
    ok = std::fwrite(header, 1, sizeof header, out) == sizeof header && WritePcm(deck, out, frames, job);
    if (!ok) error = errno;
    if (std::fclose(out) != 0 && ok) {
      ok = false;
      error = errno;
    }
    if (ok && std::rename(g_temp_path, target.c_str()) != 0) {
      ok = false;
      error = errno;
    }
    if (!ok) std::fprintf(stderr, "xmrender: %s: cannot write: %s\n", target.c_str(), std::strerror(error));
  } else {
    std::fprintf(stderr, "xmrender: %s: cannot write: %s\n", target.c_str(), std::strerror(errno));
  }
  if (!out) close(fd);
  if (!ok) unlink(g_temp_path);
  g_temp_live = 0;
  return ok;
}

bool RenderToStdout(xmdeck* deck, const Job& job, int64_t frames) {
  if (isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "xmrender: not writing a WAV file to a terminal; redirect standard output\n");
    return false;
  }
  unsigned char header[44];
  WavHeader(header, static_cast<uint32_t>(frames * 4));
  bool ok = std::fwrite(header, 1, sizeof header, stdout) == sizeof header &&
            WritePcm(deck, stdout, frames, job);
  int error = errno;
  if (ok && std::fflush(stdout) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) std::fprintf(stderr, "xmrender: standard output: cannot write: %s\n", std::strerror(error));
  return ok;
}

bool Render(const Options& o, const Job& job) {
  if (job.output != "-" && SameFile(job.input, job.output.c_str())) {
    std::fprintf(stderr, "xmrender: %s: is the input file; not writing over it\n", job.output.c_str());
    return false;
  }
  Deck deck = OpenDeck(o, job.input);
  if (!deck) return false;
  const int64_t frames = RenderLength(o, job.input, deck.get());
  return job.output == "-" ? RenderToStdout(deck.get(), job, frames) : RenderToFile(deck.get(), job, frames);
}

// DIR/NAME.wav for an input DIR/.../NAME.ext.
std::string OutputFor(const char* dir, const char* input) {
  std::string name = input;
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + name + ".wav";
}

// ---- --info -----------------------------------------------------------------

bool ReadFileBytes(const char* path, std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

const char* LoopName(uint8_t type) {
  switch (type) {
    case 0: return "none";
    case 1: return "forward";
    case 2: return "ping-pong";
    default: return "type 3 (stops at loop end)";
  }
}

void PrintOrders(const Song& s) {
  std::string line = "order list ";
  for (int i = 0; i < s.song_length; ++i) {
    const std::string number = " " + std::to_string(s.order_table[i]);
    if (line.size() + number.size() > 78) {
      std::printf("%s\n", line.c_str());
      line = "           ";
    }
    line += number;
  }
  std::printf("%s\n", line.c_str());
}

void PrintInternals(const PlayerState& state) {
  const Song& s = state.song;
  std::printf("pattern slots  %d\n", s.pattern_count);
  std::printf("memory         %zu bytes (cap %zu)\n", state.arena.used, state.arena.cap);
  for (int i = 0; i < s.instrument_count; ++i) {
    const Instrument& in = s.instruments[i];
    int count = 0;
    for (const Sample* sample : in.samples) count += sample != nullptr;
    std::printf("instrument %3d %d sample%s, fadeout %d, volume envelope %d points%s, "
                "panning envelope %d points%s\n",
                i + 1, count, count == 1 ? "" : "s", in.fadeout, in.volume_envelope.count,
                in.volume_envelope.type & ENVELOPE_ON ? "" : " (off)", in.panning_envelope.count,
                in.panning_envelope.type & ENVELOPE_ON ? "" : " (off)");
    for (int n = 0; n < 16; ++n) {
      const Sample* sample = in.samples[n];
      if (!sample) continue;
      std::printf("  sample %2d    length %d, loop %s", n, sample->length, LoopName(sample->loop_type));
      if (sample->loop_type) std::printf(" start %d length %d", sample->loop_start, sample->loop_length);
      std::printf(", %s, %s, volume %d, finetune %d, relative note %d, panning %d\n",
                  sample->is16bit ? "16-bit" : "8-bit",
                  sample->packing == 0xAD ? "4-bit packed" : "unpacked", sample->volume,
                  sample->finetune, sample->relative_note, sample->panning);
    }
  }
}

bool PrintInfo(const Options& o, const char* path) {
  std::unique_ptr<ToolSong> song = OpenSong("xmrender", path, *o.rules, true);
  if (!song) return false;
  std::vector<uint8_t> bytes;
  ReadFileBytes(path, bytes);  // it was just read: a failure now only leaves the names out
  const ModuleText text = ReadModuleText(bytes);
  const PlayerState& state = *song->state;
  const Song& s = state.song;
  const int file_patterns = bytes.size() >= 72 ? bytes[70] | bytes[71] << 8 : 0;
  const SongScan scan = ScanSong(*song, int64_t{kDefaultCapSeconds} * kOutputRate);

  std::printf("file        %s\n", path);
  std::printf("title       %s\n", SongTitle(state).c_str());
  std::printf("tracker     %s\n", text.tracker.c_str());
  std::printf("format      XM %d.%02x, %s frequencies\n", text.version >> 8, text.version & 0xFF,
              (s.flags & 1) ? "linear" : "Amiga");
  std::printf("channels    %d\n", s.channel_count);
  if (scan.ended) {
    std::printf("length      %s played once, by the %s rules\n", Clock(scan.frames).c_str(), o.rules->name);
  } else {
    std::printf("length      no end within %d minutes: the song loops for ever\n", kDefaultCapSeconds / 60);
  }
  std::printf("orders      %d, restarting at %d\n", s.song_length,
              s.restart_position < s.song_length ? s.restart_position : 0);
  PrintOrders(s);
  std::printf("patterns    %d\n", file_patterns);
  std::printf("tempo       speed %d, %d BPM\n", s.default_tempo, s.default_bpm);
  std::printf("instruments %d\n", static_cast<int>(text.instruments.size()));
  for (size_t i = 0; i < text.instruments.size(); ++i) {
    const ModuleText::Instrument& in = text.instruments[i];
    bool any_name = !in.name.empty();
    for (const std::string& name : in.samples) any_name |= !name.empty();
    if (!any_name && in.samples.empty()) continue;
    std::printf("  %3zu %-22s  %zu sample%s\n", i + 1, in.name.c_str(), in.samples.size(),
                in.samples.size() == 1 ? "" : "s");
    for (const std::string& name : in.samples) {
      if (!name.empty()) std::printf("        %s\n", name.c_str());
    }
  }
  if (!text.message.empty()) {
    std::printf("message\n");
    size_t start = 0;
    while (start < text.message.size()) {
      const size_t end = text.message.find('\n', start);
      std::printf("  %s\n", text.message.substr(start, end - start).c_str());
      start = end + 1;
    }
  }
  if (o.verbose) PrintInternals(state);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = ParseOptions(argc, argv);
  bool ok = true;
  if (o.info) {
    for (size_t i = 0; i < o.operands.size(); ++i) {
      if (i > 0) std::printf("\n");
      ok = PrintInfo(o, o.operands[i]) && ok;
    }
    return ok ? 0 : 1;
  }

  CatchSignals();
  std::vector<Job> jobs;
  if (!o.output_dir) {
    jobs.push_back({o.operands[0], o.operands[1], 1, 1});
  } else {
    struct stat info;
    if (stat(o.output_dir, &info) != 0 || !S_ISDIR(info.st_mode)) {
      std::fprintf(stderr, "xmrender: %s: cannot write into it: %s\n", o.output_dir,
                   std::strerror(errno != 0 && !S_ISDIR(info.st_mode) ? errno : ENOTDIR));
      return 1;
    }
    std::set<std::string> outputs;
    const int count = static_cast<int>(o.operands.size());
    for (int i = 0; i < count; ++i) {
      const std::string output = OutputFor(o.output_dir, o.operands[i]);
      if (!outputs.insert(output).second) {
        std::fprintf(stderr, "xmrender: %s: two inputs would both be written there\n", output.c_str());
        return 1;
      }
      jobs.push_back({o.operands[i], output, i + 1, count});
    }
  }
  for (const Job& job : jobs) ok = Render(o, job) && ok;
  return ok ? 0 : 1;
}
