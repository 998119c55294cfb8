// Playback rules: the two rule sets the engine plays by.
//
// `native` is the engine's own rule set, the one the demo's music was written
// for; it stays as it is, output sample for output sample. `ft2` follows
// FastTracker 2.08/2.09, the tracker most XM files were made in and for, and
// is what the tools and the library play unless asked otherwise. A rule set is
// one record, filled whole (never mixed per song): each field names one part
// of playback in which the two differ and is read in exactly one place; the
// comment on each field says what FT2 does there. Where a whole command or
// step differs, the record holds a second function or handler rather than a
// flag inside a shared one; FT2's own handlers live in ft2_*.cpp (ft2.h),
// each headed by what it does. Nothing here is read inside the mixer's
// per-frame loops. The records are constant and shared by every song and
// thread.
#pragma once

#include <cstdint>

#include "player/sequencer.h"

struct Voice;

struct PlaybackRules {
  const char* name;  // "native" or "ft2"

  // ---- Loading ----------------------------------------------------------
  // An instrument with more than 16 samples. FT2: it loads; the first 16 are
  // used and the headers and data of the rest are skipped, so what follows
  // still lines up. native: the file is refused.
  bool extra_samples_skipped;

  // A cell's instrument number above the song's instrument count. FT2: it
  // stays; a note with it plays nothing (FT2 has no such instrument). native:
  // it reads as no instrument number at all.
  bool unknown_instruments_kept;

  // ---- Tick clock and song position (AdvanceTick) ------------------------
  // FT2 (Ft2AdvanceTick; Bxx, Dxy, E6y and EEy in kFt2RowEffects):
  // - EEy plays the row y more times; the first tick of each further pass
  //   runs as a later tick (no notes are read) and the effects count ticks
  //   afresh in every pass (EDy starts its note again, the arpeggio
  //   restarts, ECy and Kxx count from the pass's start); the rightmost EEy
  //   of a row counts; Fxx beside it sets the passes' speed;
  // - E6y: each channel counts its own loop and E60 only marks the row;
  //   Bxx (row 0), Dxy and a looping E6y write one break row in channel
  //   order; a loop's row stays the break row, so once the loop is done and
  //   the pattern ends, the next pattern starts at that row;
  // - jumps, breaks and loops are settled at the end of the row's first
  //   pass: a jump beside a pattern delay moves on after one pass and the
  //   remaining passes play where it leads, without reading notes;
  // - Bxx at or beyond the song's end, like the end itself, leads to the
  //   restart position; Dxy to a row beyond 63 leads to row 0;
  // - F00 is ignored and a header speed of 0 plays at 6;
  // - played once, the song ends after its last row (with its passes).
  // native: EEy adds y x speed ticks to the row; the order list's end, Bxx
  // and Dxy lead to row 0 of the next pattern or order 0; F00 gives a row a
  // tick; played once, the last row is not played.
  TickEvent (*advance_tick)(Song& song, bool play_once);

