// Internal: the display services (SDL's video subsystem) shared by the
// window and the screen.
#pragma once

#include <cstdint>

// Starts SDL video once; true when it runs. On Linux it refuses to start
// when no display exists at all (neither DISPLAY nor WAYLAND_DISPLAY set)
// and no SDL_VIDEODRIVER was named, so that nothing ever runs invisibly on
// a driver the user did not ask for.
bool AcquireVideo();

// Starts SDL's event queue once (it needs no display); true when it runs.
bool AcquireEvents();

// True while SDL video runs.
bool VideoRunning();

// True when the video driver shows nothing (offscreen, dummy): the one
// running, or before video starts the one SDL_VIDEODRIVER names.
bool VideoIsHeadless();

// The window with this SDL window id is about to be destroyed: the screen
// lets go of the renderer it made for it.
void DetachScreenFromWindow(uint32_t window_id);

struct SDL_Window;

// Asks the window manager to offer moving and closing only (no minimise or
// maximise), with title bar, border and window menu. Only X11 lets a
// client ask; elsewhere, and for borderless windows, nothing happens. SDL
// makes a window anew when a renderer needs another kind, so whoever makes
// a renderer asks again.
void LimitWindowFunctions(SDL_Window* window);
