// The main window and its events, on SDL2.
//
// One top-level window with a title and a close box. Events are polled
// without waiting; key shortcuts turn chosen keys into shortcut events. The
// message box is modal with one OK button and takes UTF-8 text.
//
// F11 and Alt+Enter are the platform's own keys: they switch the window
// between its own size and a borderless fullscreen on its display, where
// the screen shows the frame scaled up with its aspect kept (screen.h) and
// the mouse pointer is hidden. The program sees them only as other activity.
#pragma once

#include <cstdint>

#include "platform/types.h"

inline constexpr int32_t kEventNone = 0;        // nothing was pending
inline constexpr int32_t kEventClose = 16;      // any kind of close request
inline constexpr int32_t kEventShortcut = 13101;  // a shortcut key was pressed

// Window flags (the demo passes 0xC80001: title bar, system menu, centred).
inline constexpr uint32_t WINDOW_CENTRED = 0x00000001;
inline constexpr uint32_t WINDOW_SYSTEM_MENU = 0x00080000;
inline constexpr uint32_t WINDOW_TITLE_BAR = 0x00C00000;

// Opens a window whose client area is width x height, with the title, no
// resizing border and no minimise or maximise box, shown at once. With
// WINDOW_CENTRED it is centred on the screen (x and y ignored; the size is
// clamped to the screen). Returns the window handle, 0 on failure.
Handle OpenMainWindow(Handle number, int32_t x, int32_t y, int32_t width, int32_t height,
                      const char* title, uint32_t flags);

// The window's native handle, for OpenScreenInWindow; 0 for no window.
NativeHandle NativeWindowOf(Handle window);

// While the window is active, pressing the virtual key `key_code` (27
// Escape, 80 the letter P; no modifiers) makes a later PollWindowEvent
// return kEventShortcut with ShortcutEventId() = shortcut. Adding a key
// again replaces its number.
void AddKeyShortcut(Handle window, int32_t key_code, int32_t shortcut);

// Never waits. Returns an event still queued from earlier activity if there
// is one, otherwise handles at most one pending window message: 0 nothing
// pending, kEventClose, kEventShortcut, or another value (1) for other
// activity (focus, mouse, key releases, keys that are no shortcut).
int32_t PollWindowEvent();

// The shortcut number behind the last kEventShortcut.
int32_t ShortcutEventId();

// Destroys the window.
void CloseMainWindow(Handle window);

// Nonzero while the window is fullscreen (F11 or Alt+Enter); 0 otherwise,
// and for no window.
int32_t WindowIsFullscreen(Handle window);

// The program's icon, from PNG data in memory (opaque, at most 256 pixels on
// a side): the windows open and every window opened later wear it. Returns
// nonzero when it decoded; otherwise 0, and the windows keep the system's
// icon. The end-of-program clean-ups forget it with the windows.
int32_t SetProgramIcon(const void* png, int32_t size);

// Modal message box with one OK button; returns when it is dismissed. Where
// no display can show it, the message goes to stderr instead.
void ShowMessageBox(const char* caption, const char* text, uint32_t flags);

// Test seams. Scripted input goes through the same path as real input:
// a key press of a virtual key code (its press and its release, as from a
// keyboard), or a close request from the window manager (the application's
// quit request when no window is open), queued for the next PollWindowEvent
// calls.
void SimulateKeyPress(int32_t key_code);
void SimulateCloseRequest();

// Replaces the message box (null restores the real one), so that tests can
// see what would be shown without a modal window.
using MessageBoxHook = void (*)(const char* caption, const char* text);
void SetMessageBoxHook(MessageBoxHook hook);
