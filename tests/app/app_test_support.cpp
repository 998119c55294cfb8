/*
 * Test support: a virtual clock that is installed as the platform clock for its lifetime through a
 * table of callbacks that get the clock as context, a fixture that opens a headless 640x480
 * screen, checked back-buffer pixel reads, and a loop that drives an effect through timed steps.
 */
#include "tests/app/app_test_support.h"

#include <cstdlib>

namespace {

int32_t TickOf(void* context) { return static_cast<VirtualClock*>(context)->Tick(); }

int64_t CounterOf(void* context) {
  auto* self = static_cast<VirtualClock*>(context);
  return self->micros++;
}

int64_t FrequencyOf(void*) { return 1'000'000; }

void SleepOn(void* context, int32_t ms) {
  auto* self = static_cast<VirtualClock*>(context);
  // Sleeps of zero or less neither count as slept nor move the time.
  if (ms <= 0) return;
  self->slept_ms += ms;
  self->Advance(ms);
}

}  // namespace

VirtualClock::VirtualClock(int64_t start_micros) : micros(start_micros) {
  clock = PlatformClock{TickOf, CounterOf, FrequencyOf, SleepOn, this};
  SetPlatformClock(&clock);
}

VirtualClock::~VirtualClock() { SetPlatformClock(nullptr); }

int32_t VirtualClock::Tick() const {
  // Milliseconds, cut to 32 bits through unsigned types, so the tick wraps as a 32-bit millisecond
  // counter does.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(micros / 1000)));
}

void UseHeadlessDrivers() {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

void HeadlessScreen::SetUp() {
  UseHeadlessDrivers();
  InitPlatformServices();
  ASSERT_NE(InitSpriteSystem(), 0);
  ASSERT_NE(InitQuadSystem(), 0);
  window_ = OpenMainWindow(kAuto, 0, 0, 640, 480, "DEMO", 0xC80001);
  ASSERT_NE(window_, 0);
  ASSERT_NE(OpenScreenInWindow(NativeWindowOf(window_), 0, 0, 640, 480, 0, 0, 0), 0);
}

void HeadlessScreen::TearDown() { EndPlatformServices(); }

uint32_t PixelAt(int x, int y) {
  const uint32_t* pixels = BackBufferPixels();
  if (!pixels || x < 0 || y < 0 || x >= BackBufferWidth() || y >= BackBufferHeight()) {
    ADD_FAILURE() << "no pixel at " << x << ", " << y;
    // All ones, which no 0x00BBGGRR pixel can be, after recording the failure.
    return 0xFFFFFFFF;
  }
  return pixels[y * BackBufferWidth() + x];
}

void RunSteps(EffectObject* object, VirtualClock& clock, int32_t interval, int steps,
              int32_t running) {
  for (int i = 0; i < steps; ++i) {
    UpdateEffect(object, running);  // arms
    clock.Advance(interval + 1);
    UpdateEffect(object, running);  // steps
  }
}
