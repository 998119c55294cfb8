#include "player/effect_commands.h"

#include <array>
#include <cmath>

#include "player/voice_update.h"

namespace {

// Vibrato and tremolo sine: 127 x sin(p x pi / 32), rounded (no value lies
// near a half).
const std::array<int16_t, 64> kWaveSine = [] {
  std::array<int16_t, 64> table{};
  for (int p = 0; p < 64; ++p) {
    table[p] =
        static_cast<int16_t>(std::lround(127.0 * std::sin(p * 3.14159265358979323846 / 32.0)));
  }
  return table;
}();

int HighDigit(uint8_t param) { return param >> 4; }
int LowDigit(uint8_t param) { return param & 15; }

// Moves a period by delta, kept within +-kPeriodLimit.
int32_t MovePeriod(int32_t period, int64_t delta) {
  const int64_t moved = static_cast<int64_t>(period) + delta;
  if (moved > kPeriodLimit) return kPeriodLimit;
  if (moved < -kPeriodLimit) return -kPeriodLimit;
  return static_cast<int32_t>(moved);
}

int32_t ClampPanning(int32_t panning) { return panning < 0 ? 0 : (panning > 255 ? 255 : panning); }

// The volume slide of 5xy, 6xy and Axy on later ticks, from the shared
// memory: up wins when both digits are set. Not limited here: UpdateVoice
// ends the tick at 0..64.
void VolumeSlide(Channel& ch) {
  const uint8_t memory = ch.volume_slide_memory;
  if (HighDigit(memory) != 0) {
    ch.volume += HighDigit(memory);
  } else {
    ch.volume -= LowDigit(memory);
  }
  ch.flags |= UPDATE_VOLUME;
}

// Where 3xx, 5xy and the volume column's Fy aim: the note period of the
// cell's note (or of the last note when the cell has none).
void AimTonePorta(Channel& ch) { ch.porta_target = ch.note_period; }

// Tick 0 of 3xx and 5xy: the row's note (if any) only sets the target; the
// sample goes on at the pitch it has.
void TonePortaRowStart(Channel& ch) {
  AimTonePorta(ch);
  ch.flags &= static_cast<uint8_t>(~(UPDATE_TRIGGER | UPDATE_PITCH));
}

// The speed and depth memories of 4xy and 7xy: each nonzero digit replaces
// its own.
void StoreSpeedAndDepth(uint8_t param, uint8_t& speed, uint8_t& depth) {
  if (HighDigit(param) != 0) speed = static_cast<uint8_t>(HighDigit(param));
  if (LowDigit(param) != 0) depth = static_cast<uint8_t>(LowDigit(param));
}

// The volume after a multi-retrig with volume change x (0..15): x = 1..5
// and 9..13 add a step, 6, 7, 14 and 15 scale, 0 and 8 change nothing.
int32_t RetrigVolume(int x, int32_t v) {
  static constexpr int8_t kStep[16] = {0, -1, -2, -4, -8, -16, 0, 0, 0, 1, 2, 4, 8, 16, 0, 0};
  switch (x & 15) {
    case 6:
      return 2 * v / 3;  // truncated
    case 7:
      return v >> 1;  // halved, rounded down
    case 14:
      return (3 * v) >> 1;  // one and a half times, rounded down
    case 15:
      return 2 * v;
    default:
      return v + kStep[x & 15];
  }
}

// ---- Tick 0 ----------------------------------------------------------

// 1xx: portamento up (memory)
void PortaUpRow(EffectCall& call) {
  if (call.cell->param != 0) call.channel->porta_up_memory = call.cell->param;
}

// 2xx: portamento down (memory)
void PortaDownRow(EffectCall& call) {
  if (call.cell->param != 0) call.channel->porta_down_memory = call.cell->param;
}

// 3xx: tone portamento; the row's note (if any) only sets the target, the
// sample goes on
void TonePortaRow(EffectCall& call) {
  Channel& ch = *call.channel;
  if (call.cell->param != 0) ch.porta_speed = call.cell->param;
  TonePortaRowStart(ch);
}

// 4xy: vibrato; the step runs on tick 0 too
void VibratoRow(EffectCall& call) {
  Channel& ch = *call.channel;
  StoreSpeedAndDepth(call.cell->param, ch.vibrato_speed, ch.vibrato_depth);
  VibratoStep(ch);
}

// 5xy: tone portamento and volume slide
void TonePortaVolumeSlideRow(EffectCall& call) {
  Channel& ch = *call.channel;
  if (call.cell->param != 0) ch.volume_slide_memory = call.cell->param;
  TonePortaRowStart(ch);
}

// 6xy: vibrato and volume slide; the vibrato steps on tick 0 too
void VibratoVolumeSlideRow(EffectCall& call) {
  Channel& ch = *call.channel;
  if (call.cell->param != 0) ch.volume_slide_memory = call.cell->param;
  VibratoStep(ch);
}

// 7xy: tremolo; tick 0 only sets the memories, the first offset comes on tick 1
void TremoloRow(EffectCall& call) {
  Channel& ch = *call.channel;
  StoreSpeedAndDepth(call.cell->param, ch.tremolo_speed, ch.tremolo_depth);
}

// 8xx: set panning
void SetPanningRow(EffectCall& call) {
  call.channel->panning = call.cell->param;
  call.channel->flags |= UPDATE_PANNING;
}

// 9xx: sample offset. An offset inside the playable data starts the voice
// there at its next trigger. One at or past the end cancels the row's note;
// when the row started a note, the channel's earlier note is faded out as
// any new note would end it, rather than left sounding at the new note's
// pitch and volume or restarted from its beginning.
void SampleOffsetRow(EffectCall& call) {
  Channel& ch = *call.channel;
  if (call.cell->param != 0) ch.sample_offset_memory = 256u * call.cell->param;
  const Sample& sample = *call.sample;
  const int64_t end = static_cast<int64_t>(sample.loop_start) + sample.loop_length;
  if (static_cast<int64_t>(ch.sample_offset_memory) < end) {
    ch.voice->start_offset = static_cast<int32_t>(ch.sample_offset_memory);
    return;
  }
  const bool note_started = (ch.flags & UPDATE_TRIGGER) != 0;
  ch.flags &= static_cast<uint8_t>(~UPDATE_TRIGGER);
  if (note_started) {
    SilenceVoice(*call.song, ch);
  } else {
    ch.voice->start_offset = 0;
  }
}

// Axy: volume slide (memory; the slide runs on later ticks)
void VolumeSlideRow(EffectCall& call) {
  if (call.cell->param != 0) call.channel->volume_slide_memory = call.cell->param;
}

// Bxx: position jump, to row 0 of order xx (order 0 past the song's end)
void PositionJumpRow(EffectCall& call) {
  Song& song = *call.song;
  song.next_order = call.cell->param < song.song_length ? call.cell->param : 0;
  song.next_row = 0;
  *call.row_jump = true;
}

// Cxx: set volume (64 and above end the tick as 64)
void SetVolumeRow(EffectCall& call) { call.channel->volume = call.cell->param; }

// Dxy: pattern break, to row 10x + y of the next order (kept after a Bxx of
// an earlier channel). Digits are taken as they are (D1F = row 25); a row
// past the end of the pattern it lands in is played as row 0 there.
void PatternBreakRow(EffectCall& call) {
  Song& song = *call.song;
  song.next_row = 10 * HighDigit(call.cell->param) + LowDigit(call.cell->param);
  if (!*call.row_jump) {
    const int next = song.order + 1;
    song.next_order = next < song.song_length ? next : 0;
  }
}

// Exy: extended commands, by x
void ExtendedRow(EffectCall& call) {
  const EffectHandler handler = kExtendedCommands[HighDigit(call.cell->param)].row;
  if (handler != nullptr) handler(call);
}

// Fxx: set speed (below 32; F00 gives a row per tick) or BPM (32 and above)
void SetSpeedRow(EffectCall& call) {
  if (call.cell->param < 32) {
    call.song->speed = call.cell->param;
  } else {
    SetBpm(*call.song, call.cell->param);
  }
}

// Gxx: set global volume, at most 64
void SetGlobalVolumeRow(EffectCall& call) {
  call.song->global_volume = call.cell->param < 64 ? call.cell->param : 64;
}

// Hxy: global volume slide (one memory for the whole song)
void GlobalVolumeSlideRow(EffectCall& call) {
  if (call.cell->param != 0) call.song->global_slide_memory = call.cell->param;
}

// Lxx: set the volume envelope's position, only while it is on
void SetEnvelopePositionRow(EffectCall& call) {
  const Envelope& env = call.instrument->volume_envelope;
  if ((env.type & ENVELOPE_ON) == 0) return;
  const uint32_t count = env.count < 12 ? env.count : 12;
  if (count == 0) return;
  Channel& ch = *call.channel;
  EnvelopeState& st = ch.volume_envelope;
  const int xx = call.cell->param;
  uint32_t n = 0;
  while (n + 1 < count && xx > env.points[n + 1].x) ++n;
  if (n + 1 >= count) {
    // Beyond the last point: the envelope ends at its last value.
    st.finished = 1;
    st.output = env.points[count - 1].y;
    st.next_point = count;
    return;
  }
  const int64_t y0 = env.points[n].y;
  const int64_t y1 = env.points[n + 1].y;
  const int64_t dx = static_cast<int64_t>(env.points[n + 1].x) - env.points[n].x;
  st.finished = 0;
  st.position = static_cast<uint32_t>(xx);
  st.slope = dx != 0 ? static_cast<int32_t>((y1 - y0) * 65536 / dx) : 0;
  // y comes from the file unchecked (0..65535): the 16.16 value wraps in 32
  // bits as the envelope step's does.
  const int64_t value = y0 * 65536 + (xx - static_cast<int64_t>(env.points[n].x)) * st.slope;
  st.value = static_cast<int32_t>(static_cast<uint32_t>(value));
  st.output = st.value >> 16;
  st.next_point = n + 1;
}

// Pxy: panning slide (memory; the slide runs on later ticks)
void PanningSlideRow(EffectCall& call) {
  if (call.cell->param == 0) return;
  call.channel->panning_slide_memory = call.cell->param;
  call.channel->flags |= UPDATE_PANNING;
}

// Rxy: multi retrig; R00 keeps both, otherwise both digits are taken together
void MultiRetrigRow(EffectCall& call) {
  if (call.cell->param == 0) return;
  call.channel->retrig_volume_change = static_cast<uint8_t>(HighDigit(call.cell->param));
  call.channel->retrig_interval = static_cast<uint8_t>(LowDigit(call.cell->param));
}

// Txy: tremor; T00 keeps both times, otherwise both digits are taken together
void TremorRow(EffectCall& call) {
  Channel& ch = *call.channel;
  if (call.cell->param != 0) {
    ch.tremor_on = static_cast<uint8_t>(HighDigit(call.cell->param));
    ch.tremor_off = static_cast<uint8_t>(LowDigit(call.cell->param));
  }
  TremorStep(ch);
}

// X1y: extra fine portamento up; X2y: extra fine portamento down
void ExtraFinePortaRow(EffectCall& call) {
  Channel& ch = *call.channel;
  const int y = LowDigit(call.cell->param);
  switch (HighDigit(call.cell->param)) {
    case 1:
      if (y != 0) ch.extra_fine_up_memory = static_cast<uint8_t>(y);
      ch.period = MovePeriod(ch.period, -static_cast<int64_t>(ch.extra_fine_up_memory));
      break;
    case 2:
      if (y != 0) ch.extra_fine_down_memory = static_cast<uint8_t>(y);
      ch.period = MovePeriod(ch.period, ch.extra_fine_down_memory);
      break;
    default:
      break;  // other X commands do nothing
  }
}

// ---- Later ticks ---------------------------------------------------------

// 0xy: arpeggio; the tick counter of the row picks 0, x or y semitones
void ArpeggioTick(EffectCall& call) {
  if (call.cell->param == 0) return;
  Channel& ch = *call.channel;
  ch.flags |= UPDATE_PITCH;
  const int phase = call.song->tick % 3;
  const int n =
      phase == 0 ? 0 : (phase == 1 ? HighDigit(call.cell->param) : LowDigit(call.cell->param));
  if (n == 0) return;
  if ((call.song->flags & 1) != 0) {
    ch.period_offset = 64 * n;
  } else {
    // Amiga periods shrink as the pitch rises; UpdateVoice counts the offset
    // with the opposite sign there.
    ch.period_offset =
        AmigaPeriod(ch.real_note + n, *call.sample) - AmigaPeriod(ch.real_note, *call.sample);
  }
}

// 1xx: portamento up, down to period 56 at most
void PortaUpTick(EffectCall& call) {
  Channel& ch = *call.channel;
  ch.period = MovePeriod(ch.period, -4 * static_cast<int64_t>(ch.porta_up_memory));
  if (ch.period < 56) ch.period = 56;
  ch.period_offset = 0;
  ch.flags |= UPDATE_PITCH;
}

// 2xx: portamento down, without an upper limit
void PortaDownTick(EffectCall& call) {
  Channel& ch = *call.channel;
  ch.period = MovePeriod(ch.period, 4 * static_cast<int64_t>(ch.porta_down_memory));
  ch.period_offset = 0;
  ch.flags |= UPDATE_PITCH;
}

// 3xx: tone portamento
void TonePortaTick(EffectCall& call) { TonePortaStep(*call.channel); }

// 4xy: vibrato
void VibratoTick(EffectCall& call) { VibratoStep(*call.channel); }

// 5xy: tone portamento and volume slide
void TonePortaVolumeSlideTick(EffectCall& call) {
  TonePortaStep(*call.channel);
  VolumeSlide(*call.channel);
}

// 6xy: vibrato and volume slide
void VibratoVolumeSlideTick(EffectCall& call) {
  VibratoStep(*call.channel);
  VolumeSlide(*call.channel);
}

// 7xy: tremolo
void TremoloTick(EffectCall& call) { TremoloStep(*call.channel); }

// Axy: volume slide
void VolumeSlideTick(EffectCall& call) { VolumeSlide(*call.channel); }

// Exy: extended commands, by x
void ExtendedTick(EffectCall& call) {
  const EffectHandler handler = kExtendedCommands[HighDigit(call.cell->param)].tick;
  if (handler != nullptr) handler(call);
}

// Hxy: global volume slide, up wins; within 0..64
void GlobalVolumeSlideTick(EffectCall& call) {
  Song& song = *call.song;
  const uint8_t memory = song.global_slide_memory;
  if (HighDigit(memory) != 0) {
    const int32_t up = song.global_volume + HighDigit(memory);
    song.global_volume = up > 64 ? 64 : up;
  } else {
    const int32_t down = song.global_volume - LowDigit(memory);
    song.global_volume = down < 0 ? 0 : down;
  }
}

// Pxy: panning slide, right wins; within 0..255
void PanningSlideTick(EffectCall& call) {
  Channel& ch = *call.channel;
  const uint8_t memory = ch.panning_slide_memory;
  if (HighDigit(memory) != 0) {
    ch.panning = ClampPanning(ch.panning + HighDigit(memory));
  } else {
    ch.panning = ClampPanning(ch.panning - LowDigit(memory));
  }
  ch.flags |= UPDATE_PANNING;
}

// Rxy: multi retrig; restarts the stored note every y ticks (never on tick 0)
void MultiRetrigTick(EffectCall& call) {
  Channel& ch = *call.channel;
  if (ch.retrig_interval == 0 || call.song->tick % ch.retrig_interval != 0) return;
  ch.flags |= UPDATE_TRIGGER;
  if (ch.retrig_volume_change != 0) {
    ch.volume = RetrigVolume(ch.retrig_volume_change, ch.volume);
    ch.flags |= UPDATE_VOLUME;
  }
}

// Txy: tremor
void TremorTick(EffectCall& call) { TremorStep(*call.channel); }

// ---- E commands, tick 0 ---------------------------------------------------

// E1y: fine portamento up
void FinePortaUpRow(EffectCall& call) {
  Channel& ch = *call.channel;
  if (LowDigit(call.cell->param) != 0)
    ch.fine_porta_up_memory = static_cast<uint8_t>(LowDigit(call.cell->param));
  ch.period = MovePeriod(ch.period, -4 * static_cast<int64_t>(ch.fine_porta_up_memory));
}

// E2y: fine portamento down
void FinePortaDownRow(EffectCall& call) {
  Channel& ch = *call.channel;
  if (LowDigit(call.cell->param) != 0)
    ch.fine_porta_down_memory = static_cast<uint8_t>(LowDigit(call.cell->param));
  ch.period = MovePeriod(ch.period, 4 * static_cast<int64_t>(ch.fine_porta_down_memory));
}

// E4y: vibrato control (low 4 bits of the waveform control)
void VibratoControlRow(EffectCall& call) {
  Channel& ch = *call.channel;
  ch.waveform_control =
      static_cast<uint8_t>((ch.waveform_control & 0xF0) | LowDigit(call.cell->param));
}

// E5y: set finetune. Writes the shared sample record: every later note of
// that sample, on any channel, plays with y/128 semitone (y = 0..15 as it
// is). The all-zero stand-in for a missing sample is silent and shared by
// every song, so it is left alone.
void SetFinetuneRow(EffectCall& call) {
  if (call.sample == &EmptySample) return;
  call.sample->finetune = static_cast<int8_t>(LowDigit(call.cell->param));
}

// E6y: pattern loop; E60 marks the loop row, E6y plays back to it y times
void PatternLoopRow(EffectCall& call) {
  Channel& ch = *call.channel;
  Song& song = *call.song;
  const int y = LowDigit(call.cell->param);
  if (y == 0) {
    ch.pattern_loop_row = song.row;
    return;
  }
  if (ch.pattern_loop_counter == 0) {
    ch.pattern_loop_counter = static_cast<uint8_t>(y);
    song.next_row = ch.pattern_loop_row;
  } else if (--ch.pattern_loop_counter != 0) {
    song.next_row = ch.pattern_loop_row;
  }
}

// E7y: tremolo control (high 4 bits of the waveform control)
void TremoloControlRow(EffectCall& call) {
  Channel& ch = *call.channel;
  ch.waveform_control =
      static_cast<uint8_t>((ch.waveform_control & 0x0F) | LowDigit(call.cell->param) << 4);
}

// E8y: set panning in steps of 16
void SetCoarsePanningRow(EffectCall& call) {
  call.channel->panning = 16 * LowDigit(call.cell->param);
  call.channel->flags |= UPDATE_PANNING;
}

// EAy: fine volume slide up; EA0 and EB0 repeat the last fine slide
void FineVolumeUpRow(EffectCall& call) {
  Channel& ch = *call.channel;
  if (LowDigit(call.cell->param) != 0)
    ch.fine_volume_slide_memory = static_cast<int8_t>(-LowDigit(call.cell->param));
  ch.volume -= ch.fine_volume_slide_memory;
}

// EBy: fine volume slide down (the same signed memory as EAy)
void FineVolumeDownRow(EffectCall& call) {
  Channel& ch = *call.channel;
  if (LowDigit(call.cell->param) != 0)
    ch.fine_volume_slide_memory = static_cast<int8_t>(LowDigit(call.cell->param));
  ch.volume -= ch.fine_volume_slide_memory;
}

// EDy: note delay, tick 0: the voice goes on with what it played before
// the cell; the cell's note starts on tick y
void NoteDelayRow(EffectCall& call) {
  Channel& ch = *call.channel;
  ch.period = call.previous_period;
  ch.volume = call.previous_volume;
  ch.panning = call.previous_panning;
  ch.flags = 0;
}

// EEy: pattern delay of y rows' worth of ticks (EE0 cancels an earlier one)
void PatternDelayRow(EffectCall& call) {
  call.song->pattern_delay = LowDigit(call.cell->param) * call.song->speed;
}

// ---- E commands, later ticks ----------------------------------------------

// E9y: retrigger every y ticks
void RetriggerTick(EffectCall& call) {
  const int y = LowDigit(call.cell->param);
  if (y == 0 || call.song->tick % y != 0) return;
  call.channel->flags |= UPDATE_TRIGGER | UPDATE_PITCH | UPDATE_VOLUME;
}

// ECy: note cut on tick y (EC0 does nothing)
void NoteCutTick(EffectCall& call) {
  if (call.song->tick != LowDigit(call.cell->param)) return;
  call.channel->volume = 0;
  call.channel->flags |= UPDATE_VOLUME;
}

// The delayed start of EDy's note: as an instrument number would, but the
// panning stays and the volume envelope starts at full or at nothing.
void StartDelayedNote(EffectCall& call) {
  Channel& ch = *call.channel;
  ch.volume = call.sample->volume;
  ch.volume_envelope.output = ch.volume_envelope.output > 9 ? 64 : 0;
  RestartEnvelopesAndVibrato(ch);
  ch.period = ch.note_period;
  ch.flags |= UPDATE_TRIGGER | UPDATE_PITCH | UPDATE_VOLUME;
  VolumeColumnRow(call.cell->volume, ch);
}

// EDy: note delay, later ticks: the note starts on tick y; on the other
// ticks nothing of the channel reaches the voice but its pitch
void NoteDelayTick(EffectCall& call) {
  if (call.song->tick == LowDigit(call.cell->param)) {
    StartDelayedNote(call);
  } else {
    call.channel->flags = 0;
  }
}

}  // namespace

