// Sequencer: the tick clock, row processing and tick processing.
//
// Time is counted in ticks of Song::frames_per_tick output frames (48000 Hz);
// a row lasts speed + pattern delay ticks. On a row's first tick ProcessRow
// applies each channel's cell (note, instrument, volume column, key-off,
// envelopes, fadeout, the effect's tick-0 handler); on later ticks
// ProcessTick runs what continues over time. At the end of each channel's
// tick work UpdateVoice writes the channel's state into its Voice. Runs only
// in the thread that fills output blocks; allocates nothing, never fails:
// every cell and record value is taken in some defined way. The song model
// is read-only here except the E5y finetune.
#pragma once

#include <cstdint>

#include "player/song.h"

struct Voice;

// Update flags: what UpdateVoice recomputes at the end of the tick.
enum : uint8_t {
  UPDATE_PITCH = 1,
  UPDATE_VOLUME = 2,
  UPDATE_PANNING = 4,
  UPDATE_TRIGGER = 8,  // start the sample anew on the voice
  UPDATE_QUICK = 16,   // ft2: the volume or panning was set, not slid: a short ramp
};

// State of one envelope of a channel (volume or panning).
struct EnvelopeState {
  uint32_t position;    // ticks since the start; the point's x after a loop jump
  uint32_t next_point;  // index of the next point to reach
  int32_t slope;        // 16.16 change per tick
  int32_t value;        // 16.16 current value
  int32_t output;       // value >> 16: volume 0..64 (factor), panning 0..64 (32 = none)
  uint8_t finished;     // nonzero once the last point was reached
};

// What only the ft2 rules keep of a channel: FastTracker 2's replay state
// beyond the fields both rule sets share. Under the ft2 rules the channel's
// period and volume are the ones slides work on, and the period and volume
// offsets (vibrato, arpeggio, glissando, tremolo, tremor) last from tick to
// tick until a command or a note sets them again, as FT2's played period
// and volume do.
struct Ft2Channel {
  Sample* sample;                // the sample the last note chose; null before any
  const Instrument* instrument;  // the instrument of the last note (envelopes, fadeout,
                                 //   auto-vibrato); null before any
  uint8_t instrument_number;     // last instrument number of a cell, 1-based; 0 = none
  uint8_t note;                  // last note started, 1..96; 0 = none
  uint8_t cell_note;             // the row's note and instrument, for a delayed note
  uint8_t cell_instrument;
  int32_t auto_vibrato_depth;    // 8.8 depth the sweep has reached (depth << 8 at most)
  int32_t auto_vibrato_sweep;    // 8.8 depth added per tick while sweeping; 0 = done
  uint16_t fadeout_speed;        // taken from the playing instrument when an instrument
                                 //   number restarts it (a later note of another
                                 //   instrument keeps it), as Instrument::fadeout
  int8_t finetune;               // the playing note's: the sample's, or E5y's beside it
  int8_t relative_note;          // the playing sample's (tone portamento targets)
  uint8_t default_volume;        // the playing sample's volume and panning, which an
  uint8_t default_panning;       //   instrument number restores
  uint8_t volume_column;         // this row's volume column byte
  uint8_t previous_param;        // the previous row's effect parameter
  uint8_t porta_direction;       // tone portamento: 0 none, 1 period rises, 2 falls
  uint8_t glissando;             // E3y: nonzero = tone portamento by semitones
  int32_t glissando_period;      // the semitone a glissando slide plays, held past its rows
                                 //   until a note, a slide, vibrato or arpeggio sets the
                                 //   pitch; 0 = none
  uint8_t retrig_counter;        // Rxy: ticks counted toward the next retrigger
  uint8_t tremor_position;       // Txy: bit 7 = sounding phase, bits 0..6 ticks left
  bool tremor_muted;             // a tremor left the channel silent: it stays so, past
                                 //   the tremor's rows, until a command sets the volume
  uint8_t global_slide_memory;   // Hxy, one per channel
  uint8_t fine_volume_up_memory;    // EAy
  uint8_t fine_volume_down_memory;  // EBy
  uint8_t sample_offset_memory;     // 9xx parameter
};

