// FastTracker 2's tick clock, song position and per-channel row and tick
// work (ft2.h).
#include "player/ft2.h"
#include "player/playback_rules.h"
#include "player/voice_update.h"

namespace {

// Stands in for a missing instrument: no envelopes, no samples.
const Instrument kNoInstrument = {};

// Ticks per row when the module's header gives 0.
constexpr int32_t kFt2DefaultSpeed = 6;

enum : uint8_t {
  EFFECT_TONE_PORTA = 3,
  EFFECT_TONE_PORTA_VOLUME_SLIDE = 5,
  EFFECT_EXTENDED = 0xE,
  EFFECT_KEY_OFF = 20,  // K
  NOTE_KEY_OFF = 97,
};

const Instrument& PlayingInstrument(const Channel& ch) {
  return ch.ft2.instrument != nullptr ? *ch.ft2.instrument : kNoInstrument;
}

Sample& PlayingSample(const Channel& ch) {
  return ch.ft2.sample != nullptr ? *ch.ft2.sample : EmptySample;
}

// A tone-portamento row's note only aims the slide, worked out with the
// playing sample's relative note and finetune; E5y beside it sets the
// finetune from then on (for the next targets). Its instrument number resets
// the volume and the envelopes of the playing instrument.
void PrepareTonePorta(Song& song, Channel& ch, int note, bool instrument, const Cell& cell) {
  Ft2Channel& f = ch.ft2;
  if (note >= NOTE_KEY_OFF) {
    Ft2KeyOff(ch);
  } else if (note > 0) {
    const int32_t target = Ft2NotePeriod(song, note + f.relative_note, f.finetune);
    if (target > 0) {
      ch.porta_target = target;
      // Which way the slide goes is settled here, once: see Ft2TonePortaStep.
      f.porta_direction = target == ch.period ? 0 : (target > ch.period ? 1 : 2);
    }
    if (cell.effect == EFFECT_EXTENDED && (cell.param >> 4) == 5) {
      f.finetune = static_cast<int8_t>((cell.param & 15) * 16 - 128);
    }
  }
  if (instrument) {
    Ft2ResetVolumes(ch);
    if (note < NOTE_KEY_OFF) Ft2RestartInstrument(ch);
  }
}

// A tick's offsets start from nothing: vibrato, arpeggio, glissando and
// tremolo act on the tick they run on. The pitch is worked out every tick;
// the panning and the volume when something changed them (FT2 leaves a
// channel's voice alone otherwise, which decides when a global volume
// reaches it).
void StartTick(Channel& ch) {
  ch.flags = UPDATE_PITCH;
  if (ch.volume_offset != 0) ch.flags |= UPDATE_VOLUME;
  ch.period_offset = 0;
  ch.volume_offset = 0;
}

// The end of the envelopes, fadeout and auto-vibrato, and the voice.
void FinishChannel(Song& song, Channel& ch) {
  // A glissando's semitone stays what the channel plays until something
  // sets the pitch again.
  if (ch.ft2.glissando_period != 0) ch.period_offset = ch.ft2.glissando_period - ch.period;
  if (ch.ft2.tremor_muted) {
    ch.volume_offset = -ch.volume;
    ch.flags |= UPDATE_VOLUME;
  }
  Ft2UpdateEnvelopes(ch, PlayingInstrument(ch));
  if (song.ft2.global_volume_channel >= 0) ch.flags |= UPDATE_VOLUME;
  WriteVoice(song, ch, PlayingSample(ch));
}

// The channels worked out before the first Gxx or Hxy of the tick: FT2
// marked their volumes too, so their voices take the volume each worked out
// this tick, with the global volume it saw then (`seen`). They reach a new
// global volume a tick late, or, after a lone Gxx, when their own volume
// next changes.
void UpdateEarlierVolumes(Song& song, int32_t seen) {
  const int32_t now = song.global_volume;
  song.global_volume = seen;
  for (int c = 0; c < song.ft2.global_volume_channel; ++c) {
    Channel& ch = song.channels[c];
    // A volume set or a note started this tick keeps its short ramp.
    const bool quick = (ch.flags & (UPDATE_QUICK | UPDATE_TRIGGER)) != 0;
    ch.flags = quick ? UPDATE_VOLUME | UPDATE_QUICK : UPDATE_VOLUME;
    WriteVoice(song, ch, PlayingSample(ch));
  }
  song.global_volume = now;
}

// Where the song goes when this pass of the row has played (FT2 settles it
// at the end of the pass; nothing between changes what it reads): the next
// row, a repeat for a pattern delay, a pattern loop, or a jump or break to
// the next order. Returns what the row start reports.
TickEvent NextPosition(Song& song, bool play_once, bool row_started) {
  Ft2Position& pos = song.ft2;
  int row = song.row + 1;
  if (pos.delay > 0) {
    pos.passes_left = pos.delay;
    pos.delay = 0;
  }
  bool repeat = false;
  if (pos.passes_left > 0 && --pos.passes_left > 0) {
    --row;
    repeat = true;
  }
  if (pos.loop_jump) {
    pos.loop_jump = false;
    row = pos.break_row;
  }
  int order = song.order;
  TickEvent event = TICK_ROW;
  if (row >= PatternRows(song) || pos.position_jump) {
    const bool jumped = pos.position_jump;
    row = pos.break_row;
    pos.break_row = 0;
    pos.position_jump = false;
    order = pos.jump_order >= 0 ? pos.jump_order : order + 1;
    pos.jump_order = -1;
    if (jumped) event = TICK_ROW_JUMP;
    if (order >= song.song_length) {
      // Played once, the song ends after this row, as the order list's end
      // is heard in other players; the next row start reports it.
      if (!jumped && play_once) pos.ended = true;
      if (!jumped && !play_once) event = TICK_ROW_WRAP;
      order = song.restart_position < song.song_length ? song.restart_position : 0;
    }
  }
  pos.repeat_pass = repeat;
  song.next_order = order;
  song.next_row = row;
  return row_started ? event : TICK_LATER;
}

}  // namespace