int WaveformValue(int control, int position) {
  const int p = position & 63;
  switch (control & 3) {
    case 0:
      return kWaveSine[p];
    case 1:
      // The second half continues far below -128, as the ramp always has.
      return p < 32 ? -4 * p : -(255 + 4 * p);
    default:
      return p < 32 ? 127 : -127;  // 3 is a square as well: there is no random waveform
  }
}

void VibratoStep(Channel& ch) {
  const int w = WaveformValue(ch.waveform_control & 15, ch.vibrato_position);
  ch.vibrato_position = static_cast<uint8_t>((ch.vibrato_position + ch.vibrato_speed) & 63);
  ch.period_offset = (ch.vibrato_depth * w) >> 6;
  ch.flags |= UPDATE_PITCH;
}

void TremoloStep(Channel& ch) {
  const int w = WaveformValue(ch.waveform_control >> 4, ch.tremolo_position);
  ch.tremolo_position = static_cast<uint8_t>((ch.tremolo_position + ch.tremolo_speed) & 63);
  ch.volume_offset = (ch.tremolo_depth * w) >> 5;
  ch.flags |= UPDATE_VOLUME;
}

void TonePortaStep(Channel& ch) {
  ch.flags |= UPDATE_PITCH;
  const int64_t d = 4 * static_cast<int64_t>(ch.porta_speed);
  if (ch.period > ch.porta_target) {
    ch.period = MovePeriod(ch.period, -d);
    if (ch.period < ch.porta_target) ch.period = ch.porta_target;
  } else {
    ch.period = MovePeriod(ch.period, d);
    if (ch.period > ch.porta_target) ch.period = ch.porta_target;
  }
}

