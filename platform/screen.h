// The drawing screen: a 640x480 software back buffer shown in the window.
//
// Sprite blits, quads and 2D drawing all write to CPU memory; PresentFrame
// uploads the frame and presents it at most 61 times per second, in step
// with the display where it offers vsync. Main thread only.
#pragma once

#include <cstdint>

#include "platform/types.h"

// Prepare the display services and the sprite table (nonzero = available),
// then the quad table. InitSpriteSystem is 0 when there is no display at all.
int32_t InitSpriteSystem();
int32_t InitQuadSystem();

// Closes any earlier screen, then makes a width x height back buffer bound to
// the window's client area (stretch 0: copied 1:1 with its top-left at client
// position (x, y)), installs the default frame rate 60 and makes the back
// buffer the blit target. Returns nonzero when open.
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
// back buffer in the window.
void PresentFrame();

// Test seams: the back buffer as 0x00BBGGRR pixels, row after row (null when
// no screen is open), its size, and a copy of it written as an RGB PNG.
const uint32_t* BackBufferPixels();
int32_t BackBufferWidth();
int32_t BackBufferHeight();
bool WriteBackBufferPng(const char* path);
