// Effect commands and the volume column: the per-cell commands that the
// sequencer applies on a row's first tick and on its later ticks.
//
// ProcessRow calls the volume column's tick-0 variant after the note and
// instrument are applied and the effect's tick-0 handler after the envelope
// steps and the fadeout; ProcessTick calls the later-tick variants after the
// envelope steps. Handlers change the Channel and the run-time fields of Song
// and set update flags for UpdateVoice. Parameters out of the musical range
// are used as they come (volumes and panning are limited by UpdateVoice at
// the end of the tick). Every memory is a named field of Channel, or of Song
// for the one global volume slide memory, and lasts the whole playback.
// E5y is the one command that writes the song model: the finetune of the
// channel's current sample. Everything here runs in the thread that fills
// output blocks, allocates nothing and never fails. A null table entry is a
// command that does nothing on that tick.
#pragma once

#include <cstdint>

#include "player/sequencer.h"
#include "player/song.h"

// Everything a handler may work on.
struct EffectCall {
  const Cell* cell;              // the channel's cell in the current row
  Channel* channel;              // the channel the cell belongs to
  Song* song;                    // tick clock, position, speed, global volume
  Sample* sample;                // the channel's current sample (E5y writes its finetune)
  const Instrument* instrument;  // the channel's current instrument
  int32_t previous_period;       // tick 0: the period before the cell was applied
  int32_t previous_volume;       // tick 0: the volume before the cell was applied
  int32_t previous_panning;      // tick 0: the panning before the cell was applied
  bool* row_jump;                // tick 0: set once an earlier channel of the row ran Bxx
};

using EffectHandler = void (*)(EffectCall& call);

// Tick-0 handlers by effect number; effects 1..33 may have one (0 and 34, 35 never do).
inline constexpr int kRowEffectCount = 34;
extern const EffectHandler kRowEffects[kRowEffectCount];

// Later-tick handlers by effect number, effects 0..29 (U to Z do nothing then).
inline constexpr int kTickEffectCount = 30;
extern const EffectHandler kTickEffects[kTickEffectCount];

// The E commands by x of Exy: the tick-0 and the later-tick handler.
struct ExtendedCommand {
  EffectHandler row;   // tick 0; null = nothing
  EffectHandler tick;  // later ticks; null = nothing
};
extern const ExtendedCommand kExtendedCommands[16];

// Volume column, tick-0 variant (also used by the delayed trigger of EDy).
void VolumeColumnRow(uint8_t byte, Channel& channel);

// Volume column, later-tick variant.
void VolumeColumnTick(uint8_t byte, Channel& channel);

// Value of the vibrato and tremolo waveforms for a control value (0..15;
// c mod 4: 0 sine, 1 ramp, 2 and 3 square) at a position (0..63): the sine
// and the square swing within -127..127, the ramp falls from 0 to -124 over
// the first half and from -383 to -507 over the second.
int WaveformValue(int control, int position);

// Vibrato for this tick: period offset = depth x waveform >> 6 at the
// vibrato position, which then moves on by the speed (mod 64); pitch flag.
void VibratoStep(Channel& channel);

// Tremolo for this tick: volume offset = depth x waveform >> 5 at the
// tremolo position, which then moves on by the speed (mod 64); volume flag.
void TremoloStep(Channel& channel);

// Moves the period by 4 x the tone portamento speed toward the portamento
// target, stopping on it; pitch flag.
void TonePortaStep(Channel& channel);

// Tremor: silences the channel for this tick once the tremor counter is past
// the on time, and counts on through on + off + 2 ticks; volume flag.
void TremorStep(Channel& channel);

// Periods that effects move stay within +-kPeriodLimit, so endless slides
// cannot overflow; every period beyond about +-150000 already plays at the
// 100 Hz floor, so the limit is never heard.
inline constexpr int32_t kPeriodLimit = 1 << 30;
