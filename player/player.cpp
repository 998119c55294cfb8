#include "player/player.h"

#include <cstdio>
#include <cstring>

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
  if (state.output_divisor == 0) state.output_divisor = kOutputDivisorUnity;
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
  if (!LoadModule(state.song, state.title, state.arena, ops, reader, status)) return false;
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