void TremorStep(Channel& ch) {
  ch.flags |= UPDATE_VOLUME;
  if (ch.tremor_counter > ch.tremor_on) {
    // Silent for this tick: the offset cancels the volume as UpdateVoice
    // will limit it, so a slide in the same cell cannot leave a remainder.
    const int32_t limited = ch.volume < 0 ? 0 : (ch.volume > 64 ? 64 : ch.volume);
    ch.volume_offset = -limited;
  }
  if (ch.tremor_counter > ch.tremor_on + ch.tremor_off) {
    ch.tremor_counter = 0;
  } else {
    ++ch.tremor_counter;
  }
}

void VolumeColumnRow(uint8_t byte, Channel& ch) {
  const int y = byte & 15;
  switch (byte >> 4) {
    case 0x1:
    case 0x2:
    case 0x3:
    case 0x4:
      ch.volume = byte - 0x10;  // set volume 0..63
      break;
    case 0x5:
      if (byte == 0x50) ch.volume = 64;  // set volume 64; 0x51..0x5F do nothing
      break;
    case 0x6:
    case 0x8:
      ch.volume -= y;  // volume slide down (also on later ticks) and fine slide down
      break;
    case 0x7:
    case 0x9:
      ch.volume += y;  // volume slide up (also on later ticks) and fine slide up
      break;
    case 0xA:
      ch.vibrato_speed = static_cast<uint8_t>(y);  // 0 included
      break;
    case 0xB:
      ch.vibrato_depth = static_cast<uint8_t>(y);  // 0 included; the step waits for tick 1
      break;
    case 0xC:
      ch.panning = 16 * y;
      ch.flags |= UPDATE_PANNING;
      break;
    case 0xD:
      ch.panning = ClampPanning(ch.panning - y);
      ch.flags |= UPDATE_PANNING;
      break;
    case 0xE:
      ch.panning = ClampPanning(ch.panning + y);
      ch.flags |= UPDATE_PANNING;
      break;
    case 0xF:
      // Tone portamento without making a tone-portamento row: a note in the
      // cell takes its period at once, and only the sample does not restart.
      if (y != 0) ch.porta_speed = static_cast<uint8_t>(16 * y);
      ch.flags &= static_cast<uint8_t>(~UPDATE_TRIGGER);
      AimTonePorta(ch);
      break;
    default:
      break;  // 0x00..0x0F: nothing
  }
}

