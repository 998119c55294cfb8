// The drawing screen: a 640x480 software back buffer shown in the window.
//
// Sprite blits, quads and 2D drawing all write to CPU memory; PresentFrame
// uploads the frame and presents it at most 61 times per second, in step
// with the display where the renderer grants vsync (where it does not, the
// clock alone paces it, and stderr says so once). While the window is
// fullscreen the frame is scaled up to fill the display with its aspect
// kept, black around it. Main thread only.
#pragma once

#include <cstdint>

#include "platform/types.h"

// Prepare the display services and the sprite table (nonzero = available),
// then the quad table. InitSpriteSystem is 0 when there is no display at all.
int32_t InitSpriteSystem();
int32_t InitQuadSystem();

// Closes any earlier screen, then makes a width x height back buffer bound to
// the window's client area (stretch 0: copied 1:1 with its top-left at client
// position (x, y); a fullscreen window shows it as FitFrame places it),
// installs the default frame rate 60 and makes the back buffer the blit
// target. The window shows black at once, not what the screen held before.
// Returns nonzero when open.
int32_t OpenScreenInWindow(NativeHandle window, int32_t x, int32_t y, int32_t width,
                           int32_t height, int32_t stretch, int32_t right_margin,
                           int32_t bottom_margin);

// Releases the back buffer, the quad renderer and every sprite that still
// exists, and removes the default frame rate.
void CloseScreenArea();

// Fills the whole current blit target with the colour.
void ClearBackBuffer(Color colour);

// Makes the back buffer the blit target, waits until more than a frame
// period (counter frequency / 61) has passed since the previous present
// (sleeping, then spinning for at most about a millisecond), then shows the
// back buffer in the window, waiting for the display's vertical blank where
// the renderer granted vsync.
void PresentFrame();

// Nonzero when the open screen's presents wait for the display's vertical
// blank; 0 when the clock alone paces them, or no screen is open.
int32_t PresentWaitsForVsync();

// Where a frame_width x frame_height frame goes on an output of
// output_width x output_height that it is to fill: the largest whole
// multiple of the frame that fits, shown sharp (nearest texel), where that
// is at least twice its size; otherwise the largest rectangle of the
// frame's aspect that fits, filtered. Centred; the rest of the output is
// black. An empty output or frame gives an empty place.
struct FramePlace {
  int32_t x;       // output pixels from the left
  int32_t y;       // output pixels from the top
  int32_t width;   // output pixels, 0 for none
  int32_t height;  // output pixels, 0 for none
  bool filtered;   // true: bilinear filtering; false: nearest texel
};
FramePlace FitFrame(int32_t output_width, int32_t output_height, int32_t frame_width,
                    int32_t frame_height);

// Test seams: the back buffer as 0x00BBGGRR pixels, row after row (null when
// no screen is open), its size, and a copy of it written as an RGB PNG.
const uint32_t* BackBufferPixels();
int32_t BackBufferWidth();
int32_t BackBufferHeight();
bool WriteBackBufferPng(const char* path);
