// xmplay: plays an XM file through the sound card with the player's own
// engine, and shows the title, the song time and a level bar per side.
//
//   xmplay [--once] FILE.xm
//
// Keys: space or p pause and resume, + and - change the volume, q or Escape
// quit (Ctrl-C too). Without --once the song loops until you quit; with it
// the player stops by itself at the song's end. The audio driver is SDL's
// (SDL_AUDIODRIVER picks another, e.g. disk with SDL_DISKAUDIOFILE). Exit
// status 0 after a quit or the song's end; 1 with one line on stderr when
// the file cannot be read or is refused or there is no sound device; 2 on a
// usage error. The terminal is put back as it was on every way out.
#include <SDL.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/sdl_sound.h"
#include "player/module_source.h"
#include "player/player.h"
#include "tools/module_file.h"

namespace {

constexpr int kVolumeStep = 4;   // per + or -, of 64
constexpr int kBarCells = 20;    // characters per level bar
constexpr double kBarFloorDb = -48;  // an empty bar; a full one is 0 dB (32768)

termios g_saved_terminal;
bool g_raw = false;
volatile sig_atomic_t g_signal = 0;

void RestoreTerminal() {
  if (!g_raw) return;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_terminal);
  g_raw = false;
}

// Keys arrive one by one, unechoed; Ctrl-C arrives as a key too, so that no
// signal can leave the terminal raw.
void EnterRawMode() {
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &g_saved_terminal) != 0) return;
  termios raw = g_saved_terminal;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0) {
    g_raw = true;
    std::atexit(RestoreTerminal);
  }
}

void OnSignal(int signal) { g_signal = signal; }

// Termination signals end the main loop (poll is interrupted, no restart),
// which then stops the music and restores the terminal.
void CatchSignals() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &action, nullptr);
}

// Loads the file once with the player's loader to say why it is refused;
// StartModule itself only says yes or no.
bool CheckModule(const char* path) {
  auto state = std::make_unique<PlayerState>();
  const bool ok = LoadModuleFile("xmplay", path, 0, *state);
  UnloadSong(*state);
  return ok;
}

// A bar on a decibel scale: a quiet passage still shows.
std::string Bar(uint32_t level) {
  int cells = 0;
  if (level > 0) {
    const double db = 20 * std::log10(level / 32768.0);
    cells = static_cast<int>(std::lround((db - kBarFloorDb) / -kBarFloorDb * kBarCells));
    cells = std::max(0, std::min(kBarCells, cells));
  }
  return "[" + std::string(cells, '#') + std::string(kBarCells - cells, '.') + "]";
}

void ShowStatus(int volume, bool paused) {
  const uint32_t tenths = ModuleTime() / 100;
  const uint32_t levels = ModuleLevels();
  std::printf("\r\033[K%u:%02u.%u  L %s R %s  vol %2d%s", tenths / 600, tenths / 10 % 60, tenths % 10,
              Bar(levels >> 16).c_str(), Bar(levels & 0xFFFF).c_str(), volume, paused ? "  paused" : "");
  std::fflush(stdout);
}

enum class Key { NONE, PAUSE, LOUDER, SOFTER, QUIT };

Key KeyOf(char c) {
  switch (c) {
    case ' ': case 'p': case 'P': return Key::PAUSE;
    case '+': case '=': return Key::LOUDER;
    case '-': case '_': return Key::SOFTER;
    case 'q': case 'Q': case 3: case 4: return Key::QUIT;  // 3, 4: Ctrl-C, Ctrl-D
    default: return Key::NONE;
  }
}

// Plays until a quit, a signal or (with --once) the song's end.
void Play(bool once) {
  const bool terminal = isatty(STDOUT_FILENO) != 0;
  bool keys = true;  // stdin still open
  bool paused = false;
  int volume = 64;
  auto last_shown = std::chrono::steady_clock::time_point();
  while (g_signal == 0 && !(once && !ModulePlaying())) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, keys ? 1 : 0, 50) > 0 && (input.revents & (POLLIN | POLLHUP)) != 0) {
      char bytes[32];
      const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
      if (got <= 0) {
        keys = false;  // no more keys (input from a file): play on
      } else if (bytes[0] == 27) {
        if (got == 1) return;  // Escape alone; a longer read is a cursor key or the like
      } else {
        for (ssize_t i = 0; i < got; ++i) {
          switch (KeyOf(bytes[i])) {
            case Key::PAUSE:
              paused = !paused;
              paused ? PauseModule() : ResumeModule();
              break;
            case Key::LOUDER:
              volume = std::min(64, volume + kVolumeStep);
              SetModuleVolume(static_cast<uint32_t>(volume));
              break;
            case Key::SOFTER:
              volume = std::max(0, volume - kVolumeStep);
              SetModuleVolume(static_cast<uint32_t>(volume));
              break;
            case Key::QUIT:
              return;
            case Key::NONE:
              break;
          }
        }
      }
    }
    const auto now = std::chrono::steady_clock::now();
    if (terminal && now - last_shown > std::chrono::milliseconds(50)) {
      last_shown = now;
      ShowStatus(volume, paused);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool once = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--once") == 0 && !once) {
      once = true;
    } else if (argv[i][0] != '-' && path == nullptr) {
      path = argv[i];
    } else {
      path = nullptr;
      break;
    }
  }
  if (path == nullptr) {
    std::fprintf(stderr,
                 "usage: xmplay [--once] FILE.xm\n"
                 "  --once  stop at the song's end instead of looping\n"
                 "keys: space or p pause, + and - volume, q or Escape quit\n");
    return 2;
  }
  if (!CheckModule(path)) return 1;

  SetSoundDevice(&SdlSoundDevice());
  if (StartModule(path, 0, SOURCE_FILE | (once ? PLAY_ONCE : 0)) == 0) {
    const char* why = SdlSoundError();
    std::fprintf(stderr, "xmplay: no sound device: %s\n", *why ? why : "the player could not start");
    SDL_Quit();
    return 1;
  }
  CatchSignals();
  const bool terminal = isatty(STDOUT_FILENO) != 0;
  std::printf("xmplay: \"%s\" from %s\n", ModuleTitle(), path);
  if (terminal) std::printf("space/p pause, +/- volume, q/Esc quit\n");
  std::fflush(stdout);
  EnterRawMode();
  Play(once);
  StopModule();
  SetSoundDevice(nullptr);
  RestoreTerminal();
  if (terminal) std::printf("\n");
  SDL_Quit();
  return g_signal != 0 ? 128 + g_signal : 0;
}
