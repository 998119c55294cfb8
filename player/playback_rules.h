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
  // FT2 (Ft2AdvanceTick):
  // - EEy plays the row y more times; the first tick of each further pass
  //   runs as a later tick (no notes are read), and the effects count ticks
  //   afresh in every pass; the rightmost EEy of a row counts;
  // - a pattern loop's row (E6y) stays the break row: once the loop is done
  //   and the pattern ends, the next pattern starts at that row;
  // - jumps, breaks and loops are settled at the end of the row's first
  //   pass, so a jump beside a pattern delay moves on after one pass and
  //   the remaining passes play where it leads, without reading notes;
  // - Bxx beyond the song's end, like the end itself, leads to the restart
  //   position; Dxx to a row beyond 63 leads to row 0.
  TickEvent (*advance_tick)(Song& song, bool play_once);

  // ---- A channel's work on a row's first tick (ProcessRow) ---------------
  // FT2 (Ft2RowChannel, Ft2StartNote, Ft2RestartInstrument, Ft2KeyOff, and
  // the handler table kFt2RowEffects):
  // - a finished arpeggio or vibrato puts the period back; other played
  //   values (a tremolo's volume, a volume-column vibrato's pitch) hold;
  // - the volume column's Mx makes a tone-portamento row like 3xx and 5xy;
  //   in such a row a note only sets the target (with the playing sample's
  //   relative note and finetune) and an instrument number resets the
  //   volume and envelopes without changing the target or the sample; a
  //   sample offset there is ignored;
  // - a note whose relative note takes it outside FT2's 120 notes is
  //   ignored; a note's period comes from FT2's tables (finetune in steps of
  //   8); E5y beside a note sets that note's finetune ((y - 8) x 16, E58 =
  //   0) without touching the sample; 9xx beside a note starts it at the
  //   offset (no note, no offset);
  // - an instrument number (with a note, or alone) restores the playing
  //   sample's volume and panning and restarts the envelopes, fadeout,
  //   auto-vibrato, the vibrato and tremolo positions (unless E4y/E7y bit 2
  //   keeps them), the retrig and tremor counters, and undoes the key-off;
  //   beside a key-off it resets the volume only;
  // - key-off (note 97, K00 on the first tick): without a volume envelope
  //   the volume drops to 0; with one, held sustain points move on; K00
  //   ignores the note beside it;
  // - EDy (y > 0) leaves the whole cell for tick y: nothing of it happens
  //   on the first tick; ED0 does nothing;
  // - envelopes, fadeout and auto-vibrato step after the effects;
  // - the volume column does on this tick only what sets a value (volume,
  //   fine slides, panning, vibrato speed and depth, portamento speed).
  void (*row_channel)(Song& song, int channel, bool& row_jump);

  // ---- A channel's work on a later tick (ProcessTick) --------------------
  // FT2 (Ft2TickChannel and the handler table kFt2TickEffects): the volume
  // column's slides, vibrato and tone portamento, then the effect, then
  // envelopes, fadeout and auto-vibrato; with Mx and 3xx (or Vx and 4xy)
  // in one cell the step runs twice per tick.
  void (*tick_channel)(Song& song, int channel);

  // ---- The voice (WriteVoice) --------------------------------------------
  // The voice's step for period + offset. FT2 (Ft2PitchStep): the offset is
  // a period difference in both frequency modes (a vibrato raises the period
  // first, so the pitch falls first); Amiga mode plays 8363 x 1712 / p; the
  // frequency keeps 1/16 Hz (native rounds it to whole Hz).
  uint64_t (*pitch_step)(const Song& song, int32_t period, int32_t offset);

  // The panning with the panning envelope, 0..255. FT2: pan + (envelope -
  // 32) x (128 - |pan - 128|) / 32, clamped.
  int32_t (*final_panning)(const Channel& channel);

  // The voice's left and right targets from its volume and panning. FT2: a
  // square-root law (each side sqrt of its share of 256; the centre plays
  // both sides at 0.707), at the reference players' level.
  void (*pan_targets)(Voice& voice, int32_t panning);

  // How long volume changes take. FT2: a value that is set (a note, its
  // instrument, a cut, Cxx or the volume column's volume, a panning, a
  // tremor's silence) ramps over 5 ms; one that slides (volume slides,
  // envelopes, fadeout, tremolo, the global volume) over the whole tick; a
  // replaced note fades in 5 ms. native: every change over 139 frames.
  bool tick_long_ramps;
};

extern const PlaybackRules kNativeRules;
extern const PlaybackRules kFt2Rules;

// The rule set of that name ("native" or "ft2"), or null.
const PlaybackRules* FindPlaybackRules(const char* name);
