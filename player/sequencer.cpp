/*
 * Runs the song's tick clock and its per-channel row and tick work under the native rules.
 * AdvanceTick hands off to the rule set's clock; NativeAdvanceTick takes the pending order and row
 * on tick 0, clamps the row into its pattern and calls ProcessRow, which passes each channel in
 * turn to the rule set's row handler. Later ticks go through ProcessTick the same way. Each
 * channel handler reads the current cell and falls back to kNoInstrument, EmptySample or
 * kEmptyCell where the song has nothing. It steps envelopes and fadeout, dispatches the effect
 * tables and ends with UpdateVoice.
 */
#include "player/sequencer.h"

#include <initializer_list>

#include "player/effect_commands.h"
#include "player/mixer.h"
#include "player/playback_rules.h"
#include "player/voice_update.h"

namespace {

// Stands in for a missing instrument (a song without instruments): no
// envelopes, no samples, so every note selects EmptySample and is silent.
const Instrument kNoInstrument = {};

// An empty cell for rows that have no cells (patterns of 0 rows).
const Cell kEmptyCell = {};

// Only these effect numbers are tested here by value; every other effect reaches its handler
// through kRowEffects or kTickEffects.
enum : uint8_t {
  EFFECT_TONE_PORTA = 3,
  EFFECT_TONE_PORTA_VOLUME_SLIDE = 5,
  EFFECT_TREMOLO = 7,
  EFFECT_KEY_OFF = 20,  // K
};

const Pattern* CurrentPattern(const Song& song) {
  // An order outside the table, or one naming a pattern past pattern_count, yields no pattern.
  // PatternRows then reports 0 and CurrentCell the empty cell.
  if (song.order < 0 || song.order >= 256) return nullptr;
  const int index = song.order_table[song.order];
  if (index >= song.pattern_count || song.patterns == nullptr) return nullptr;
  return &song.patterns[index];
}

}  // namespace

int PatternRows(const Song& song) {
  const Pattern* pattern = CurrentPattern(song);
  return pattern != nullptr ? pattern->rows : 0;
}

const Cell& CurrentCell(const Song& song, int c) {
  const Pattern* pattern = CurrentPattern(song);
  if (pattern == nullptr || pattern->cells == nullptr || song.row < 0 ||
      song.row >= pattern->rows) {
    return kEmptyCell;
  }
  // Cells are stored row by row, channel_count per row: row 3 of an 8-channel pattern, channel 2,
  // is cell 26. The 64-bit product keeps large patterns from overflowing.
  return pattern->cells[static_cast<int64_t>(song.row) * song.channel_count + c];
}

namespace {

// Restarts envelopes, fadeout and auto-vibrato at an instrument number.
void ResetForInstrument(Channel& ch, const Sample& sample) {
  ch.volume = sample.volume;
  ch.panning = sample.panning;
  ch.volume_envelope.output = 64;
  ch.panning_envelope.output = 32;
  RestartEnvelopesAndVibrato(ch);
  ch.flags |= UPDATE_VOLUME | UPDATE_PANNING;
}

void ApplyFadeout(Channel& ch, const Instrument& ins) {
  // Fadeout bottoms out at 0: a fadeout_volume of 100 with an instrument fadeout of 4096 gives 0,
  // not a negative factor.
  const int32_t faded = ch.fadeout_volume - ins.fadeout;
  ch.fadeout_volume = faded < 0 ? 0 : faded;
}

}  // namespace

