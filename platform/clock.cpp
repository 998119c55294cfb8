#include "platform/clock.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace {

// The installed replacement, or null for the system's clocks. Written by
// whoever installs a clock (a test, on the main thread); read by every
// thread that asks for the time or sleeps, hence atomic.
std::atomic<const PlatformClock*> installed_clock{nullptr};

int64_t MonotonicNanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

int32_t TickMillis() {
  if (const PlatformClock* clock = installed_clock.load(std::memory_order_acquire)) {
    return clock->tick_millis(clock->context);
  }
  // Milliseconds since boot, wrapped into 32 bits like the tick counters
  // of other systems: the start differs from run to run.
  const uint64_t millis = static_cast<uint64_t>(MonotonicNanos() / 1000000);
  return static_cast<int32_t>(static_cast<uint32_t>(millis));
}

void SleepMillis(int32_t ms) {
  if (ms <= 0) return;
  if (const PlatformClock* clock = installed_clock.load(std::memory_order_acquire)) {
    clock->sleep_millis(clock->context, ms);
    return;
  }
  timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000};
  // A signal cuts the sleep short; sleep on for what is left.
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
  }
}

int64_t HighResCounter() {
  if (const PlatformClock* clock = installed_clock.load(std::memory_order_acquire)) {
    return clock->counter(clock->context);
  }
  return MonotonicNanos();
}

int64_t HighResFrequency() {
  if (const PlatformClock* clock = installed_clock.load(std::memory_order_acquire)) {
    return clock->frequency(clock->context);
  }
  return 1000000000;
}

void SetPlatformClock(const PlatformClock* clock) {
  installed_clock.store(clock, std::memory_order_release);
}
