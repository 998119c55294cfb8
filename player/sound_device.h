// Sound device: what the player needs of the sound card, as a table of
// operations.
//
// The player hands the device its output ring once; the device plays it
// from the first byte in an endless loop (48000 Hz, 16-bit signed, stereo,
// left first) and tells how many bytes it has played, counting on across the
// ring's loops. The player rewrites the blocks behind the play position
// while the device plays the others; nothing is handed back and forth.
//
// The table lives here, beside the player, so that the player builds and
// links without any sound library: the program picks an implementation (the
// SDL one in platform/sdl_sound.h, a manual one in the tests) and installs
// it with SetSoundDevice (player.h). Open, Start, Reset and Close are called
// from the thread that calls the player's operations, except that at the end
// of a play-once song the streaming thread resets and closes the device
// itself; Position is called from the streaming thread only. Calls never
// overlap: the player orders them Open, Start, Position..., Reset, Close.
#pragma once

#include <cstdint>

struct SoundDevice {
  // Opens the device for 48000 Hz, 16-bit, stereo, silent until Start.
  // False when there is no device or it refuses the format.
  bool (*Open)();
  // Starts playing `bytes` bytes at `ring` (a whole number of frames) from
  // the first byte, looping without end; the ring stays valid until Reset.
  // False when the device refuses, which leaves it open and silent.
  bool (*Start)(const int16_t* ring, uint32_t bytes);
  // Stores in *bytes the bytes played since Start, counting on across the
  // ring's loops. False (and *bytes unchanged) when the device cannot tell.
  bool (*Position)(uint64_t* bytes);
  // Stops playback; once it returns the device no longer reads the ring.
  // Harmless on an open device that was never started.
  void (*Reset)();
  // Closes the device opened by Open.
  void (*Close)();
};
