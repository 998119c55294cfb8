// xmplay: plays XM files through the sound card with the player's own
// engine, with a status line that fits the terminal. Run `xmplay --help`
// for the options and keys; the man page (man/xmplay.1) says the rest.
//
// The files play in turn. Without --once a song loops until the listener
// moves on (n, b) or quits; with it each song plays once, to its end (where
// xmrender ends it), and the next follows. Ctrl-C stops xmplay as a shell
// expects (it ends by the interrupt signal: status 130, and a shell loop
// around it stops too); Ctrl-Z suspends it with the terminal as it was and
// it comes back in its own mode. The audio driver is SDL's (SDL_AUDIODRIVER
// picks another). Exit status 0 when every file played, 1 when one could
// not be read or was refused or there is no sound device, 2 on a usage
// error.
#include <SDL.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sdl_sound.h"
#include "player/module_source.h"
#include "player/playback_rules.h"
#include "player/player.h"
#include "tools/song_engine.h"
#include "tools/xmplay_status.h"

#ifndef TOOLS_VERSION
#define TOOLS_VERSION "0"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Volume steps of 2 dB, from full down to the quietest the player offers
// above silence (SetModuleVolume(1) is 16/79, -13.9 dB), then off.
constexpr int kVolumeSteps = 8;  // 0, -2, ..., -14 dB; step 8 is off
constexpr int kStepDb = 2;
// A song that finds no end is measured this far.
constexpr int64_t kScanCapFrames = int64_t{20} * 60 * kOutputRate;
// How long a jump asked for stays the base of the next left or right,
// before the order heard has caught up with it (about a ring and a half).
constexpr auto kJumpSettles = std::chrono::milliseconds(500);

// ---- Terminal and signals ---------------------------------------------------

termios g_saved_terminal;
bool g_raw = false;                       // the terminal is in our mode
volatile sig_atomic_t g_quit_signal = 0;  // SIGINT, SIGTERM, SIGHUP or SIGQUIT arrived
volatile sig_atomic_t g_suspend = 0;      // SIGTSTP arrived
volatile sig_atomic_t g_continued = 0;    // SIGCONT arrived
volatile sig_atomic_t g_resized = 0;      // SIGWINCH arrived

void RestoreTerminal() {
  if (!g_raw) return;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &g_saved_terminal);
  g_raw = false;
  if (isatty(STDOUT_FILENO)) std::fputs("\033[?25h", stdout);  // the cursor again
  std::fflush(stdout);
}

// Keys arrive one by one, unechoed. The terminal's own signal keys stay on
// (ISIG): Ctrl-C, Ctrl-\ and Ctrl-Z reach the whole job as signals.
void EnterRawMode() {
  if (g_raw || !isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &g_saved_terminal) != 0) return;
  termios raw = g_saved_terminal;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) == 0) {
    g_raw = true;
    if (isatty(STDOUT_FILENO)) std::fputs("\033[?25l", stdout);  // no cursor over the status
    std::fflush(stdout);
  }
}

void OnSignal(int signal) {
  switch (signal) {
    case SIGTSTP: g_suspend = 1; break;
    case SIGCONT: g_continued = 1; break;
    case SIGWINCH: g_resized = 1; break;
    default: g_quit_signal = signal; break;
  }
}

// Every signal only sets a flag: the main loop acts on it. No SA_RESTART,
// so a signal cuts the wait for keys short. A signal that the caller set to
// be ignored (nohup, a background job of a script) stays ignored.
void CatchSignals() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH}) {
    struct sigaction before {};
    sigaction(signal, &action, &before);
    if (before.sa_handler == SIG_IGN) sigaction(signal, &before, nullptr);
  }
}

// Ctrl-Z: the terminal goes back as it was, then the process stops as a
// job does. Once continued it takes its own mode again.
void Suspend() {
  g_suspend = 0;
  if (isatty(STDOUT_FILENO)) std::fputs("\n", stdout);
  RestoreTerminal();
  std::signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);  // stops here until SIGCONT
  CatchSignals();
  EnterRawMode();
}

// A quit by signal: everything is put back, then the process ends by that
// same signal, so that the shell sees it (status 128 + the signal) and a
// loop in a script stops too.
[[noreturn]] void EndBySignal(int signal) {
  StopModule();
  SetSoundDevice(nullptr);
  if (isatty(STDOUT_FILENO)) std::fputs("\n", stdout);
  RestoreTerminal();
  SDL_Quit();
  std::signal(signal, SIG_DFL);
  raise(signal);
  std::_Exit(128 + signal);
}