  // ---- A channel's work on a row's first tick (ProcessRow) ---------------
  // FT2 (Ft2RowChannel, Ft2StartNote, Ft2RestartInstrument, Ft2ResetVolumes,
  // Ft2KeyOff, the volume column's Ft2VolumeColumnRow and kFt2RowEffects):
  // - vibrato and tremolo play where they stand (without moving on); their
  //   offsets, like the arpeggio's, last one tick; a glissando's semitone
  //   and a tremor's silence last past their rows;
  // - a note byte above 97 is no note;
  // - the volume column's Mx makes a tone-portamento row like 3xx and 5xy
  //   (not beside E90, which starts the note): a note there only aims the
  //   slide, once, with the playing sample's relative note and finetune
  //   (E5y beside it sets the finetune for later targets); an instrument
  //   number there resets the volume and envelopes of the playing
  //   instrument without changing the target, the sample or the instrument
  //   later notes play; 9xx there is ignored, offset and memory;
  // - a note takes its sample from the keymap (the number's low 4 bits) and
  //   its period from FT2's tables (finetune in steps of 8, Amiga periods
  //   from FT2's table of 8 finetunes per semitone); a note whose relative
  //   note takes it outside 1..119 is ignored (its instrument kept for later
  //   notes, the volume not reset); E5y beside a note sets that note's
  //   finetune, (y - 8) x 16 (E58 = 0), leaving the sample alone; 9xx beside
  //   a note starts it at the offset (no note: nothing, not even the
  //   memory); a note before any instrument number plays nothing;
  // - an instrument number (with a note, or alone) restores the volume and
  //   panning of the sample that plays (a lone number: the old sample's) and
  //   restarts the playing instrument's envelopes, fadeout (its speed taken
  //   now, kept by later notes of other instruments), auto-vibrato, the
  //   vibrato and tremolo positions (unless E4y/E7y bit 2 keeps them), the
  //   retrig and tremor counters, and undoes the key-off; beside a key-off
  //   it resets the volume only, and the note fades from there;
  // - key-off (note 97; K00 in place of the note beside it, except in a
  //   tone-portamento row): without a volume envelope the volume drops to 0
  //   (a later volume command sounds again, fading); with one, a held
  //   volume point moves on; a held panning point moves on only when the
  //   instrument has no panning envelope, so a held one stays held;
  // - EDy (y > 0) leaves the whole cell for tick y (of every pass): there
  //   the note (or, without one, the last note) starts and the instrument
  //   restarts, so a delayed key-off neither releases nor fades; the volume
  //   column's volume and panning act then, its slides on every later tick,
  //   its other commands not at all; ED0 does nothing;
  // - the volume column does on this tick only what sets a value (volume
  //   0x10..0x50, fine slides, panning 16 x y, vibrato speed and depth,
  //   portamento speed);
  // - Cxx above 64 gives 64; EAy and EBy keep a memory each; EC0 cuts now;
  //   E90 restarts the note now, without memory; E8y does nothing; Rxy
  //   counts this tick unless the volume column holds something; Gxx
  //   reaches the channels as below;
  // - envelopes, fadeout and auto-vibrato step after the effects (see
  //   tick_channel).
  // native: the cell's note and instrument are stored first (none in a
  // 3xx/5xy row), the envelopes step before the effect, the volume
  // column's slides act on this tick too, and the other rules of this part
  // of the engine's own design apply.
  void (*row_channel)(Song& song, int channel, bool& row_jump);

  // ---- A channel's work on a later tick (ProcessTick) --------------------
  // FT2 (Ft2TickChannel, Ft2VolumeColumnTick, kFt2TickEffects,
  // Ft2UpdateEnvelopes):
  // - first the volume column's slides (no memory; a left pan slide of 0
  //   goes hard left), vibrato and tone portamento, then the effect, then
  //   envelopes, fadeout and auto-vibrato; with Mx beside 3xx or 5xy the
  //   slide steps twice per tick at Mx's speed (beside M0 a 3xx does not
  //   step), and Vx beside 4xy moves the vibrato twice;
  // - vibrato swings the period by depth x 255 / 32 at most, raising it
  //   first (the pitch falls first), in both frequency modes; its ramp runs
  //   opposite to the tremolo's, whose second half turns over with the
  //   vibrato's position; waveforms 2 and 3 are square; tremolo clamps the
  //   played volume to 0..64;
  // - the arpeggio steps by FT2's down-counting tick (speed - tick: 0 the
  //   note, 1 the first digit, 2 and above the second, and past 15 what
  //   FT2's table runs on into), on the slid note rounded to its semitone,
  //   and stops a sixteenth of a semitone under C-8;
  // - tone portamento moves 4 x xx (3xx) or 64 x y (Mx) period units a tick
  //   from one memory, in the direction set with its target (once there, a
  //   period another slide carried past jumps back); glissando (E3y) plays
  //   the nearest semitone, held until a note, a slide, vibrato, arpeggio or
  //   E30; 1xx, 2xx, E1y, E2y, X1y and X2y keep one memory each and keep the
  //   period within 1..31999;
  // - Axy, 5xy and 6xy share one memory; Pxy has its own (P00 before any Pxy
  //   does nothing); Hxy has one per channel;
  // - Gxx (at most 64) and Hxy reach the channels processed after the
  //   command at once; the earlier ones keep the volume they worked out
  //   until their own volume changes;
  // - Rxy counts ticks across rows, restarting at an instrument number (a
  //   note alone keeps the count), each digit with its memory, x = 6 being
  //   (v >> 1) + (v >> 3) + (v >> 4); E9y retriggers on the ticks of its pass
  //   divisible by y; Txy counts on later ticks only, down through x + 1
  //   sounding and y + 1 silent ticks, and its silence lasts past its rows
  //   until a command sets the volume;
  // - ECy and EDy act on tick y of the pass, Kxx on tick xx & 31 (never when
  //   that is the speed or more);
  // - envelopes: the tick counter moves before its point is read;
  //   amplitudes above 64 play as 64; a sustain point at a loop's end loops
  //   until the key-off and then lets the envelope run on; Lxx sets the
  //   volume envelope's tick (past the last point it holds that point) and
  //   the panning envelope's only when the volume envelope has its sustain
  //   on; the fadeout starts on the key-off's tick;
  // - auto-vibrato: the position moves before it is read; sine and square
  //   raise the pitch first, type 2 lowers it, types above 3 are sine; the
  //   offset rounds toward zero; the sweep adds depth / sweep a tick while
  //   the key is held and stops where it stands at a key-off.
  void (*tick_channel)(Song& song, int channel);

