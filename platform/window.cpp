#include "platform/window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/cleanups.h"
#include "platform/faults.h"
#include "platform/handle_table.h"
#include "platform/png_codec.h"
#include "platform/services.h"
#include "platform/surface.h"
#include "platform/video.h"

namespace {

// What PollWindowEvent returns for window activity that is neither a close
// request nor a shortcut (focus, mouse, other keys, key releases).
constexpr int32_t kEventOther = 1;

struct Shortcut {
  SDL_Keycode key;  // the SDL key code of the virtual key
  int32_t number;   // reported by ShortcutEventId
};

struct WindowRecord {
  SDL_Window* window = nullptr;     // owned
  uint32_t id = 0;                  // SDL's window id, our native handle
  int32_t width = 0;                // client area when not fullscreen, pixels
  int32_t height = 0;
  std::vector<Shortcut> shortcuts;  // at most one entry per key

  ~WindowRecord() {
    if (window == nullptr) return;
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0) SDL_ShowCursor(SDL_ENABLE);
    DetachScreenFromWindow(id);
    SDL_DestroyWindow(window);
  }
};

// Largest side of a program icon: window managers scale icons down to what
// they show, and a larger one only costs them memory in every window.
constexpr int32_t kMaxIconSide = 256;

HandleTable<WindowRecord> windows;
int32_t last_shortcut = 0;
MessageBoxHook message_box_hook = nullptr;
Surface program_icon{};                 // no pixels: none set
bool fullscreen_failure_reported = false;

WindowRecord* FindWindowById(uint32_t id) {
  for (const auto& slot : windows.slots) {
    if (slot && slot->id == id) return slot.get();
  }
  return nullptr;
}

WindowRecord* FirstWindow() {
  for (const auto& slot : windows.slots) {
    if (slot) return slot.get();
  }
  return nullptr;
}

// The SDL key for a virtual-key code; SDLK_UNKNOWN for codes we do not map.
// Virtual keys name the key by what it types, as SDL key codes do, so a
// letter follows the keyboard layout.
SDL_Keycode KeyOfVirtualKey(int32_t code) {
  if (code >= 'A' && code <= 'Z') return SDLK_a + (code - 'A');
  if (code >= '0' && code <= '9') return SDLK_0 + (code - '0');
  if (code >= 112 && code <= 123) return SDLK_F1 + (code - 112);
  switch (code) {
    case 8: return SDLK_BACKSPACE;
    case 9: return SDLK_TAB;
    case 13: return SDLK_RETURN;
    case 27: return SDLK_ESCAPE;
    case 32: return SDLK_SPACE;
    case 33: return SDLK_PAGEUP;
    case 34: return SDLK_PAGEDOWN;
    case 35: return SDLK_END;
    case 36: return SDLK_HOME;
    case 37: return SDLK_LEFT;
    case 38: return SDLK_UP;
    case 39: return SDLK_RIGHT;
    case 40: return SDLK_DOWN;
    case 45: return SDLK_INSERT;
    case 46: return SDLK_DELETE;
    default: return SDLK_UNKNOWN;
  }
}

bool NamesUtf8(const char* locale) {
  if (locale == nullptr) return false;
  std::string lower(locale);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

// The locale the environment gives LC_CTYPE, as setlocale(LC_ALL, "") sees it.
const char* EnvironmentCtype() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return nullptr;
}