void NativeRowChannel(Song& song, int c, bool& row_jump) {
  Channel& ch = song.channels[c];
  const Cell& cell = CurrentCell(song, c);
  // On tone-portamento rows the cell's note and instrument leave the stored ones alone, so the
  // sample keeps sounding and the note only sets note_period, the slide's target, not period.
  const bool porta_row =
      cell.effect == EFFECT_TONE_PORTA || cell.effect == EFFECT_TONE_PORTA_VOLUME_SLIDE;
  if (!porta_row) {
    if (cell.instrument >= 1 && cell.instrument <= 128) ch.instrument = cell.instrument - 1;
    if (cell.note >= 1 && cell.note <= 96) ch.note = cell.note - 1;
  }
  const Instrument& ins = ChannelInstrument(song, ch);
  Sample& sample = ChannelSample(ins, ch);

  // Captured before the cell changes anything, so row effect handlers can compare against the
  // values the channel had before this row.
  const int32_t previous_period = ch.period;
  const int32_t previous_volume = ch.volume;
  const int32_t previous_panning = ch.panning;

  // The last tremolo offset stays in the volume once the tremolo stops.
  if (cell.effect != EFFECT_TREMOLO && ch.previous_effect == EFFECT_TREMOLO) {
    ch.volume += ch.volume_offset;
  }
  ch.previous_effect = cell.effect;
  ch.volume_offset = 0;
  ch.period_offset = 0;
  // Assigned rather than or-ed: the previous tick's bits are dropped, and every row recomputes
  // pitch and volume.
  ch.flags = UPDATE_PITCH | UPDATE_VOLUME;

  if (cell.note >= 1 && cell.note <= 96) {
    // The sum wraps as a byte: note 49 with relative note -12 gives r = 36.
    const int r = ((cell.note + sample.relative_note) & 255) - 1;
    ch.real_note = static_cast<uint8_t>(r);
    ch.note_period = NotePeriod(song, r, sample);
    if (!porta_row) ch.period = ch.note_period;
    ch.flags |= UPDATE_TRIGGER;
  }
  if (cell.instrument != 0) ResetForInstrument(ch, sample);

  VolumeColumnRow(cell.volume, ch);
  // Notes 97 and above act as key-off. The release is set before the envelopes step, so the
  // fadeout starts on this same tick.
  if (cell.note >= 97 || cell.effect == EFFECT_KEY_OFF) ch.released = 1;

  if ((ins.volume_envelope.type & ENVELOPE_ON) != 0) {
    StepEnvelope(ch, ins, VOLUME_ENVELOPE);
  } else if (ch.released) {
    ch.volume_envelope.output = 0;  // released without a volume envelope: silent at once
  }
  if ((ins.panning_envelope.type & ENVELOPE_ON) != 0) StepEnvelope(ch, ins, PANNING_ENVELOPE);
  if (ch.released) ApplyFadeout(ch, ins);

  // Effect 0 and numbers without a row handler do nothing on tick 0.
  if (cell.effect >= 1 && cell.effect < kRowEffectCount && kRowEffects[cell.effect] != nullptr) {
    EffectCall call = {&cell,           &ch,           &song,           &sample,  &ins,
                       previous_period, previous_volume, previous_panning, &row_jump};
    kRowEffects[cell.effect](call);
  }
  // Runs after the effect, so the voice gets the period and volume the effect left.
  UpdateVoice(song, ch, sample, ins);
}

void NativeTickChannel(Song& song, int c) {
  Channel& ch = song.channels[c];
  const Cell& cell = CurrentCell(song, c);
  const Instrument& ins = ChannelInstrument(song, ch);
  Sample& sample = ChannelSample(ins, ch);

  ch.volume_offset = 0;
  ch.period_offset = 0;
  // Later ticks start with no update bits; only what changes on this tick is recomputed.
  ch.flags = 0;
  if ((ins.volume_envelope.type & ENVELOPE_ON) != 0) StepEnvelope(ch, ins, VOLUME_ENVELOPE);
  if ((ins.panning_envelope.type & ENVELOPE_ON) != 0) StepEnvelope(ch, ins, PANNING_ENVELOPE);
  if (ch.released) {
    ApplyFadeout(ch, ins);
    ch.flags |= UPDATE_VOLUME;
  }
  VolumeColumnTick(cell.volume, ch);
  if (cell.effect < kTickEffectCount && kTickEffects[cell.effect] != nullptr) {
    // Tick handlers get no previous values and a null row_jump, so they must not use them.
    EffectCall call = {&cell, &ch, &song, &sample, &ins, 0, 0, 0, nullptr};
    kTickEffects[cell.effect](call);
  }
  UpdateVoice(song, ch, sample, ins);
}

void RestartEnvelopesAndVibrato(Channel& ch) {
  ch.fadeout_volume = 65536;
  for (EnvelopeState* env : {&ch.volume_envelope, &ch.panning_envelope}) {
    env->position = 0;
    env->next_point = 0;
    env->slope = 0;
    env->finished = 0;
  }
  ch.auto_vibrato_sweep = 0;
  ch.auto_vibrato_position = 0;
  ch.released = 0;
  // Waveform nibbles of 4 and above keep the vibrato or tremolo position running across notes.
  if ((ch.waveform_control >> 4) < 4) ch.tremolo_position = 0;
  if ((ch.waveform_control & 15) < 4) ch.vibrato_position = 0;
}