TickEvent Ft2AdvanceTick(Song& song, bool play_once) {
  TickEvent event = TICK_LATER;
  song.ft2.global_volume_channel = -1;
  const int32_t global_volume = song.global_volume;  // as the tick's first channels see it
  // A header speed of 0 plays at FT2's default of 6 (F00 never sets it).
  if (song.speed == 0) song.speed = kFt2DefaultSpeed;
  if (song.tick == 0) {
    if (song.ft2.ended && !song.ft2.repeat_pass) return TICK_SONG_END;
    if (song.next_order >= 0) song.order = song.next_order;
    if (song.next_row >= 0) song.row = song.next_row;
    song.next_order = -1;
    song.next_row = -1;
    // A break or a carried loop row past the end of the pattern it lands
    // in plays row 0 there, so no cell outside it is read.
    if (song.row >= PatternRows(song) || song.row < 0) song.row = 0;
    const bool row_starts = !song.ft2.repeat_pass;
    if (row_starts) {
      ProcessRow(song);
    } else {
      ProcessTick(song);
    }
    event = NextPosition(song, play_once, row_starts);
  } else {
    ProcessTick(song);
  }
  if (song.ft2.global_volume_channel > 0) UpdateEarlierVolumes(song, global_volume);
  song.frames_left = song.frames_per_tick;
  if (++song.tick >= song.speed) song.tick = 0;
  return event;
}