  // ---- The voice (WriteVoice) --------------------------------------------
  // The voice's step for period + offset. FT2 (Ft2PitchStep): the offset is
  // a period difference in both frequency modes (a vibrato raises the period
  // first, so the pitch falls first); Amiga mode plays 8363 x 1712 / p; the
  // frequency keeps 1/16 Hz, with no 100 Hz floor (a period below it plays
  // its own frequency) and 768000 Hz at most. native: the offset raises the
  // pitch in linear mode, Amiga mode plays 14317056 / p, whole Hz, and
  // anything outside 100..768000 Hz plays at 100 Hz.
  uint64_t (*pitch_step)(const Song& song, int32_t period, int32_t offset);

  // The panning with the panning envelope, 0..255. FT2: pan + (envelope -
  // 32) x (128 - |pan - 128|) / 32, truncated toward zero, clamped. native:
  // the envelope's swing in whole steps of (128 - |pan - 128|) >> 5.
  int32_t (*final_panning)(const Channel& channel);

  // The voice's left and right targets from its volume and panning. FT2: a
  // square-root law, each side 3/4 x sqrt of its share of 256 (right share
  // = panning, left = 256 - panning, so 255 leaves 1/16 on the left): a full
  // volume plays 3/8 of full scale hard to one side, the level the
  // reference players give FT2's modules. native: linear in the panning.
  void (*pan_targets)(Voice& voice, int32_t panning);

  // How long volume changes take. FT2: a value that is set (a note, its
  // instrument, a cut, Cxx or the volume column's volume, a panning, a
  // tremor's silence) ramps over 5 ms; one that slides (volume slides,
  // envelopes, fadeout, tremolo, the global volume) over the whole tick; a
  // replaced note fades in 5 ms. native: every change over 139 frames.
  bool tick_long_ramps;

  // A note replaced by the next note on its channel fades out on the other
  // voice of the pair. FT2: that voice stops once it has faded out (its
  // fade is all that is left of it; a later note sets it up afresh), so the
  // mixer no longer moves it through its loop. native: it keeps running at
  // volume 0 until its sample ends or the channel's next trigger takes it
  // over. The output is the same either way.
  bool replaced_notes_stop;
};

extern const PlaybackRules kNativeRules;
extern const PlaybackRules kFt2Rules;

// The rule set of that name ("native" or "ft2"), or null.
const PlaybackRules* FindPlaybackRules(const char* name);
