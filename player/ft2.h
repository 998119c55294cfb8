// FastTracker 2's replay: the parts of the engine that the ft2 rule set
// swaps in (see playback_rules.h, which lists every difference).
//
// The channel's period and volume are the ones slides work on; vibrato,
// arpeggio and tremolo add this tick's period and volume offsets, which
// start every tick from nothing (on a row's first tick a running vibrato or
// tremolo plays where it stands). A glissando's semitone and a tremor's
// silence are kept in the channel's FT2 state and last past their rows until
// a command or a note sets the pitch or the volume again. Ticks count within
// each pass of a row (a pattern delay plays the row again), and the effects
// see them as FT2 does. Envelopes, fadeout and auto-vibrato are worked out
// after the effects, as FT2 does. Everything here runs in the thread that
// fills output blocks, allocates nothing and never fails.
#pragma once

#include <cstdint>

#include "player/effect_commands.h"
#include "player/mixer.h"
#include "player/sequencer.h"
#include "player/song.h"

// ---- Tick clock and rows (ft2_sequencer.cpp) ------------------------------

// AdvanceTick under FT2's clock: a row plays `speed` ticks, EEy plays it y
// more times (each pass's first tick runs as a later tick), and the song
// position moves as FT2 moves it (see playback_rules.h). Played once, the
// song ends after its last row: TICK_SONG_END comes at the tick after it.
TickEvent Ft2AdvanceTick(Song& song, bool play_once);

// A row's first tick for one channel: FT2's note, instrument, key-off and
// note-delay handling, the volume column and the effect's first tick, then
// envelopes, fadeout and auto-vibrato, then the voice.
void Ft2RowChannel(Song& song, int channel, bool& row_jump);

// A later tick for one channel: the volume column, the effect, then
// envelopes, fadeout and auto-vibrato, then the voice.
void Ft2TickChannel(Song& song, int channel);

// Starts a note as FT2 does (note 0 = the channel's last note, 97 = key-off):
// takes the sample from the channel's instrument, ignores a note that the
// sample's relative note takes out of FT2's range, sets the period (E5y
// beside the note sets the finetune) and the sample offset (9xx beside it),
// and triggers the voice. `effect` and `param` are the cell's, or 0.
void Ft2StartNote(Song& song, Channel& channel, int note, uint8_t effect, uint8_t param);

// An instrument number's restart: vibrato and tremolo positions (unless
// E4y/E7y keep them), retrig and tremor counters, envelopes, fadeout and
// auto-vibrato; the key-off is undone.
void Ft2RestartInstrument(Channel& channel);

// Volume and panning back to the defaults of the sample the channel plays.
void Ft2ResetVolumes(Channel& channel);

// FT2's key-off: released; the envelopes leave a held sustain point on the
// next tick; without a volume envelope the volume drops to 0.
void Ft2KeyOff(Channel& channel);

// ---- Commands (ft2_commands.cpp) ------------------------------------------

extern const EffectHandler kFt2RowEffects[kRowEffectCount];
extern const EffectHandler kFt2TickEffects[kTickEffectCount];

// The volume column on a row's first tick, and on later ticks.
void Ft2VolumeColumnRow(EffectCall& call);
void Ft2VolumeColumnTick(EffectCall& call);

// The tone portamento step (3xx, 5xy, the volume column's Mx); with
// glissando (E3y) the pitch follows in semitones.
void Ft2TonePortaStep(const Song& song, Channel& channel);

// The vibrato (4xy, 6xy, the volume column's Vx) for this tick: the period
// offset at the vibrato position, which moves on only when `advance` (on
// later ticks; a row's first tick plays the vibrato where it stands).
void Ft2VibratoStep(Channel& channel, bool advance);

// ---- Periods, envelopes and the voice (ft2_voice.cpp) ---------------------

// Periods in FT2's tables: 16 steps per semitone (finetune / 8), linear
// periods of 4 units per step (64 per semitone, C-4 = 4608), Amiga periods
// interpolated from FT2's table of 8 finetunes per semitone. `index` is
// (note - 1) x 16 + finetune / 8 + 16 for notes 1..120 of the table.
inline constexpr int kFt2PeriodCount = 10 * 12 * 16 + 16;  // 1936
int32_t Ft2TablePeriod(const Song& song, int index);

// The period of note 1..120 (the cell's note plus the relative note) with
// a finetune of -128..127, or -1 when the note lies outside the table.
int32_t Ft2NotePeriod(const Song& song, int note, int finetune);

// The period of the semitone nearest to `period` (the slid note rounded as
// FT2 rounds it: a tie goes to the lower semitone), moved up by `semitones`;
// FT2 keeps the result at or below a sixteenth of a semitone under C-8.
// Arpeggio and glissando use it.
int32_t Ft2RoundedPeriod(const Song& song, int32_t period, int semitones, int finetune);

// The voice's 32.32 step for period + offset: the frequency, linear 8363 x
// 2^((4608 - p) / 768) or Amiga 8363 x 1712 / p, in 1/16 Hz rounded down,
// over 48000; at least 1/16 Hz, at most 768000 Hz (a negative Amiga
// period plays 100 Hz); 0 when the sum is 0 (the voice keeps its step).
uint64_t Ft2PitchStep(const Song& song, int32_t period, int32_t offset);

// Steps both envelopes, the fadeout and the auto-vibrato of a channel by a
// tick, as FT2 does after the effects.
void Ft2UpdateEnvelopes(Channel& channel, const Instrument& instrument);

// Lxx: moves the volume envelope (and, as FT2 does, the panning envelope
// only when the volume envelope has its sustain on) to tick xx.
void Ft2SetEnvelopePosition(Channel& channel, const Instrument& instrument, int tick);

// The channel's panning moved by its panning envelope, 0..255.
int32_t Ft2FinalPanning(const Channel& channel);

// The voice's targets from its volume and a panning of 0..255 by FT2's
// square-root law: each side gets 3/4 x sqrt(its share of 256) of the
// volume (the right side's share is the panning, the left's 256 - panning,
// so 255 leaves 1/16 on the left).
void Ft2PanTargets(Voice& voice, int32_t panning);
