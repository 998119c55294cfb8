// Effect commands and the volume column: the per-cell commands that the
// sequencer applies on a row's first tick and on its later ticks.
//
// ProcessRow calls the volume column's tick-0 variant after the note and
// instrument are applied and the effect's tick-0 handler after the envelope
// steps and the fadeout; ProcessTick calls the later-tick variants after the
// envelope steps. Handlers change the Channel and the run-time fields of Song
// and set update flags for UpdateVoice. They run in the thread that fills
// output blocks, allocate nothing and never fail. A null table entry is a
// command that does nothing on that tick.
#pragma once

#include <cstdint>

#include "player/sequencer.h"
#include "player/song.h"

// Everything a handler may work on.
struct EffectCall {
  const Cell* cell;               // the channel's cell in the current row
  Channel* channel;               // the channel the cell belongs to
  Song* song;                     // tick clock, position, speed, global volume
  Sample* sample;                 // the channel's current sample (E5y writes its finetune)
  const Instrument* instrument;   // the channel's current instrument
  int32_t previous_period;        // tick 0: the period before the cell was applied
  int32_t previous_volume;        // tick 0: the volume before the cell was applied
  int32_t previous_panning;       // tick 0: the panning before the cell was applied
  bool* row_jump;                 // tick 0: set once an earlier channel of the row ran Bxx
};

using EffectHandler = void (*)(EffectCall& call);

// Tick-0 handlers by effect number; effects 1..33 have one (0 and 34, 35 never do).
inline constexpr int kRowEffectCount = 34;
extern const EffectHandler kRowEffects[kRowEffectCount];

// Later-tick handlers by effect number, effects 0..29 (U to Z do nothing then).
inline constexpr int kTickEffectCount = 30;
extern const EffectHandler kTickEffects[kTickEffectCount];

// Volume column, tick-0 variant (also used by the delayed trigger of EDy).
void VolumeColumnRow(uint8_t byte, Channel& channel);

// Volume column, later-tick variant.
void VolumeColumnTick(uint8_t byte, Channel& channel);
