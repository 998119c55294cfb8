#include "player/player.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>

#include "player/output_stream.h"
#include "player/sequencer.h"

void ResetStream(PlayerState& state, uint32_t flags) {
  std::memset(state.accumulator, 0, sizeof state.accumulator);
  std::memset(state.ring, 0, sizeof state.ring);
  for (LevelSlot& slot : state.level_ring) {
    slot.level.store(0, std::memory_order_relaxed);
    slot.time_ms.store(0, std::memory_order_relaxed);
  }
  state.write_block = 0;
  state.read_slot.store(0, std::memory_order_relaxed);
  state.paused.store((flags & START_PAUSED) != 0, std::memory_order_relaxed);
  state.play_once = (flags & PLAY_ONCE) != 0;
  state.song_ended = false;
  state.end_frames = 0;
  if (state.output_divisor.load(std::memory_order_relaxed) == 0) {
    state.output_divisor.store(kOutputDivisorUnity, std::memory_order_relaxed);
  }
}

bool StartPlayback(PlayerState& state, uint32_t flags) {
  Song& song = state.song;
  const int channels = song.channel_count;
  if (channels < 1 || channels > 64) return false;
  auto* voices = static_cast<Voice*>(ArenaAllocArray(state.arena, 2 * channels, sizeof(Voice)));
  auto* records = static_cast<Channel*>(ArenaAllocArray(state.arena, channels, sizeof(Channel)));
  if (voices == nullptr || records == nullptr) return false;
  AttachPlaybackTables(song, voices, records);
  ResetStream(state, flags);
  return true;
}

bool LoadSong(PlayerState& state, const SourceOps& ops, ModuleReader& reader, uint32_t flags,
              LoadStatus* status) {
  ArenaInit(state.arena, ModuleArenaCap(reader.length));
  const PlaybackRules& rules = state.rules != nullptr ? *state.rules : kNativeRules;
  if (!LoadModule(state.song, state.title, state.arena, ops, reader, rules, status)) return false;
  if (!StartPlayback(state, flags)) {
    if (status != nullptr) {
      status->error = LOAD_OUT_OF_MEMORY;
      std::snprintf(status->message, sizeof status->message,
                    "out of memory for the voice and channel tables");
    }
    return false;
  }
  return true;
}

void UnloadSong(PlayerState& state) {
  ArenaRelease(state.arena);
  state.song = {};
  std::memset(state.title, 0, sizeof state.title);
  for (LevelSlot& slot : state.level_ring) {
    slot.level.store(0, std::memory_order_relaxed);
    slot.time_ms.store(0, std::memory_order_relaxed);
  }
  state.read_slot.store(0, std::memory_order_relaxed);
  state.write_block = 0;
  state.song_ended = false;
  state.end_frames = 0;
  state.played_rows = nullptr;
}

void ReleasePlayback(PlayerState& state) {
  state.write_block = 0;
  if (const SoundDevice* device = state.device) {
    state.device = nullptr;
    device->Reset();
    device->Close();
  }
  UnloadSong(state);
  state.playing.store(false, std::memory_order_release);
}

namespace {

// The process's one player. Everything here but `state` belongs to the
// thread that calls the operations.
struct ModulePlayerProcess {
  PlayerState state;
  const SoundDevice* installed;  // device StartModule opens; null = none
  pthread_t thread;              // the streaming thread while has_thread
  bool has_thread;               // a streaming thread was started and not yet joined
  char title[kTitleBytes];       // copy of the playing song's title
};

ModulePlayerProcess g_player;

void* StreamThreadEntry(void* state) {
  StreamThread(*static_cast<PlayerState*>(state));
  return nullptr;
}

}  // namespace

void SetSoundDevice(const SoundDevice* device) { g_player.installed = device; }

void SetModuleRules(const PlaybackRules& rules) { g_player.state.rules = &rules; }

int StartModule(const void* source, uint32_t length_or_module, uint32_t flags) {
  StopModule();
  if (source == nullptr) return 0;
  PlayerState& state = g_player.state;

  ModuleReader reader;
  InitReader(reader, source, length_or_module);
  const SourceOps& ops = ChooseSource(flags);
  state.play_once = (flags & PLAY_ONCE) != 0;
  state.paused.store((flags & START_PAUSED) != 0, std::memory_order_relaxed);
  if (state.output_divisor.load(std::memory_order_relaxed) == 0) {
    state.output_divisor.store(kOutputDivisorUnity, std::memory_order_relaxed);
  }

  // Opened before the load; one that did not open fails the start below.
  const SoundDevice* device = g_player.installed;
  state.device = device != nullptr && device->Open() ? device : nullptr;

  ops.Open(reader);
  const bool loaded = LoadSong(state, ops, reader, flags, nullptr);
  ops.Close(reader);
  if (!loaded) {
    ReleasePlayback(state);
    return 0;
  }

  for (int i = 0; i < kRingBlocks; ++i) FillBlock(state);
  if (state.song_ended) {
    // A play-once song that ended within the first ring: the device would be
    // reset at once, so nothing is heard. The module was sound; the player
    // is simply done.
    ReleasePlayback(state);
    return 1;
  }

  state.stop.store(false, std::memory_order_relaxed);
  if (state.device == nullptr || !state.device->Start(state.ring, sizeof state.ring)) {
    ReleasePlayback(state);
    return 0;
  }
  std::memcpy(g_player.title, state.title, sizeof g_player.title);
  state.playing.store(true, std::memory_order_release);
  if (pthread_create(&g_player.thread, nullptr, StreamThreadEntry, &state) != 0) {
    ReleasePlayback(state);
    return 0;
  }
  g_player.has_thread = true;
  return 1;
}

int StopModule() {
  PlayerState& state = g_player.state;
  if (g_player.has_thread) {
    // The thread may be ending the song by itself right now; it then
    // releases the device and the song before it returns, and the join
    // makes that visible here, so the release below finds nothing left.
    state.stop.store(true, std::memory_order_release);
    pthread_join(g_player.thread, nullptr);
    g_player.has_thread = false;
  }
  ReleasePlayback(state);
  return 0;
}

void PauseModule() { g_player.state.paused.store(true, std::memory_order_relaxed); }

void ResumeModule() { g_player.state.paused.store(false, std::memory_order_relaxed); }

uint32_t ModuleLevels() {
  const PlayerState& state = g_player.state;
  const uint32_t slot = state.read_slot.load(std::memory_order_relaxed) % kRingBlocks;
  return state.level_ring[slot].level.load(std::memory_order_relaxed);
}

uint32_t ModuleTime() {
  const PlayerState& state = g_player.state;
  const uint32_t slot = state.read_slot.load(std::memory_order_relaxed) % kRingBlocks;
  return state.level_ring[slot].time_ms.load(std::memory_order_relaxed);
}

const char* ModuleTitle() {
  // The streaming thread never writes this copy, so a song that ends by
  // itself only has to clear `playing`.
  return g_player.state.playing.load(std::memory_order_acquire) ? g_player.title : "";
}

void SetModuleVolume(uint32_t volume) {
  int32_t divisor = kOutputDivisorUnity;
  if (volume == 0) {
    divisor = 0x7FFFFFD0;  // every 16-bit sample x 16 / divisor truncates to 0
  } else if (volume < 64) {
    divisor = 80 - static_cast<int32_t>(volume);
  }
  g_player.state.output_divisor.store(divisor, std::memory_order_relaxed);
}

bool ModulePlaying() { return g_player.state.playing.load(std::memory_order_acquire); }

const PlayerState& ModulePlayer() { return g_player.state; }