void Ft2RowChannel(Song& song, int c, bool& row_jump) {
  Channel& ch = song.channels[c];
  Ft2Channel& f = ch.ft2;
  const Cell& cell = CurrentCell(song, c);
  f.volume_column = cell.volume;
  // Note bytes above the key-off are no note at all in FT2.
  f.cell_note = cell.note > NOTE_KEY_OFF ? 0 : cell.note;
  f.cell_instrument = cell.instrument;

  StartTick(ch);
  ch.previous_effect = cell.effect;
  f.previous_param = cell.param;

  const bool delayed = cell.effect == EFFECT_EXTENDED && (cell.param >> 4) == 0xD &&
                       (cell.param & 15) != 0;
  // E90 starts the row's note even beside the volume column's Mx.
  const bool retrig_row = cell.effect == EFFECT_EXTENDED && cell.param == 0x90;
  const bool porta_row = !retrig_row && (cell.effect == EFFECT_TONE_PORTA ||
                                         cell.effect == EFFECT_TONE_PORTA_VOLUME_SLIDE ||
                                         (cell.volume >> 4) == 0xF);
  // A tone-portamento row's instrument number is not the one later notes
  // play: they keep the instrument of the note that sounds.
  if (cell.instrument != 0 && (delayed || !porta_row)) f.instrument_number = cell.instrument;

  if (!delayed) {
    int note = f.cell_note;
    const bool instrument = cell.instrument != 0;
    if (porta_row) {
      // FT2 looks for a tone portamento first: K00 beside the volume
      // column's Mx does nothing.
      PrepareTonePorta(song, ch, note, instrument, cell);
    } else {
      // K00 is a key-off on the row's first tick, in place of the row's note.
      if (cell.effect == EFFECT_KEY_OFF && cell.param == 0) note = NOTE_KEY_OFF;
      if (note >= NOTE_KEY_OFF) {
        Ft2KeyOff(ch);
      } else if (note > 0) {
        Ft2StartNote(song, ch, note, cell.effect, cell.param);
      }
      if (instrument) {
        Ft2ResetVolumes(ch);
        if (note < NOTE_KEY_OFF) Ft2RestartInstrument(ch);
      }
    }
    Sample& sample = PlayingSample(ch);
    EffectCall call = {&cell, &ch, &song, &sample, &PlayingInstrument(ch), 0, 0, 0, &row_jump};
    Ft2VolumeColumnRow(call);
    if (cell.effect < kRowEffectCount && kFt2RowEffects[cell.effect] != nullptr) {
      kFt2RowEffects[cell.effect](call);
    }
  }
  FinishChannel(song, ch);
}

void Ft2TickChannel(Song& song, int c) {
  Channel& ch = song.channels[c];
  Ft2Channel& f = ch.ft2;
  StartTick(ch);
  // The row's cell as it was read: a pass after a jump keeps the effects of
  // the row that set the pattern delay, as FT2 does.
  const Cell cell = {f.cell_note, f.cell_instrument, f.volume_column, ch.previous_effect,
                     f.previous_param};
  Sample& sample = PlayingSample(ch);
  EffectCall call = {&cell, &ch, &song, &sample, &PlayingInstrument(ch), 0, 0, 0, nullptr};
  Ft2VolumeColumnTick(call);
  if (cell.effect < kTickEffectCount && kFt2TickEffects[cell.effect] != nullptr) {
    kFt2TickEffects[cell.effect](call);
  }
  FinishChannel(song, ch);
}

