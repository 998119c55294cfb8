// Tick traces: what a channel plays on each tick of a tiny song, under a
// rule set, for tables of expected values per tick.
//
// TraceTicks loads the song, then for each tick runs AdvanceTick and
// records the channel's state as the voice received it, then mixes the
// tick's frames so that voices move as in a real fill.
#pragma once

#include <cstdint>
#include <vector>

#include "player/playback_rules.h"

struct TickTrace {
  int32_t frequency;  // Hz the voice plays, rounded (0 before any pitch)
  int32_t period;     // the channel's period (what slides work on)
  int32_t volume;     // the volume played, 0..64: the channel's volume and offset, clamped
  int32_t voice_volume;  // the voice's final volume (envelope, fadeout, global volume applied)
  int32_t panning;    // the voice's panning, 0..255
  int32_t position;   // the voice's sample position when the tick's frames start
  bool sounding;      // the channel's voice has a sample
};

// Traces `ticks` ticks of channel `channel` of the song in `bytes`; an empty
// trace (and a test failure) when the song is refused.
std::vector<TickTrace> TraceTicks(const std::vector<uint8_t>& bytes, const PlaybackRules& rules,
                                  int ticks, int channel = 0);

// One field of every tick of a trace, for comparing with a table.
template <typename Field>
std::vector<int32_t> Column(const std::vector<TickTrace>& trace, Field field) {
  std::vector<int32_t> out;
  for (const TickTrace& t : trace) out.push_back(static_cast<int32_t>(t.*field));
  return out;
}