struct Channel {
  uint8_t note;                   // last note stored, 0..95
  uint8_t flags;                  // UPDATE_* bits for UpdateVoice
  uint8_t instrument;             // last instrument stored, 0-based
  Voice* voice;                   // the voice of the channel's pair it drives
  int32_t period;                 // current period, linear or Amiga units
  int32_t volume;                 // 0..64 after every tick
  int32_t volume_offset;          // this tick only (tremolo, tremor)
  int32_t period_offset;          // this tick only (vibrato, arpeggio, auto-vibrato)
  int32_t pitch_period;           // period and offset that pitch_step belongs to
  int32_t pitch_offset;           //   (all three 0 at the start: a step of 0 for period 0)
  uint64_t pitch_step;            // 32.32 voice step of the two, kept from the last tick;
                                  //   0 = none (the voice keeps its step)
  int32_t panning;                // 0 left, 128 centre, 255 right
  EnvelopeState volume_envelope;  // output is the factor 0..64 on the volume
  EnvelopeState panning_envelope; // output 0..64, 32 = no change
  uint32_t auto_vibrato_sweep;    // sweep counter, 0..instrument sweep
  uint32_t auto_vibrato_position; // 0..255
  uint8_t released;               // nonzero after a key-off (note 97.., effect K)
  int32_t fadeout_volume;         // 0..65536; multiplies the volume
  int32_t note_period;            // period of the last note; tone-portamento source
  uint32_t sample_offset_memory;  // last nonzero 9xx parameter x 256
  int32_t porta_target;           // period that tone portamento moves toward
  uint8_t pattern_loop_counter;   // E6y repetitions left
  int32_t pattern_loop_row;       // E6y loop start row
  uint8_t real_note;              // note + relative note - 1 of the last note, as a byte
  uint8_t previous_effect;        // effect number of the channel's previous row
  // Effect memories and effect state, used by the effect commands.
  uint8_t porta_down_memory;        // 2xx
  uint8_t porta_up_memory;          // 1xx
  uint8_t extra_fine_down_memory;   // X2y
  uint8_t extra_fine_up_memory;     // X1y
  uint8_t volume_slide_memory;      // Axy, 5xy, 6xy (shared)
  uint8_t panning_slide_memory;     // Pxy
  uint8_t retrig_volume_change;     // Rxy x, 0..15
  uint8_t retrig_interval;          // Rxy y, ticks
  uint8_t porta_speed;              // tone portamento speed (3xx, volume column Fy)
  uint8_t vibrato_position;         // 0..63
  uint8_t vibrato_speed;            // 0..15
  uint8_t vibrato_depth;            // 0..15
  uint8_t tremolo_position;         // 0..63
  uint8_t tremolo_speed;            // 0..15
  uint8_t tremolo_depth;            // 0..15
  uint8_t tremor_counter;           // ticks into the tremor cycle
  uint8_t tremor_on;                // Txy x
  uint8_t tremor_off;               // Txy y
  uint8_t waveform_control;         // low 4 bits vibrato (E4y), high 4 bits tremolo (E7y)
  int8_t fine_volume_slide_memory;  // EAy stores -y, EBy +y
  uint8_t fine_porta_up_memory;     // E1y
  uint8_t fine_porta_down_memory;   // E2y
  int32_t auto_vibrato_offset;      // ft2: this tick's auto-vibrato, in period units
                                    // (native rules add it to period_offset; stays 0)
  Ft2Channel ft2;                   // what only FastTracker 2's rules keep
};

// What AdvanceTick did, for the block fill and for renderers that look for
// the end of a song.
enum TickEvent : uint8_t {
  TICK_LATER,     // a later tick of the row ran
  TICK_ROW,       // a row started; its successor follows normally (or by a pattern loop)
  TICK_ROW_JUMP,  // a row started whose position jump or pattern break chose the next row
  TICK_ROW_WRAP,  // the last row of the order list started; the restart position follows
  TICK_SONG_END,  // the order list ended with play-once set: mix nothing of this row
};

// Begins the next tick by the song's rules (the tick clock of
// playback_rules.h): ProcessRow on a row's first tick, ProcessTick
// otherwise; moves the tick counter on and sets frames_left to the new
// tick's length (read after the processing, so a BPM change takes effect on
// the tick that makes it). At the end of the order list the song continues
// at the restart position (order 0 when that is at or past the song length),
// or, with play_once, reports TICK_SONG_END.
TickEvent AdvanceTick(Song& song, bool play_once);

// The native tick clock: ProcessRow on tick 0 (after taking the pending
// order position and row), then the next position; a row lasts speed +
// pattern delay ticks.
TickEvent NativeAdvanceTick(Song& song, bool play_once);

// Tick 0 of the current row for every channel, in channel order, by the
// song's rules. A row index at or past the pattern's row count plays as row
// 0; a pattern of 0 rows plays as one empty row.
void ProcessRow(Song& song);

// A later tick of the current row for every channel, in channel order.
void ProcessTick(Song& song);

// One channel's work on tick 0 and on later ticks under the native rules.
void NativeRowChannel(Song& song, int channel, bool& row_jump);
void NativeTickChannel(Song& song, int channel);

// The cell of a channel in the current row; an empty cell where the row
// does not exist.
const Cell& CurrentCell(const Song& song, int channel);

// The row count of the pattern at the current order position (0 when the
// order names no pattern).
int PatternRows(const Song& song);

// Frames per tick = 120000 / bpm (integer division); 120000 for BPM 0.
void SetBpm(Song& song, int bpm);

// Starts a note's modulation afresh, as an instrument number or a delayed
// note does: fadeout back to full, both envelopes from their first point
// (their outputs are left to the caller), auto-vibrato from the start, the
// key-off undone, and the vibrato and tremolo waveforms from their start
// unless E4y/E7y asked them to run on.
void RestartEnvelopesAndVibrato(Channel& ch);

// The instrument record of a channel's stored instrument: an all-zero
// record without envelopes or samples when the song has none at that index.
const Instrument& ChannelInstrument(const Song& song, const Channel& channel);

// The sample the instrument's keymap names for the channel's stored note,
// or EmptySample.
Sample& ChannelSample(const Instrument& instrument, const Channel& channel);

// Attaches the playback tables to a loaded song: `voices` holds 2 x
// channel_count and `channels` channel_count zero-filled records. Channel i
// drives voice 2i, which starts with a step of exactly 1.0.
void AttachPlaybackTables(Song& song, Voice* voices, Channel* channels);