void Ft2StartNote(Song& song, Channel& ch, int note, uint8_t effect, uint8_t param) {
  Ft2Channel& f = ch.ft2;
  if (note >= NOTE_KEY_OFF) {
    Ft2KeyOff(ch);
    return;
  }
  if (note == 0) {
    note = f.note;  // a retrigger: the last note
    if (note == 0) return;
  }
  f.note = static_cast<uint8_t>(note);
  const int number = f.instrument_number;
  const Instrument* ins = number >= 1 && number <= song.instrument_count && song.instruments != nullptr
                              ? &song.instruments[number - 1]
                              : &kNoInstrument;
  f.instrument = ins;
  Sample* sample = ins->samples[ins->keymap[note - 1] & 15];
  if (sample == nullptr) sample = &EmptySample;
  f.sample = sample;
  f.relative_note = sample->relative_note;
  const int real = note + sample->relative_note;
  if (real < 1 || real >= 120) return;  // outside FT2's notes: ignored

  f.default_volume = sample->volume;
  f.default_panning = sample->panning;
  const bool set_finetune = effect == EFFECT_EXTENDED && (param >> 4) == 5;
  f.finetune = set_finetune ? static_cast<int8_t>((param & 15) * 16 - 128) : sample->finetune;
  ch.period = Ft2NotePeriod(song, real, f.finetune);
  f.glissando_period = 0;
  ch.flags |= UPDATE_PITCH | UPDATE_VOLUME | UPDATE_PANNING | UPDATE_TRIGGER;
  if (effect == 9) {
    if (param != 0) f.sample_offset_memory = param;
    ch.voice->start_offset = f.sample_offset_memory << 8;
  } else {
    ch.voice->start_offset = 0;
  }
}

void Ft2RestartInstrument(Channel& ch) {
  Ft2Channel& f = ch.ft2;
  if ((ch.waveform_control & 0x04) == 0) ch.vibrato_position = 0;
  if ((ch.waveform_control & 0x40) == 0) ch.tremolo_position = 0;
  f.retrig_counter = 0;
  f.tremor_position = 0;
  ch.released = 0;
  const Instrument& ins = PlayingInstrument(ch);
  if ((ins.volume_envelope.type & ENVELOPE_ON) != 0) {
    ch.volume_envelope.position = 0xFFFF;
    ch.volume_envelope.next_point = 0;
  }
  if ((ins.panning_envelope.type & ENVELOPE_ON) != 0) {
    ch.panning_envelope.position = 0xFFFF;
    ch.panning_envelope.next_point = 0;
  }
  ch.fadeout_volume = 65536;
  f.fadeout_speed = ins.fadeout;
  if (ins.vibrato_depth > 0) {
    ch.auto_vibrato_position = 0;
    if (ins.vibrato_sweep > 0) {
      f.auto_vibrato_depth = 0;
      f.auto_vibrato_sweep = (ins.vibrato_depth << 8) / ins.vibrato_sweep;
    } else {
      f.auto_vibrato_depth = ins.vibrato_depth << 8;
      f.auto_vibrato_sweep = 0;
    }
  }
  ch.flags |= UPDATE_VOLUME;
}

void Ft2ResetVolumes(Channel& ch) {
  ch.volume = ch.ft2.default_volume > 64 ? 64 : ch.ft2.default_volume;
  ch.ft2.tremor_muted = false;
  ch.panning = ch.ft2.default_panning;
  ch.flags |= UPDATE_VOLUME | UPDATE_PANNING | UPDATE_QUICK;
}

void Ft2KeyOff(Channel& ch) {
  ch.released = 1;
  const Instrument& ins = PlayingInstrument(ch);
  // FT2 moves a held panning envelope on only when the instrument has no
  // panning envelope, so a held one stays held.
  if ((ins.panning_envelope.type & ENVELOPE_ON) == 0) {
    EnvelopeState& st = ch.panning_envelope;
    const uint16_t x = ins.panning_envelope.points[st.next_point < 12 ? st.next_point : 11].x;
    if (st.position >= x) st.position = (x - 1u) & 0xFFFF;
  }
  if ((ins.volume_envelope.type & ENVELOPE_ON) != 0) {
    EnvelopeState& st = ch.volume_envelope;
    const uint16_t x = ins.volume_envelope.points[st.next_point < 12 ? st.next_point : 11].x;
    if (st.position >= x) st.position = (x - 1u) & 0xFFFF;
  } else {
    ch.volume = 0;
    ch.ft2.tremor_muted = false;
    ch.flags |= UPDATE_VOLUME | UPDATE_QUICK;
  }
}