int TerminalWidth() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// ---- Keys -----------------------------------------------------------------

enum class Key { NONE, PAUSE, LOUDER, SOFTER, BACK, FORWARD, NEXT_FILE, PREVIOUS_FILE, HELP, QUIT };

const char kHelp[] =
    "keys:  space, p     pause and resume\n"
    "       + -          volume up and down, 2 dB a step\n"
    "       left right   previous and next order position\n"
    "       b n          previous and next file\n"
    "       h ?          these keys\n"
    "       q, Esc       quit (Ctrl-C too; Ctrl-Z suspends)\n";

// The keys in `bytes`, with the cursor keys' escape sequences (ESC [ C,
// ESC O C and the like) read as one key. A lone Escape quits.
std::vector<Key> ParseKeys(const char* bytes, size_t count) {
  std::vector<Key> keys;
  for (size_t i = 0; i < count; ++i) {
    const char c = bytes[i];
    if (c == 27) {
      if (i + 2 < count && (bytes[i + 1] == '[' || bytes[i + 1] == 'O')) {
        // Skip parameters (ESC [ 1 ; 5 C) up to the final letter.
        size_t end = i + 2;
        while (end < count && (bytes[end] == ';' || (bytes[end] >= '0' && bytes[end] <= '9'))) ++end;
        if (end < count) {
          if (bytes[end] == 'C') keys.push_back(Key::FORWARD);
          if (bytes[end] == 'D') keys.push_back(Key::BACK);
        }
        i = end;
      } else if (i + 1 == count) {
        keys.push_back(Key::QUIT);
      }
      continue;
    }
    switch (c) {
      case ' ': case 'p': case 'P': keys.push_back(Key::PAUSE); break;
      case '+': case '=': keys.push_back(Key::LOUDER); break;
      case '-': case '_': keys.push_back(Key::SOFTER); break;
      case 'n': case 'N': keys.push_back(Key::NEXT_FILE); break;
      case 'b': case 'B': keys.push_back(Key::PREVIOUS_FILE); break;
      case 'h': case 'H': case '?': keys.push_back(Key::HELP); break;
      case 'q': case 'Q': case 4: keys.push_back(Key::QUIT); break;  // 4: Ctrl-D
      default: break;
    }
  }
  return keys;
}

// ---- Playing ----------------------------------------------------------------

struct Options {
  bool once = false;
  const PlaybackRules* rules = &kFt2Rules;
  std::vector<const char*> files;
};

// What the listener hears, kept across songs.
struct Listener {
  int volume_step = 0;  // 0 full .. kVolumeSteps off
  bool keys = true;     // standard input still gives keys
};

void ApplyVolume(int step) {
  if (step >= kVolumeSteps) {
    SetModuleVolume(0);
    return;
  }
  // The player's volume v attenuates by 16 / (80 - v).
  const double gain = std::pow(10.0, -kStepDb * step / 20.0);
  const long volume = std::lround(80 - 16 / gain);
  SetModuleVolume(static_cast<uint32_t>(std::clamp(volume, 1L, 64L)));
}

enum class Outcome { ENDED, NEXT, PREVIOUS, QUIT };

// A file of the list, measured before it plays.
struct Track {
  const char* path;
  std::string title;  // the song's title, "" when it has none
  SongScan scan;
  uint32_t orders;
  int index;  // 1-based place in the list
  int count;
};

std::string FileName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

PlayStatus StatusOf(const Track& track, const Listener& listener, bool paused) {
  const ModulePositionInfo where = ModulePosition();
  const uint32_t levels = ModuleLevels();
  PlayStatus s{};
  s.title = track.title.empty() ? FileName(track.path) : track.title;
  s.file_index = track.index;
  s.file_count = track.count;
  s.elapsed_frames = ElapsedFrames(track.scan, where);
  s.total_frames = track.scan.frames;
  s.total_known = track.scan.ended;
  s.order = where.order;
  s.orders = track.orders;
  s.pattern = where.pattern;
  s.row = where.row;
  s.speed = where.speed;
  s.bpm = where.bpm;
  s.level_left = levels >> 16;
  s.level_right = levels & 0xFFFF;
  s.volume_db = -kStepDb * std::min(listener.volume_step, kVolumeSteps - 1);
  s.muted = listener.volume_step >= kVolumeSteps;
  s.paused = paused;
  return s;
}

