// Plays XM bytes through the player's block fill, for tests: loads them into
// a PlayerState of the test's own and renders frames offline.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/player.h"

struct PlayerRelease {
  void operator()(PlayerState* state) const;
};
using TestPlayer = std::unique_ptr<PlayerState, PlayerRelease>;

// Loads the bytes with the start flags (PLAY_ONCE, START_PAUSED) for
// playing by the given rules; adds a test failure and returns null when the
// load is refused.
TestPlayer PlayBytes(const std::vector<uint8_t>& bytes, uint32_t flags = 0,
                     const PlaybackRules& rules = kNativeRules);

// Renders whole blocks through FillBlock and returns their first `frames`
// frames (interleaved stereo), fewer when the song ends first.
std::vector<int16_t> RenderFrames(PlayerState& state, int frames);

// Plays `ticks` whole ticks: AdvanceTick, then the mixer over the tick's
// frames (into a scratch accumulator), so the voices move as in a fill.
void PlayTicks(PlayerState& state, int ticks);
