// SDL sound device: the player's sound device (player/sound_device.h) on
// SDL2 audio.
//
// Open initialises SDL's audio subsystem when nothing has yet (SDL_Quit at
// the program's end releases it) and opens the default output for 48000 Hz,
// 16-bit, stereo; SDL converts where the hardware wants another format.
// SDL's audio thread calls back for 512 frames at a time; the callback
// copies them from the player's ring at a cursor that wraps, and counts the
// bytes it copied: that count is the play position. The ring is read the
// way a sound card reads its buffer: the player rewrote each block long
// before the cursor comes back to it, and never the block at the cursor.
// The audio driver is SDL's choice, or SDL_AUDIODRIVER's (dummy, or disk
// with SDL_DISKAUDIOFILE where there is no sound card). One device per
// process.
#pragma once

#include "player/sound_device.h"

// The operation table, for SetSoundDevice.
const SoundDevice& SdlSoundDevice();

// Why the last Open or Start failed (SDL's own words), "" when it did not.
const char* SdlSoundError();
