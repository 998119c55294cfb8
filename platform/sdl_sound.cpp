#include "platform/sdl_sound.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kRate = 48000;
constexpr int kCallbackFrames = 512;  // 10.7 ms per callback: a fine play position

struct SdlSound {
  SDL_AudioDeviceID id;        // open device, 0 = closed
  const uint8_t* ring;         // callback: the ring being played, null = silence
  uint32_t ring_bytes;         // callback: its size
  uint32_t cursor;             // callback: next byte of the ring to copy
  std::atomic<uint64_t> played;  // written by the callback: bytes copied since Start
  char error[256];             // why the last Open or Start failed
};

SdlSound g_sound;

void NoteError(const char* what) {
  std::snprintf(g_sound.error, sizeof g_sound.error, "%s: %s", what, SDL_GetError());
}

// SDL's audio thread, with the device locked: copies the next bytes of the
// ring, wrapping at its end.
void SDLCALL Callback(void*, Uint8* stream, int length) {
  SdlSound& s = g_sound;
  if (s.ring == nullptr || s.ring_bytes == 0) {
    std::memset(stream, 0, static_cast<size_t>(length));
    return;
  }
  uint32_t left = static_cast<uint32_t>(length);
  while (left > 0) {
    const uint32_t n = std::min(left, s.ring_bytes - s.cursor);
    std::memcpy(stream, s.ring + s.cursor, n);
    stream += n;
    left -= n;
    s.cursor = (s.cursor + n) % s.ring_bytes;
  }
  s.played.store(s.played.load(std::memory_order_relaxed) + static_cast<uint32_t>(length),
                 std::memory_order_release);
}

bool Open() {
  g_sound.error[0] = '\0';
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    NoteError("SDL audio");
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kCallbackFrames;
  want.callback = Callback;
  SDL_AudioSpec have{};
  g_sound.id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (g_sound.id == 0) {
    NoteError("SDL audio device");
    return false;
  }
  return true;
}

bool Start(const int16_t* ring, uint32_t bytes) {
  if (g_sound.id == 0 || ring == nullptr || bytes == 0 || bytes % 4 != 0) {
    std::snprintf(g_sound.error, sizeof g_sound.error, "SDL audio device: not open");
    return false;
  }
  SDL_LockAudioDevice(g_sound.id);
  g_sound.ring = reinterpret_cast<const uint8_t*>(ring);
  g_sound.ring_bytes = bytes;
  g_sound.cursor = 0;
  g_sound.played.store(0, std::memory_order_relaxed);
  SDL_UnlockAudioDevice(g_sound.id);
  SDL_PauseAudioDevice(g_sound.id, 0);
  return true;
}

bool Position(uint64_t* bytes) {
  *bytes = g_sound.played.load(std::memory_order_acquire);
  return true;
}

void Reset() {
  if (g_sound.id == 0) return;
  SDL_PauseAudioDevice(g_sound.id, 1);
  // Once the lock is ours the callback has returned, and it plays silence
  // from now on: the ring may go.
  SDL_LockAudioDevice(g_sound.id);
  g_sound.ring = nullptr;
  g_sound.ring_bytes = 0;
  SDL_UnlockAudioDevice(g_sound.id);
}

void Close() {
  if (g_sound.id == 0) return;
  SDL_CloseAudioDevice(g_sound.id);
  g_sound.id = 0;
}

const SoundDevice kSdlSound = {Open, Start, Position, Reset, Close};

}  // namespace

const SoundDevice& SdlSoundDevice() { return kSdlSound; }

const char* SdlSoundError() { return g_sound.error; }