void ShowStatus(const PlayStatus& status) {
  std::printf("\r%s\033[K", StatusLine(status, TerminalWidth()).c_str());
  std::fflush(stdout);
}

// Plays the started song until it ends (--once), the listener moves on or
// quits, or a signal asks to stop.
Outcome Play(const Track& track, bool once, Listener& listener) {
  const bool terminal = isatty(STDOUT_FILENO) != 0;
  bool paused = false;
  int32_t jump_target = -1;  // the order last asked for, while it settles
  Clock::time_point jump_asked;
  Clock::time_point last_shown;
  for (;;) {
    if (g_quit_signal != 0) EndBySignal(g_quit_signal);
    if (g_suspend) Suspend();
    if (g_continued) {
      g_continued = 0;
      EnterRawMode();  // after a stop we did not ask for, the shell may have changed it
    }
    if (once && !ModulePlaying()) return Outcome::ENDED;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    char bytes[64];
    ssize_t got = 0;
    if (poll(&input, listener.keys ? 1 : 0, 50) > 0 && (input.revents & (POLLIN | POLLHUP)) != 0) {
      got = read(STDIN_FILENO, bytes, sizeof bytes);
      if (got > 0 && bytes[got - 1] == 27) {
        // Escape alone, or the start of a cursor key whose rest is on its way.
        pollfd more{STDIN_FILENO, POLLIN, 0};
        if (poll(&more, 1, 30) > 0) {
          const ssize_t rest = read(STDIN_FILENO, bytes + got, sizeof bytes - static_cast<size_t>(got));
          if (rest > 0) got += rest;
        }
      }
      if (got <= 0) listener.keys = false;  // no more keys (input from a file): play on
    }
    for (Key key : ParseKeys(bytes, got > 0 ? static_cast<size_t>(got) : 0)) {
      switch (key) {
        case Key::PAUSE:
          paused = !paused;
          paused ? PauseModule() : ResumeModule();
          break;
        case Key::LOUDER:
          listener.volume_step = std::max(0, listener.volume_step - 1);
          ApplyVolume(listener.volume_step);
          break;
        case Key::SOFTER:
          listener.volume_step = std::min(kVolumeSteps, listener.volume_step + 1);
          ApplyVolume(listener.volume_step);
          break;
        case Key::BACK:
        case Key::FORWARD: {
          const auto now = Clock::now();
          int32_t base = static_cast<int32_t>(ModulePosition().order);
          if (jump_target >= 0 && now - jump_asked < kJumpSettles) base = jump_target;
          jump_target = std::clamp(base + (key == Key::FORWARD ? 1 : -1), 0,
                                   static_cast<int32_t>(track.orders) - 1);
          jump_asked = now;
          JumpModule(static_cast<uint32_t>(jump_target));
          break;
        }
        case Key::NEXT_FILE: return Outcome::NEXT;
        case Key::PREVIOUS_FILE: return Outcome::PREVIOUS;
        case Key::HELP:
          if (terminal) {
            std::printf("\r\033[K%s", kHelp);
            last_shown = {};
          }
          break;
        case Key::QUIT: return Outcome::QUIT;
        case Key::NONE: break;
      }
    }
    const auto now = Clock::now();
    if (terminal && ModulePlaying() && (g_resized || now - last_shown > std::chrono::milliseconds(100))) {
      g_resized = 0;
      last_shown = now;
      ShowStatus(StatusOf(track, listener, paused));
    }
  }
}

void PrintHelp() {
  std::printf(
      "Usage: xmplay [OPTION]... FILE.xm...\n"
      "Play XM modules through the sound card, one after another, with a status\n"
      "line: title, elapsed / total time, order / pattern / row, speed / BPM and\n"
      "the output levels.\n"
      "\n"
      "  --once     play each song once, to its end, then the next one\n"
      "             (without it a song loops until you move on or quit)\n"
      "  --native   play by the engine's native rules instead of ft2's\n"
      "  --help     show this help and exit\n"
      "  --version  show the version and exit\n"
      "  --         end of options (for file names that begin with '-')\n"
      "\n"
      "%s"
      "\n"
      "Rules: ft2 (the default) plays as FastTracker 2 does, for modules made in\n"
      "FT2 and the trackers that follow it; native is the engine's own rule set,\n"
      "the one the demo's music is written for.\n"
      "\n"
      "Sound goes through SDL; SDL_AUDIODRIVER names the driver (pulseaudio, alsa,\n"
      "pipewire, ...; disk with SDL_DISKAUDIOFILE=FILE records raw 48000 Hz 16-bit\n"
      "stereo instead).\n"
      "\n"
      "Exit status: 0 when every file played, 1 when a file could not be played or\n"
      "there is no sound device, 2 on a usage error; after Ctrl-C, 130.\n",
      kHelp);
}