// SDL's X11 message box draws its text in the encoding of the locale the
// environment names; under "C" or Latin-1 the UTF-8 umlauts of our German
// texts would come out wrong or not at all. For the time the box is shown
// the environment names a UTF-8 locale instead.
class Utf8LocaleForMessageBox {
 public:
  Utf8LocaleForMessageBox() {
    if (NamesUtf8(EnvironmentCtype())) return;
    const char* old = std::getenv("LC_ALL");
    had_lc_all_ = old != nullptr;
    if (had_lc_all_) old_lc_all_ = old;
    setenv("LC_ALL", "C.UTF-8", 1);
    changed_ = true;
  }
  ~Utf8LocaleForMessageBox() {
    if (!changed_) return;
    if (had_lc_all_) {
      setenv("LC_ALL", old_lc_all_.c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
  }
  Utf8LocaleForMessageBox(const Utf8LocaleForMessageBox&) = delete;
  Utf8LocaleForMessageBox& operator=(const Utf8LocaleForMessageBox&) = delete;

 private:
  bool changed_ = false;
  bool had_lc_all_ = false;
  std::string old_lc_all_;
};

void WearProgramIcon(SDL_Window* window) {
  if (program_icon.pixels.empty()) return;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      program_icon.pixels.data(), program_icon.width, program_icon.height, 32,
      program_icon.width * 4, SDL_PIXELFORMAT_XBGR8888);
  if (icon == nullptr) return;
  SDL_SetWindowIcon(window, icon);  // SDL keeps its own copy
  SDL_FreeSurface(icon);
}

// F11 alone, or Enter with Alt and no other modifier (lock keys do not count).
bool IsFullscreenKey(const SDL_Keysym& key) {
  constexpr uint16_t kOthers = KMOD_SHIFT | KMOD_CTRL | KMOD_GUI;
  if ((key.mod & kOthers) != 0) return false;
  const bool alt = (key.mod & KMOD_ALT) != 0;
  if (key.sym == SDLK_F11) return !alt;
  return alt && (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER);
}

// Borderless fullscreen on the window's display (the desktop's own mode, so
// nothing changes for other windows), or back to the window's own size
// (asked for explicitly: not every video driver remembers it). The screen
// scales the frame on its next present.
void ToggleFullscreen(const WindowRecord& record) {
  SDL_Window* window = record.window;
  const bool leave = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
  if (SDL_SetWindowFullscreen(window, leave ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
    if (!fullscreen_failure_reported) {
      std::fprintf(stderr, "platform: cannot switch fullscreen: %s\n", SDL_GetError());
      fullscreen_failure_reported = true;
    }
    return;
  }
  if (leave) SDL_SetWindowSize(window, record.width, record.height);
  SDL_ShowCursor(leave ? SDL_ENABLE : SDL_DISABLE);
}

bool PushEvent(SDL_Event& event) {
  if (!AcquireEvents()) return false;
  event.common.timestamp = SDL_GetTicks();
  return SDL_PushEvent(&event) == 1;
}

}  // namespace

void LimitWindowFunctions(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if ((SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS) != 0) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  struct {
    unsigned long flags, functions, decorations;
    long input_mode;
    unsigned long status;
  } hints = {1 | 2,        // functions and decorations are given
             4 | 32,       // move, close
             2 | 8 | 16,   // border, title, menu
             0, 0};
  Display* display = info.info.x11.display;
  const Atom property = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(display, info.info.x11.window, property, property, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&hints), 5);
  XFlush(display);
#else
  (void)window;
#endif
}

Handle OpenMainWindow(Handle number, int32_t x, int32_t y, int32_t width, int32_t height,
                      const char* title, uint32_t flags) {
  if (PlatformFaultActive(FAULT_WINDOW)) return 0;
  if (width < 1 || height < 1 || number == 0 || number < kAuto) return 0;
  if (!AcquireVideo() || !AcquireEvents()) return 0;

  int32_t left = x;
  int32_t top = y;
  if ((flags & WINDOW_CENTRED) != 0) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
      width = std::min(width, usable.w);
      height = std::min(height, usable.h);
    }
    left = SDL_WINDOWPOS_CENTERED;
    top = SDL_WINDOWPOS_CENTERED;
  }
  // Made hidden and shown once its hints are set: window managers read them
  // when a window is mapped. Never resizable. Made for OpenGL where there is
  // a display, so that the screen's renderer need not make it anew.
  uint32_t sdl_flags = SDL_WINDOW_HIDDEN;
  if ((flags & WINDOW_TITLE_BAR) != WINDOW_TITLE_BAR) sdl_flags |= SDL_WINDOW_BORDERLESS;
  const char* const name = title != nullptr ? title : "";

  auto record = std::make_unique<WindowRecord>();
  if (!VideoIsHeadless()) {
    record->window = SDL_CreateWindow(name, left, top, width, height, sdl_flags | SDL_WINDOW_OPENGL);
  }
  if (record->window == nullptr) {
    record->window = SDL_CreateWindow(name, left, top, width, height, sdl_flags);
  }
  if (record->window == nullptr) {
    std::fprintf(stderr, "platform: cannot open a window: %s\n", SDL_GetError());
    return 0;
  }
  record->id = SDL_GetWindowID(record->window);
  SDL_GetWindowSize(record->window, &record->width, &record->height);
  WearProgramIcon(record->window);
  LimitWindowFunctions(record->window);
  SDL_ShowWindow(record->window);
  SDL_RaiseWindow(record->window);
  return windows.Add(number, std::move(record));
}

NativeHandle NativeWindowOf(Handle window) {
  const WindowRecord* record = windows.Find(window);
  return record != nullptr ? static_cast<NativeHandle>(record->id) : 0;
}