const Instrument& ChannelInstrument(const Song& song, const Channel& ch) {
  if (song.instruments == nullptr || ch.instrument >= song.instrument_count) return kNoInstrument;
  return song.instruments[ch.instrument];
}

Sample& ChannelSample(const Instrument& ins, const Channel& ch) {
  // A stored note of 96 or more maps to 16, which falls to EmptySample just as a keymap entry of
  // 16 or more does.
  const uint8_t number = ch.note < 96 ? ins.keymap[ch.note] : 16;
  if (number >= 16 || ins.samples[number] == nullptr) return EmptySample;
  return *ins.samples[number];
}

void ProcessRow(Song& song) {
  // Shared across the channel loop, so a jump set by an earlier channel is seen by the later ones
  // of the same row.
  bool row_jump = false;  // set by Bxx for the later channels of this row
  const auto row_channel = song.rules->row_channel;
  for (int c = 0; c < song.channel_count; ++c) row_channel(song, c, row_jump);
}

void ProcessTick(Song& song) {
  const auto tick_channel = song.rules->tick_channel;
  for (int c = 0; c < song.channel_count; ++c) tick_channel(song, c);
}

void SetBpm(Song& song, int bpm) {
  // BPM 125 gives 960 frames per tick, 20 ms at 48000 Hz.
  song.frames_per_tick = bpm > 0 ? 120000 / bpm : 120000;
}

TickEvent AdvanceTick(Song& song, bool play_once) { return song.rules->advance_tick(song, play_once); }

TickEvent NativeAdvanceTick(Song& song, bool play_once) {
  TickEvent event = TICK_LATER;
  if (song.tick == 0) {
    if (song.next_order >= 0) song.order = song.next_order;
    if (song.next_row >= 0) song.row = song.next_row;
    song.next_order = -1;
    song.next_row = -1;
    // A break, or a pattern loop back to a row of a longer pattern, may
    // name a row past the end of the pattern it lands in: that pattern
    // starts at row 0 instead, so no cell outside it is read.
    const int rows = PatternRows(song);
    if (song.row >= rows || song.row < 0) song.row = 0;

    ProcessRow(song);

    event = song.next_order >= 0 ? TICK_ROW_JUMP : TICK_ROW;
    // The successor is chosen here only when the row's effects left next_row unset. It is the next
    // row, else row 0 of the next order, else at the end of the list either the song's end or the
    // restart position.
    if (song.next_row < 0) {
      event = TICK_ROW;
      if (song.row + 1 < rows) {
        song.next_row = song.row + 1;
      } else if (song.order + 1 < song.song_length) {
        song.next_order = song.order + 1;
        song.next_row = 0;
      } else if (play_once) {
        // Here next_order and next_row stay -1, so a later call would replay the current position.
        event = TICK_SONG_END;
      } else {
        event = TICK_ROW_WRAP;
        // A restart position past the list falls back to order 0: with a length of 10 and a
        // restart of 12, play resumes at order 0.
        song.next_order = song.restart_position < song.song_length ? song.restart_position : 0;
        song.next_row = 0;
      }
    }
  } else {
    ProcessTick(song);
  }
  // Read after the processing, so a tempo change made on this tick already sets this tick's
  // length.
  song.frames_left = song.frames_per_tick;
  ++song.tick;
  // With speed 6 and a pattern delay of 2 the row lasts 8 ticks; the delay is then cleared for the
  // next row.
  if (song.tick >= song.speed + song.pattern_delay) {
    song.tick = 0;
    song.pattern_delay = 0;
  }
  return event;
}

void AttachPlaybackTables(Song& song, Voice* voices, Channel* channels) {
  song.voices = voices;
  song.channels = channels;
  for (int c = 0; c < song.channel_count; ++c) {
    // Only the even voice of each pair is set up here: step 1.0 as an integer and a fraction. Each
    // channel points at that even voice.
    voices[2 * c].step_integer = 1;
    voices[2 * c].step_fraction = 0;
    channels[c].voice = &voices[2 * c];
  }
}
