#include "player/player.h"

#include <cstring>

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