void VolumeColumnTick(uint8_t byte, Channel& ch) {
  const int y = byte & 15;
  switch (byte >> 4) {
    case 0x6:
      ch.volume -= y;
      ch.flags |= UPDATE_VOLUME;
      break;
    case 0x7:
      ch.volume += y;
      ch.flags |= UPDATE_VOLUME;
      break;
    case 0xB:
      ch.vibrato_depth = static_cast<uint8_t>(y);
      VibratoStep(ch);
      break;
    case 0xD:
      ch.panning = ClampPanning(ch.panning - y);
      ch.flags |= UPDATE_PANNING;
      break;
    case 0xE:
      ch.panning = ClampPanning(ch.panning + y);
      ch.flags |= UPDATE_PANNING;
      break;
    case 0xF:
      TonePortaStep(ch);
      break;
    default:
      break;  // the other commands act on tick 0 only
  }
}

const EffectHandler kRowEffects[kRowEffectCount] = {
    nullptr,                  // 0xy: arpeggio (later ticks only)
    PortaUpRow,               // 1xx
    PortaDownRow,             // 2xx
    TonePortaRow,             // 3xx
    VibratoRow,               // 4xy
    TonePortaVolumeSlideRow,  // 5xy
    VibratoVolumeSlideRow,    // 6xy
    TremoloRow,               // 7xy
    SetPanningRow,            // 8xx
    SampleOffsetRow,          // 9xx
    VolumeSlideRow,           // Axy
    PositionJumpRow,          // Bxx
    SetVolumeRow,             // Cxx
    PatternBreakRow,          // Dxy
    ExtendedRow,              // Exy
    SetSpeedRow,              // Fxx
    SetGlobalVolumeRow,       // Gxx
    GlobalVolumeSlideRow,     // Hxy
    nullptr,                  // I
    nullptr,                  // J
    nullptr,                  // Kxx: its key-off is part of the row's processing
    SetEnvelopePositionRow,   // Lxx
    nullptr,                  // M
    nullptr,                  // N
    nullptr,                  // O
    PanningSlideRow,          // Pxy
    nullptr,                  // Q
    MultiRetrigRow,           // Rxy
    nullptr,                  // S
    TremorRow,                // Txy
    nullptr,                  // U
    nullptr,                  // V
    nullptr,                  // W
    ExtraFinePortaRow,        // X1y, X2y
};