[[noreturn]] void UsageError(const char* format, const char* what = "") {
  std::fprintf(stderr, "xmplay: ");
  std::fprintf(stderr, format, what);
  std::fprintf(stderr, "\nTry 'xmplay --help' for more information.\n");
  std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (options_end || arg[0] != '-' || std::strcmp(arg, "-") == 0) {
      o.files.push_back(arg);
    } else if (std::strcmp(arg, "--") == 0) {
      options_end = true;
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      PrintHelp();
      std::exit(0);
    } else if (std::strcmp(arg, "--version") == 0) {
      std::printf("xmplay %s\n", TOOLS_VERSION);
      std::exit(0);
    } else if (std::strcmp(arg, "--once") == 0) {
      o.once = true;
    } else if (std::strcmp(arg, "--native") == 0) {
      o.rules = &kNativeRules;
    } else {
      UsageError("unknown option '%s'", arg);
    }
  }
  if (o.files.empty()) UsageError("no file given");
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = ParseOptions(argc, argv);
  CatchSignals();
  SetSoundDevice(&SdlSoundDevice());
  SetModuleRules(*o.rules);
  SetModuleEndsAtRepeat(true);  // --once ends a song where xmrender ends it
  const bool terminal = isatty(STDOUT_FILENO) != 0;
  if (terminal && isatty(STDIN_FILENO)) std::printf("h for the keys, q to quit\n");
  EnterRawMode();

  Listener listener;
  bool all_played = true;
  const int count = static_cast<int>(o.files.size());
  int index = 0;
  int direction = 1;  // where to go past a file that cannot play
  bool quit = false;
  while (!quit && index >= 0 && index < count) {
    if (g_quit_signal != 0) EndBySignal(g_quit_signal);
    const char* path = o.files[index];
    Track track{path, "", {}, 0, index + 1, count};
    {
      std::unique_ptr<ToolSong> probe = OpenSong("xmplay", path, *o.rules, true);
      if (!probe) {
        all_played = false;
        index += direction;
        if (index < 0) {
          index = 0;
          direction = 1;
        }
        continue;
      }
      track.title = SongTitle(*probe->state);
      track.orders = probe->state->song.song_length;
      track.scan = ScanSong(*probe, kScanCapFrames);
    }
    ApplyVolume(listener.volume_step);
    if (StartModule(path, 0, SOURCE_FILE | (o.once ? PLAY_ONCE : 0)) == 0) {
      const char* why = SdlSoundError();
      RestoreTerminal();
      std::fprintf(stderr,
                   "xmplay: no sound device: %s; name an SDL audio driver with SDL_AUDIODRIVER "
                   "(such as pulseaudio or alsa, or disk with SDL_DISKAUDIOFILE=FILE)\n",
                   *why ? why : "the player could not start");
      SDL_Quit();
      return 1;
    }
    std::printf("%s", terminal ? "\r\033[K" : "");
    if (count > 1) std::printf("[%d/%d] ", index + 1, count);
    std::printf("\"%s\" from %s, %s\n", track.title.c_str(), FileName(path).c_str(),
                track.scan.ended ? ClockText(track.scan.frames).c_str() : "no end");
    std::fflush(stdout);
    const Outcome outcome = Play(track, o.once, listener);
    StopModule();
    switch (outcome) {
      case Outcome::ENDED:
      case Outcome::NEXT: direction = 1; index += 1; break;
      case Outcome::PREVIOUS: direction = -1; index = std::max(0, index - 1); break;
      case Outcome::QUIT: quit = true; break;
    }
  }
  SetSoundDevice(nullptr);
  if (terminal) std::printf("\r\033[K");
  RestoreTerminal();
  SDL_Quit();
  return all_played ? 0 : 1;
}