void AddKeyShortcut(Handle window, int32_t key_code, int32_t shortcut) {
  WindowRecord* record = windows.Find(window);
  const SDL_Keycode key = KeyOfVirtualKey(key_code);
  if (record == nullptr || key == SDLK_UNKNOWN) return;
  for (Shortcut& entry : record->shortcuts) {
    if (entry.key == key) {
      entry.number = shortcut;
      return;
    }
  }
  record->shortcuts.push_back({key, shortcut});
}

int32_t PollWindowEvent() {
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return kEventNone;
  SDL_Event event;
  if (SDL_PollEvent(&event) == 0) return kEventNone;
  switch (event.type) {
    case SDL_QUIT:
      return kEventClose;
    case SDL_WINDOWEVENT:
      return event.window.event == SDL_WINDOWEVENT_CLOSE ? kEventClose : kEventOther;
    case SDL_KEYDOWN: {
      // A shortcut is the bare key: held modifiers make it another key, and
      // the auto-repeat of a held key is not a new press.
      constexpr uint16_t kModifiers = KMOD_SHIFT | KMOD_CTRL | KMOD_ALT | KMOD_GUI;
      if (event.key.repeat != 0) return kEventOther;
      const WindowRecord* record = FindWindowById(event.key.windowID);
      if (record != nullptr && IsFullscreenKey(event.key.keysym)) {
        ToggleFullscreen(*record);
        return kEventOther;
      }
      if (record == nullptr || (event.key.keysym.mod & kModifiers) != 0) return kEventOther;
      for (const Shortcut& entry : record->shortcuts) {
        if (entry.key == event.key.keysym.sym) {
          last_shortcut = entry.number;
          return kEventShortcut;
        }
      }
      return kEventOther;
    }
    default:
      return kEventOther;
  }
}

int32_t ShortcutEventId() { return last_shortcut; }

void CloseMainWindow(Handle window) { windows.Remove(window); }

int32_t WindowIsFullscreen(Handle window) {
  const WindowRecord* record = windows.Find(window);
  return record != nullptr && (SDL_GetWindowFlags(record->window) & SDL_WINDOW_FULLSCREEN) != 0;
}

int32_t SetProgramIcon(const void* png, int32_t size) {
  Surface icon{};
  if (png == nullptr || size <= 0 || !DecodePng(png, static_cast<size_t>(size), icon)) return 0;
  if (icon.width > kMaxIconSide || icon.height > kMaxIconSide) {
    std::fprintf(stderr, "platform: program icon of %dx%d refused: at most %d pixels a side\n",
                 icon.width, icon.height, kMaxIconSide);
    return 0;
  }
  program_icon = std::move(icon);
  for (const auto& slot : windows.slots) {
    if (slot) WearProgramIcon(slot->window);
  }
  return 1;
}

void CloseAllWindows() {
  windows.Clear();
  program_icon = Surface{};
  fullscreen_failure_reported = false;
}

void ShowMessageBox(const char* caption, const char* text, uint32_t /*flags*/) {
  if (caption == nullptr) caption = "";
  if (text == nullptr) text = "";
  if (message_box_hook != nullptr) {
    message_box_hook(caption, text);
    return;
  }
  // A driver that shows nothing cannot show a box either; a user who chose
  // it reads the message on stderr.
  bool shown = false;
  if (!VideoIsHeadless()) {
    const WindowRecord* parent = FirstWindow();
    Utf8LocaleForMessageBox utf8_locale;
    shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption, text,
                                     parent != nullptr ? parent->window : nullptr) == 0;
  }
  if (!shown) std::fprintf(stderr, "%s: %s\n", caption, text);
}

void SimulateKeyPress(int32_t key_code) {
  const SDL_Keycode key = KeyOfVirtualKey(key_code);
  const WindowRecord* focus = FirstWindow();
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.windowID = focus != nullptr ? focus->id : 0;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = key;
  event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  if (!PushEvent(event)) return;
  event.type = SDL_KEYUP;
  event.key.state = SDL_RELEASED;
  PushEvent(event);
}

void SimulateCloseRequest() {
  SDL_Event event{};
  const WindowRecord* focus = FirstWindow();
  if (focus == nullptr) {
    event.type = SDL_QUIT;
  } else {
    // What the window manager's delete message becomes in SDL.
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    event.window.windowID = focus->id;
  }
  PushEvent(event);
}

void SetMessageBoxHook(MessageBoxHook hook) { message_box_hook = hook; }
