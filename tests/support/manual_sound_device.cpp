/*
 * Implements the manual device as free functions over one process-wide ManualDevice, reached by
 * the player through the kManualDevice table. The player's calls update the flags and counters and
 * add to misuse when out of order. The test sets position and waits on the queries counter in
 * MoveManualDevice, and ManualDeviceBlock maps the position onto the ring recorded at Start.
 */
#include "tests/support/manual_sound_device.h"

#include <chrono>
#include <thread>

#include "player/player.h"

namespace {

ManualDevice g_device;

bool Open() {
  ManualDevice& d = g_device;
  // A second Open while open counts as misuse but still succeeds; a refused Open leaves every
  // count unchanged.
  if (d.open.load()) d.misuse.fetch_add(1);
  if (d.refuse_open.load()) return false;
  d.open.store(true);
  d.opens.fetch_add(1);
  return true;
}

bool Start(const int16_t* ring, uint32_t bytes) {
  ManualDevice& d = g_device;
  if (!d.open.load() || d.started.load()) d.misuse.fetch_add(1);
  if (d.refuse_start.load()) return false;
  d.ring.store(ring);
  d.ring_bytes.store(bytes);
  d.position.store(0);  // bytes played since this start
  d.started.store(true);
  d.starts.fetch_add(1);
  return true;
}

// Counts first, then reads: a query counted after the test set a position
// sees that position (both sequentially consistent).
bool Position(uint64_t* bytes) {
  ManualDevice& d = g_device;
  if (!d.started.load()) d.misuse.fetch_add(1);
  d.queries.fetch_add(1);
  *bytes = d.position.load();
  return true;
}

void Reset() {
  ManualDevice& d = g_device;
  if (!d.open.load()) d.misuse.fetch_add(1);
  d.started.store(false);
  d.resets.fetch_add(1);
}

void Close() {
  ManualDevice& d = g_device;
  // Close needs a Reset first: closing a started device counts as misuse.
  if (!d.open.load() || d.started.load()) d.misuse.fetch_add(1);
  d.open.store(false);
  d.closes.fetch_add(1);
}

// Positional initialization, so the order must match the members of SoundDevice.
const SoundDevice kManualDevice = {Open, Start, Position, Reset, Close};

}  // namespace

ManualDevice& TheManualDevice() { return g_device; }

const SoundDevice& ManualSoundDevice() { return kManualDevice; }

void ClearManualDevice() {
  ManualDevice& d = g_device;
  d.refuse_open = false;
  d.refuse_start = false;
  d.open = false;
  d.started = false;
  d.opens = 0;
  d.starts = 0;
  d.resets = 0;
  d.closes = 0;
  d.misuse = 0;
  d.ring = nullptr;
  d.ring_bytes = 0;
  d.position = 0;
  d.queries = 0;
}

void SetManualDevicePosition(uint64_t bytes) { g_device.position.store(bytes); }

bool MoveManualDevice(uint64_t bytes) {
  ManualDevice& d = g_device;
  d.position.store(bytes);
  const uint64_t before = d.queries.load();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls every 500 microseconds for two queries after the store, and gives up after 10 seconds or
  // as soon as the device is closed.
  while (d.queries.load() < before + 2) {
    if (!d.open.load() || std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return true;
}

const int16_t* ManualDeviceBlock() {
  const ManualDevice& d = g_device;
  const int16_t* ring = d.ring.load();
  if (ring == nullptr || d.ring_bytes.load() == 0) return nullptr;
  // Position counts bytes across loops of the ring, so it is reduced modulo the ring's block
  // count: with an 8-block ring, a position of 9.5 blocks maps to block 1.
  const uint64_t block = d.position.load() / kBlockBytes % (d.ring_bytes.load() / kBlockBytes);
  return ring + 2 * kBlockFrames * block;
}
