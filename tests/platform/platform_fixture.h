// A headless platform for the tests: SDL's offscreen video driver (nothing
// is shown, no display is needed), the dummy audio driver, one 640x480
// window with its screen, torn down completely after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/platform.h"
#include "platform/surface.h"

inline void UseHeadlessDrivers() {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

struct HeadlessPlatform : ::testing::Test {
  Handle window = 0;

  void SetUp() override {
    UseHeadlessDrivers();
    ASSERT_NE(InitPlatformServices(), 0);
    ASSERT_NE(InitSpriteSystem(), 0);
    ASSERT_NE(InitQuadSystem(), 0);
    window = OpenMainWindow(kAuto, 0, 0, 640, 480, "DEMO", 0xC80001);
    ASSERT_NE(window, 0);
    ASSERT_NE(OpenScreenInWindow(NativeWindowOf(window), 0, 0, 640, 480, 0, 0, 0), 0);
  }

  void TearDown() override {
    SetPlatformClock(nullptr);
    SetPlatformFaults(0);
    SetMessageBoxHook(nullptr);
    EndPlatformServices();
  }

  // The back buffer's pixel at (x, y).
  static uint32_t Pixel(int32_t x, int32_t y) {
    return BackBufferPixels()[static_cast<size_t>(y) * BackBufferWidth() + x];
  }
};
