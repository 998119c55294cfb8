// Helpers for the demo's tests: a virtual clock, a headless 640x480 screen
// and reading the back buffer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "app/effect_object.h"
#include "platform/platform.h"

// A clock whose time moves only when something sleeps on it or the test
// advances it. Every read of the high-resolution counter also moves it by one
// microsecond, so a wait that spins on the counter always ends.
struct VirtualClock {
  int64_t micros = 0;          // current time
  int64_t slept_ms = 0;        // sum of every SleepMillis on this clock
  PlatformClock clock{};

  explicit VirtualClock(int64_t start_micros = 1'000'000);
  ~VirtualClock();
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;

  void Advance(int32_t ms) { micros += int64_t{ms} * 1000; }
  int32_t Tick() const;
};

// Initialises the platform headless (SDL's offscreen video driver, dummy
// audio) and opens the demo's window and 640x480 screen. Everything is
// closed again with the platform's end-of-program clean-ups.
class HeadlessScreen : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  Handle window_ = 0;
};

// Sets the environment for headless runs (offscreen video, dummy audio).
void UseHeadlessDrivers();

// The back-buffer pixel at (x, y), 0x00BBGGRR; the screen must be open.
uint32_t PixelAt(int x, int y);

inline int RedOfPixel(uint32_t p) { return static_cast<int>(p & 0xFF); }
inline int GreenOfPixel(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
inline int BlueOfPixel(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }

// Calls Update until the object has taken `steps` timed steps: one call
// arms, the clock moves past the due tick, the next call steps.
void RunSteps(EffectObject* object, VirtualClock& clock, int32_t interval, int steps,
              int32_t running = 1);
