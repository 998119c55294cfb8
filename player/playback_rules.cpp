/*
 * Defines the two constant rule records, each setting all eleven fields, and looks one up by name,
 * so a song plays wholly by one set.
 */
#include "player/playback_rules.h"

#include <cstring>
#include <initializer_list>

#include "player/ft2.h"
#include "player/voice_update.h"

const PlaybackRules kNativeRules = {
    .name = "native",
    .extra_samples_skipped = false,
    .unknown_instruments_kept = false,
    .advance_tick = NativeAdvanceTick,
    .row_channel = NativeRowChannel,
    .tick_channel = NativeTickChannel,
    .pitch_step = NativePitchStep,
    .final_panning = NativeFinalPanning,
    .pan_targets = LinearPanTargets,
    .tick_long_ramps = false,
    .replaced_notes_stop = false,
};

const PlaybackRules kFt2Rules = {
    .name = "ft2",
    .extra_samples_skipped = true,
    .unknown_instruments_kept = true,
    .advance_tick = Ft2AdvanceTick,
    .row_channel = Ft2RowChannel,
    .tick_channel = Ft2TickChannel,
    .pitch_step = Ft2PitchStep,
    .final_panning = Ft2FinalPanning,
    .pan_targets = Ft2PanTargets,
    .tick_long_ramps = true,
    .replaced_notes_stop = true,
};

// Returns null for a null name or for any name other than the two records' names. The match is
// exact and case-sensitive, so "FT2" finds nothing.
const PlaybackRules* FindPlaybackRules(const char* name) {
  if (name == nullptr) return nullptr;
  for (const PlaybackRules* rules : {&kNativeRules, &kFt2Rules}) {
    if (std::strcmp(rules->name, name) == 0) return rules;
  }
  return nullptr;
}
