#include "player/player.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>

#include "player/output_stream.h"
#include "player/played_rows.h"
#include "player/sequencer.h"

namespace {

void ClearLevelRing(PlayerState& state) {
  for (LevelSlot& slot : state.level_ring) {
    slot.level.store(0, std::memory_order_relaxed);
    slot.time_ms.store(0, std::memory_order_relaxed);
    slot.position.store(0, std::memory_order_relaxed);
    slot.tempo.store(0, std::memory_order_relaxed);
    slot.origin.store(0, std::memory_order_relaxed);
    slot.frames.store(0, std::memory_order_relaxed);
  }
}

// The fill's record of where the song stands and how it ends, as at a start.
void ClearSongEnd(PlayerState& state) {
  state.last_row = false;
  state.song_ended = false;
  state.end_frames = 0;
  state.fills = 0;
  state.end_byte = 0;
  state.origin_order = 0;
  state.origin_frames = 0;
}

}  // namespace

void ResetStream(PlayerState& state, uint32_t flags) {
  std::memset(state.accumulator, 0, sizeof state.accumulator);
  std::memset(state.ring, 0, sizeof state.ring);
  ClearLevelRing(state);
  state.write_block = 0;
  state.read_slot.store(0, std::memory_order_relaxed);
  state.paused.store((flags & START_PAUSED) != 0, std::memory_order_relaxed);
  state.play_once = (flags & PLAY_ONCE) != 0;
  ClearSongEnd(state);
  state.jump_request.store(-1, std::memory_order_relaxed);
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
  ClearLevelRing(state);
  state.read_slot.store(0, std::memory_order_relaxed);
  state.write_block = 0;
  ClearSongEnd(state);
  state.jump_request.store(-1, std::memory_order_relaxed);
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
  bool ends_at_repeat;           // SetModuleEndsAtRepeat: PLAY_ONCE also ends at a repeat
  PlayedRows played_rows;        // the played-rows record of such a song
};

ModulePlayerProcess g_player;

void* StreamThreadEntry(void* state) {
  StreamThread(*static_cast<PlayerState*>(state));
  return nullptr;
}

}  // namespace

void SetSoundDevice(const SoundDevice* device) { g_player.installed = device; }

void SetModuleRules(const PlaybackRules& rules) { g_player.state.rules = &rules; }

void SetModuleEndsAtRepeat(bool on) { g_player.ends_at_repeat = on; }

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

  if (state.play_once && g_player.ends_at_repeat) {
    StartPlayedRows(g_player.played_rows, state.song);
    state.played_rows = &g_player.played_rows;
  }
  // A play-once song may end within these blocks: the rest of the ring is
  // silence, and the streaming thread stops the player once the device has
  // played the song's last frame.
  for (int i = 0; i < kRingBlocks; ++i) FillBlock(state);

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

void JumpModule(uint32_t order) {
  PlayerState& state = g_player.state;
  if (!ModulePlaying()) return;
  const int32_t clamped = order < 255 ? static_cast<int32_t>(order) : 255;
  state.jump_request.store(clamped, std::memory_order_relaxed);
}

ModulePositionInfo ModulePosition() {
  const PlayerState& state = g_player.state;
  const uint32_t slot_index = state.read_slot.load(std::memory_order_relaxed) % kRingBlocks;
  const LevelSlot& slot = state.level_ring[slot_index];
  const uint32_t position = slot.position.load(std::memory_order_relaxed);
  const uint32_t tempo = slot.tempo.load(std::memory_order_relaxed);
  const uint32_t frames_per_tick = tempo & 0xFFFF;
  ModulePositionInfo info{};
  info.order = position >> 24;
  info.pattern = position >> 16 & 0xFF;
  info.row = position & 0xFFFF;
  info.speed = tempo >> 16;
  info.bpm = frames_per_tick > 0 ? 120000 / frames_per_tick : 0;
  info.start_order = slot.origin.load(std::memory_order_relaxed);
  info.frames = slot.frames.load(std::memory_order_relaxed);
  return info;
}

const PlayerState& ModulePlayer() { return g_player.state; }