const EffectHandler kTickEffects[kTickEffectCount] = {
    ArpeggioTick,              // 0xy
    PortaUpTick,               // 1xx
    PortaDownTick,             // 2xx
    TonePortaTick,             // 3xx
    VibratoTick,               // 4xy
    TonePortaVolumeSlideTick,  // 5xy
    VibratoVolumeSlideTick,    // 6xy
    TremoloTick,               // 7xy
    nullptr,                   // 8xx
    nullptr,                   // 9xx
    VolumeSlideTick,           // Axy
    nullptr,                   // Bxx
    nullptr,                   // Cxx
    nullptr,                   // Dxy
    ExtendedTick,              // Exy
    nullptr,                   // Fxx
    nullptr,                   // Gxx
    GlobalVolumeSlideTick,     // Hxy
    nullptr,                   // I
    nullptr,                   // J
    nullptr,                   // K
    nullptr,                   // Lxx
    nullptr,                   // M
    nullptr,                   // N
    nullptr,                   // O
    PanningSlideTick,          // Pxy
    nullptr,                   // Q
    MultiRetrigTick,           // Rxy
    nullptr,                   // S
    TremorTick,                // Txy
};

const ExtendedCommand kExtendedCommands[16] = {
    {nullptr, nullptr},              // E0y: nothing
    {FinePortaUpRow, nullptr},       // E1y
    {FinePortaDownRow, nullptr},     // E2y
    {nullptr, nullptr},              // E3y: glissando control, not played
    {VibratoControlRow, nullptr},    // E4y
    {SetFinetuneRow, nullptr},       // E5y
    {PatternLoopRow, nullptr},       // E6y
    {TremoloControlRow, nullptr},    // E7y
    {SetCoarsePanningRow, nullptr},  // E8y
    {nullptr, RetriggerTick},        // E9y
    {FineVolumeUpRow, nullptr},      // EAy
    {FineVolumeDownRow, nullptr},    // EBy
    {nullptr, NoteCutTick},          // ECy
    {NoteDelayRow, NoteDelayTick},   // EDy
    {PatternDelayRow, nullptr},      // EEy
    {nullptr, nullptr},              // EFy: nothing
};
