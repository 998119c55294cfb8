// Manual sound device: a sound device for tests whose play position the
// test moves by hand.
//
// Install it with SetSoundDevice(&ManualSoundDevice()). It keeps the ring
// the player starts it on, counts every call and notes a call out of order
// (a second Close, a Start on a closed device) as misuse. There is one such
// device per process, like the player.
//
// MoveManualDevice sets the play position and then waits until the
// streaming thread has caught up: it has asked for the position twice since
// (the second time only once it has refilled every finished block), so all
// it wrote before is visible to the test and it writes nothing more until
// the position moves again. Between moves the test may read the ring and
// the player's indexes freely.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/sound_device.h"

struct ManualDevice {
  std::atomic<bool> refuse_open;          // set by the test: Open fails
  std::atomic<bool> refuse_start;         // set by the test: Start fails
  std::atomic<bool> open;                 // between Open and Close
  std::atomic<bool> started;              // between Start and Reset
  std::atomic<int> opens;                 // successful Open calls
  std::atomic<int> starts;                // successful Start calls
  std::atomic<int> resets;                // Reset calls
  std::atomic<int> closes;                // Close calls
  std::atomic<int> misuse;                // calls out of order
  std::atomic<const int16_t*> ring;       // the ring of the last Start
  std::atomic<uint32_t> ring_bytes;       // its size in bytes
  std::atomic<uint64_t> position;         // play position in bytes, set by the test; 0 at Start
  std::atomic<uint64_t> queries;          // Position calls so far
};

// The process's manual device and its operation table.
ManualDevice& TheManualDevice();
const SoundDevice& ManualSoundDevice();

// Clears every count and flag, position 0.
void ClearManualDevice();

// Sets the play position without waiting (to race a stop against the thread).
void SetManualDevicePosition(uint64_t bytes);

// Sets the play position and waits for the streaming thread to catch up.
// False when it did not within a few seconds or the device was closed (a
// play-once song that ended stops asking).
bool MoveManualDevice(uint64_t bytes);

// The block the device plays at its current position, as 2 x 1024 samples.
const int16_t* ManualDeviceBlock();
