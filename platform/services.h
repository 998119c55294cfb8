// Start and end of the platform as a whole, and the seams tests use to
// provoke what a real machine rarely does.
#pragma once

#include <cstdint>

// Initialises the platform services once (fonts, images, PNG decoder,
// windows). Returns nonzero; calling it again does nothing.
int32_t InitPlatformServices();

// The end-of-program clean-ups, in this order: every window still open is
// closed, every quad still existing is released, the screen is closed (with
// every sprite still existing) and the display services are released, every
// image and font still existing is released; last SDL is shut down, its
// audio included. Safe to call at any time, also when nothing was ever
// opened; the platform can be initialised again afterwards. (The player's
// StopModule is the caller's, before this.)
void EndPlatformServices();

// Test seam: makes the named start-up steps fail as on a machine without
// them. Bits may be combined; 0 (the default) fails nothing.
enum PlatformFault : uint32_t {
  FAULT_SPRITE_SYSTEM = 1,  // InitSpriteSystem returns 0
  FAULT_QUAD_SYSTEM = 2,    // InitQuadSystem returns 0
  FAULT_WINDOW = 4,         // OpenMainWindow returns 0
  FAULT_SCREEN = 8,         // OpenScreenInWindow returns 0
};
void SetPlatformFaults(uint32_t faults);
