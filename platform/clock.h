// Clocks: the millisecond tick, the high-resolution counter and sleeping.
//
// By default these are the system's monotonic clocks. A test may install its
// own clock (a virtual one whose sleeps only advance its time), which every
// platform operation that reads time then uses: TickMillis, SleepMillis,
// PresentFrame's pacing and RandomUpTo's seed.
#pragma once

#include <cstdint>

// Milliseconds since an arbitrary start, wrapping in signed 32-bit; only
// differences between two readings mean anything.
int32_t TickMillis();

// Suspends the calling thread for `ms` milliseconds (nothing for ms <= 0).
void SleepMillis(int32_t ms);

// High-resolution counter and its ticks per second.
int64_t HighResCounter();
int64_t HighResFrequency();

// A replacement clock. Every function gets `context` back.
struct PlatformClock {
  int32_t (*tick_millis)(void* context);
  int64_t (*counter)(void* context);
  int64_t (*frequency)(void* context);
  void (*sleep_millis)(void* context, int32_t ms);
  void* context;
};

// Installs `clock` (it must outlive its use); null restores the system's.
void SetPlatformClock(const PlatformClock* clock);
