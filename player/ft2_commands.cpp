// FastTracker 2's effect commands and volume column (ft2.h).
//
// The channel's volume and period are FT2's "real" values, which slides
// change; volume + volume_offset and period + period_offset are the values
// played, which vibrato, arpeggio, glissando, tremolo and tremor set and
// which last until a command sets them again. Ticks are counted within the
// current pass of the row (song.tick; 0 on a pass's first tick); FT2 counts
// them down from the speed, which is what the arpeggio reads.
#include <cstdlib>

#include "player/ft2.h"
#include "player/voice_update.h"

namespace {

int HighDigit(uint8_t param) { return param >> 4; }
int LowDigit(uint8_t param) { return param & 15; }

// FT2's sine for vibrato and tremolo: a half wave, 32 steps, 0..255.
constexpr uint8_t kVibratoSine[32] = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212,
                                      224, 235, 244, 250, 253, 255, 253, 250, 244, 235, 224,
                                      212, 197, 180, 161, 141, 120, 97,  74,  49,  24};

// The arpeggio's step by FT2's down-counting tick (speed - tick): 0 the
// note, 1 the first digit, 2 and above the second. Past 15 FT2 reads on into
// the vibrato sine that follows its table, as every FT2 song heard it.
constexpr uint8_t kArpeggioSteps[32] = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0,
                                        0, 24, 49, 74, 97, 120, 141, 161, 180, 197, 212,
                                        224, 235, 244, 250, 253};

// FT2's period limits for slides: at least 1, at most 31999.
constexpr int32_t kLowestPeriod = 1;
constexpr int32_t kHighestPeriod = 32000 - 1;

// Every command that sets the volume sets the one played too, so it ends a
// tremor's silence, as in FT2 (Cxx and a delayed note's volume included).
void SetVolume(Channel& ch, int32_t volume) {
  ch.volume = volume < 0 ? 0 : (volume > 64 ? 64 : volume);
  ch.ft2.tremor_muted = false;
  ch.flags |= UPDATE_VOLUME;
}

// A slide's period, which the channel then plays as it is (a glissando's
// semitone no longer holds).
void SetPeriod(Channel& ch, int32_t period) {
  ch.period = period;
  ch.ft2.glissando_period = 0;
  ch.flags |= UPDATE_PITCH;
}

void SetPanning(Channel& ch, int32_t panning) {
  ch.panning = panning < 0 ? 0 : (panning > 255 ? 255 : panning);
  ch.flags |= UPDATE_PANNING;
}

// A volume or panning that is set rather than slid: it is heard at once.
void SetVolumeAtOnce(Channel& ch, int32_t volume) {
  SetVolume(ch, volume);
  ch.flags |= UPDATE_QUICK;
}

void SetPanningAtOnce(Channel& ch, int32_t panning) {
  SetPanning(ch, panning);
  ch.flags |= UPDATE_QUICK;
}

// The value of the vibrato or tremolo waveform `control` (0..3) at
// `position` (0..63), 0..255, and whether it counts down (second half).
int WaveformMagnitude(int control, int position) {
  const int step = position & 31;
  switch (control & 3) {
    case 0:
      return kVibratoSine[step];
    case 1:
      return step << 3;  // the caller turns the second half around
    default:
      return 255;
  }
}

// The speed and depth memories of 4xy and 7xy: each nonzero digit replaces
// its own.
void StoreSpeedAndDepth(uint8_t param, uint8_t& speed, uint8_t& depth) {
  if (HighDigit(param) != 0) speed = static_cast<uint8_t>(HighDigit(param));
  if (LowDigit(param) != 0) depth = static_cast<uint8_t>(LowDigit(param));
}

// Axy, 5xy, 6xy: the volume slide (one memory for the three); up wins.
void VolumeSlide(Channel& ch, uint8_t param) {
  if (param == 0) param = ch.volume_slide_memory;
  ch.volume_slide_memory = param;
  if (HighDigit(param) == 0) {
    SetVolume(ch, ch.volume - param);
  } else {
    SetVolume(ch, ch.volume + HighDigit(param));
  }
}

// The volume column's left pan slide: FT2 adds 256 - y and takes a sum
// below 256 as 0, so a slide of 0 goes hard left (Pxy slides by y).
int32_t PanLeft(int32_t panning, int y) {
  const int32_t sum = static_cast<uint8_t>(-y) + panning;
  return sum < 256 ? 0 : sum - 256;
}

// Restarts the sample of the channel's last note where it stands (E9y, Rxy).
void Retrigger(EffectCall& call) { Ft2StartNote(*call.song, *call.channel, 0, 0, 0); }

// ---- A row's first tick -----------------------------------------------------

// 3xx: tone portamento speed (the target was set with the row's note); a
// tone portamento in the volume column sets the speed instead
void TonePortaRow(EffectCall& call) {
  if ((call.channel->ft2.volume_column >> 4) == 0xF) return;
  if (call.cell->param != 0) call.channel->porta_speed = call.cell->param;
}

// 8xx: set panning
void SetPanningRow(EffectCall& call) { SetPanningAtOnce(*call.channel, call.cell->param); }

// Bxx: position jump: the row's end leads to row 0 of order xx
void PositionJumpRow(EffectCall& call) {
  Ft2Position& pos = call.song->ft2;
  pos.jump_order = call.cell->param;
  pos.break_row = 0;
  pos.position_jump = true;
}

// Cxx: set volume, at most 64
void SetVolumeRow(EffectCall& call) { SetVolumeAtOnce(*call.channel, call.cell->param); }

// Dxy: pattern break to row 10x + y of the next order; FT2 takes a row
// beyond 63 as row 0
void PatternBreakRow(EffectCall& call) {
  Ft2Position& pos = call.song->ft2;
  const int row = 10 * HighDigit(call.cell->param) + LowDigit(call.cell->param);
  pos.break_row = row <= 63 ? row : 0;
  pos.position_jump = true;
}

// Fxx: set speed (below 32) or BPM; FT2 ignores F00, so a song that ends
// with it plays on at its speed
void SetSpeedRow(EffectCall& call) {
  if (call.cell->param == 0) return;
  if (call.cell->param < 32) {
    call.song->speed = call.cell->param;
  } else {
    SetBpm(*call.song, call.cell->param);
  }
}

// FT2 marks every channel's volume for its voice when the global volume
// changes: the channels from this one on take the new value at once, the
// ones before it give their voices, at the end of the tick, the volume they
// worked out with the value they saw (Ft2AdvanceTick).
void MarkGlobalVolumeChange(EffectCall& call) {
  Ft2Position& pos = call.song->ft2;
  if (pos.global_volume_channel < 0) {
    pos.global_volume_channel = static_cast<int32_t>(call.channel - call.song->channels);
  }
}

// Gxx: set global volume, at most 64
void SetGlobalVolumeRow(EffectCall& call) {
  call.song->global_volume = call.cell->param < 64 ? call.cell->param : 64;
  MarkGlobalVolumeChange(call);
}

// Lxx: set envelope positions
void SetEnvelopePositionRow(EffectCall& call) {
  Ft2SetEnvelopePosition(*call.channel, *call.instrument, call.cell->param);
}

// Rxy on the first tick: counts toward the retrigger unless the volume
// column holds something
void MultiRetrigRow(EffectCall& call);

// X1y, X2y: extra fine portamento up and down
void ExtraFinePortaRow(EffectCall& call) {
  Channel& ch = *call.channel;
  const int y = LowDigit(call.cell->param);
  if (HighDigit(call.cell->param) == 1) {
    if (y != 0) ch.extra_fine_up_memory = static_cast<uint8_t>(y);
    const int32_t p = ch.period - ch.extra_fine_up_memory;
    SetPeriod(ch, p < kLowestPeriod ? kLowestPeriod : p);
  } else if (HighDigit(call.cell->param) == 2) {
    if (y != 0) ch.extra_fine_down_memory = static_cast<uint8_t>(y);
    const int32_t p = ch.period + ch.extra_fine_down_memory;
    SetPeriod(ch, p > kHighestPeriod ? kHighestPeriod : p);
  }
}

// Exy on the first tick, by x
void ExtendedRow(EffectCall& call) {
  Channel& ch = *call.channel;
  Song& song = *call.song;
  const int y = LowDigit(call.cell->param);
  switch (HighDigit(call.cell->param)) {
    case 0x1: {  // E1y: fine portamento up
      if (y != 0) ch.fine_porta_up_memory = static_cast<uint8_t>(y);
      const int32_t p = ch.period - 4 * ch.fine_porta_up_memory;
      SetPeriod(ch, p < kLowestPeriod ? kLowestPeriod : p);
      break;
    }
    case 0x2: {  // E2y: fine portamento down
      if (y != 0) ch.fine_porta_down_memory = static_cast<uint8_t>(y);
      const int32_t p = ch.period + 4 * ch.fine_porta_down_memory;
      SetPeriod(ch, p > kHighestPeriod ? kHighestPeriod : p);
      break;
    }
    case 0x3:  // E3y: glissando control; E30 plays the slide's own period again
      ch.ft2.glissando = static_cast<uint8_t>(y);
      if (y == 0) ch.ft2.glissando_period = 0;
      break;
    case 0x4:  // E4y: vibrato control
      ch.waveform_control = static_cast<uint8_t>((ch.waveform_control & 0xF0) | y);
      break;
    case 0x6:  // E6y: pattern loop; the loop row stays the break row
      if (y == 0) {
        ch.pattern_loop_row = song.row;
      } else if (ch.pattern_loop_counter == 0) {
        ch.pattern_loop_counter = static_cast<uint8_t>(y);
        song.ft2.break_row = ch.pattern_loop_row;
        song.ft2.loop_jump = true;
      } else if (--ch.pattern_loop_counter != 0) {
        song.ft2.break_row = ch.pattern_loop_row;
        song.ft2.loop_jump = true;
      }
      break;
    case 0x7:  // E7y: tremolo control
      ch.waveform_control = static_cast<uint8_t>((ch.waveform_control & 0x0F) | y << 4);
      break;
    case 0x9:  // E90 retriggers on the first tick; E9y (y > 0) waits for its ticks
      if (y == 0) {
        Retrigger(call);
        Ft2RestartInstrument(ch);
      }
      break;
    case 0xA:  // EAy: fine volume slide up (its own memory)
      if (y != 0) ch.ft2.fine_volume_up_memory = static_cast<uint8_t>(y);
      SetVolume(ch, ch.volume + ch.ft2.fine_volume_up_memory);
      break;
    case 0xB:  // EBy: fine volume slide down (its own memory)
      if (y != 0) ch.ft2.fine_volume_down_memory = static_cast<uint8_t>(y);
      SetVolume(ch, ch.volume - ch.ft2.fine_volume_down_memory);
      break;
    case 0xC:  // EC0 cuts on the first tick; ECy on tick y
      if (y == 0) SetVolumeAtOnce(ch, 0);
      break;
    case 0xE:  // EEy: pattern delay of y more passes (the rightmost counts)
      song.ft2.delay = y + 1;
      break;
    default:  // E5y (with the note), EDy (with the row), E0y, EFy; FT2 has no
              // E8y (other players pan with it)
      break;
  }
}

// ---- Later ticks --------------------------------------------------------------

// 0xy: arpeggio, by FT2's down-counting tick; the slid note rounded to its
// semitone
void ArpeggioTick(EffectCall& call) {
  Channel& ch = *call.channel;
  const Song& song = *call.song;
  if (call.cell->param == 0) return;
  ch.ft2.glissando_period = 0;
  const int countdown = (song.speed - song.tick) & 31;
  const int step = kArpeggioSteps[countdown];
  if (step == 0) {
    ch.period_offset = 0;
  } else {
    const int semitones = step == 1 ? HighDigit(call.cell->param) : LowDigit(call.cell->param);
    ch.period_offset = Ft2RoundedPeriod(song, ch.period, semitones, ch.ft2.finetune) - ch.period;
  }
  ch.flags |= UPDATE_PITCH;
}

// 1xx: portamento up, to period 1 at most
void PortaUpTick(EffectCall& call) {
  Channel& ch = *call.channel;
  if (call.cell->param != 0) ch.porta_up_memory = call.cell->param;
  const int32_t p = ch.period - 4 * ch.porta_up_memory;
  SetPeriod(ch, p < kLowestPeriod ? kLowestPeriod : p);
}

// 2xx: portamento down, to period 31999 at most
void PortaDownTick(EffectCall& call) {
  Channel& ch = *call.channel;
  if (call.cell->param != 0) ch.porta_down_memory = call.cell->param;
  const int32_t p = ch.period + 4 * ch.porta_down_memory;
  SetPeriod(ch, p > kHighestPeriod ? kHighestPeriod : p);
}

// 3xx: tone portamento; beside the volume column's M0 only that one steps
// (with Mx, x > 0, both do, so the slide runs at twice Mx's speed)
void TonePortaTick(EffectCall& call) {
  if (call.channel->ft2.volume_column == 0xF0) return;
  Ft2TonePortaStep(*call.song, *call.channel);
}

// 4xy: vibrato (memories each tick, then the step)
void VibratoTick(EffectCall& call) {
  Channel& ch = *call.channel;
  StoreSpeedAndDepth(call.cell->param, ch.vibrato_speed, ch.vibrato_depth);
  Ft2VibratoStep(ch, true);
}

// 5xy: tone portamento and volume slide
void TonePortaVolumeSlideTick(EffectCall& call) {
  Ft2TonePortaStep(*call.song, *call.channel);
  VolumeSlide(*call.channel, call.cell->param);
}

// 6xy: vibrato and volume slide
void VibratoVolumeSlideTick(EffectCall& call) {
  Ft2VibratoStep(*call.channel, true);
  VolumeSlide(*call.channel, call.cell->param);
}

// The tremolo for this tick, moving on only on later ticks. FT2 turns the
// ramp's second half by the vibrato's position, not the tremolo's.
void TremoloStep(Channel& ch, bool advance) {
  const int control = ch.waveform_control >> 4;
  int w = WaveformMagnitude(control, ch.tremolo_position);
  if ((control & 3) == 1 && ch.vibrato_position >= 32) w = 255 - w;
  const int amount = (w * ch.tremolo_depth) >> 6;
  int32_t volume = ch.tremolo_position >= 32 ? ch.volume - amount : ch.volume + amount;
  volume = volume < 0 ? 0 : (volume > 64 ? 64 : volume);
  ch.volume_offset = volume - ch.volume;
  ch.flags |= UPDATE_VOLUME;
  if (advance) {
    ch.tremolo_position = static_cast<uint8_t>((ch.tremolo_position + ch.tremolo_speed) & 63);
  }
}

// 4xy on the first tick: the memories, and the vibrato where it stands
void VibratoRow(EffectCall& call) {
  Channel& ch = *call.channel;
  StoreSpeedAndDepth(call.cell->param, ch.vibrato_speed, ch.vibrato_depth);
  Ft2VibratoStep(ch, false);
}

// 6xy on the first tick: the vibrato where it stands
void VibratoVolumeSlideRow(EffectCall& call) { Ft2VibratoStep(*call.channel, false); }

// 7xy on the first tick: the memories, and the tremolo where it stands
void TremoloRow(EffectCall& call) {
  Channel& ch = *call.channel;
  StoreSpeedAndDepth(call.cell->param, ch.tremolo_speed, ch.tremolo_depth);
  TremoloStep(ch, false);
}

// 7xy: tremolo
void TremoloTick(EffectCall& call) {
  Channel& ch = *call.channel;
  StoreSpeedAndDepth(call.cell->param, ch.tremolo_speed, ch.tremolo_depth);
  TremoloStep(ch, true);
}

// Axy: volume slide
void VolumeSlideTick(EffectCall& call) { VolumeSlide(*call.channel, call.cell->param); }

// Exy on later ticks, by x
void ExtendedTick(EffectCall& call) {
  Channel& ch = *call.channel;
  const Song& song = *call.song;
  const int y = LowDigit(call.cell->param);
  switch (HighDigit(call.cell->param)) {
    case 0x9:  // E9y: retrigger every y ticks of the pass
      if (y != 0 && song.tick % y == 0) {
        Retrigger(call);
        Ft2RestartInstrument(ch);
      }
      break;
    case 0xC:  // ECy: note cut on tick y
      if (song.tick == y) SetVolumeAtOnce(ch, 0);
      break;
    case 0xD:  // EDy: the delayed cell starts on tick y (of every pass)
      if (song.tick == y) {
        Ft2StartNote(*call.song, ch, ch.ft2.cell_note, 0, 0);
        if (ch.ft2.cell_instrument != 0) Ft2ResetVolumes(ch);
        Ft2RestartInstrument(ch);
        const uint8_t volume = ch.ft2.volume_column;
        if (volume >= 0x10 && volume <= 0x50) {
          SetVolumeAtOnce(ch, volume - 0x10);
        } else if (volume >= 0xC0 && volume <= 0xCF) {
          SetPanningAtOnce(ch, (volume & 15) << 4);
        }
      }
      break;
    default:
      break;
  }
}

// Hxy: global volume slide (a memory per channel); up wins
void GlobalVolumeSlideTick(EffectCall& call) {
  Channel& ch = *call.channel;
  Song& song = *call.song;
  uint8_t param = call.cell->param;
  if (param == 0) param = ch.ft2.global_slide_memory;
  ch.ft2.global_slide_memory = param;
  if (HighDigit(param) != 0) {
    const int32_t up = song.global_volume + HighDigit(param);
    song.global_volume = up > 64 ? 64 : up;
  } else {
    const int32_t down = song.global_volume - LowDigit(param);
    song.global_volume = down < 0 ? 0 : down;
  }
  MarkGlobalVolumeChange(call);
}

// Kxx: key-off on tick xx
void KeyOffTick(EffectCall& call) {
  if (call.song->tick == (call.cell->param & 31)) Ft2KeyOff(*call.channel);
}

// Pxy: panning slide (its own memory); right wins; P00 before any Pxy
// does nothing
void PanningSlideTick(EffectCall& call) {
  Channel& ch = *call.channel;
  uint8_t param = call.cell->param;
  if (param == 0) param = ch.panning_slide_memory;
  ch.panning_slide_memory = param;
  if (HighDigit(param) == 0) {
    SetPanning(ch, ch.panning - param);
  } else {
    SetPanning(ch, ch.panning + HighDigit(param));
  }
}

// Rxy: multi retrig by FT2's counter: every y ticks (counting the first
// tick of the row), with the volume change x; each digit keeps its memory
void MultiRetrigTick(EffectCall& call) {
  Channel& ch = *call.channel;
  const uint8_t param = call.cell->param;
  if (LowDigit(param) != 0) ch.retrig_interval = static_cast<uint8_t>(LowDigit(param));
  if (HighDigit(param) != 0) ch.retrig_volume_change = static_cast<uint8_t>(HighDigit(param));
  const int count = ch.ft2.retrig_counter + 1;
  if (count < ch.retrig_interval) {
    ch.ft2.retrig_counter = static_cast<uint8_t>(count);
    return;
  }
  ch.ft2.retrig_counter = 0;
  int32_t v = ch.volume;
  switch (ch.retrig_volume_change) {
    case 0x1: v -= 1; break;
    case 0x2: v -= 2; break;
    case 0x3: v -= 4; break;
    case 0x4: v -= 8; break;
    case 0x5: v -= 16; break;
    case 0x6: v = (v >> 1) + (v >> 3) + (v >> 4); break;  // about two thirds
    case 0x7: v >>= 1; break;
    case 0x9: v += 1; break;
    case 0xA: v += 2; break;
    case 0xB: v += 4; break;
    case 0xC: v += 8; break;
    case 0xD: v += 16; break;
    case 0xE: v = (v >> 1) + v; break;
    case 0xF: v += v; break;
    default: break;  // 0 and 8 keep the volume
  }
  SetVolume(ch, v);
  const uint8_t volume = ch.ft2.volume_column;
  if (volume >= 0x10 && volume <= 0x50) {
    SetVolumeAtOnce(ch, volume - 0x10);
  } else if (volume >= 0xC0 && volume <= 0xCF) {
    SetPanningAtOnce(ch, (volume & 15) << 4);
  }
  Retrigger(call);
}

void MultiRetrigRow(EffectCall& call) {
  if (call.channel->ft2.volume_column == 0) MultiRetrigTick(call);
}

// Txy: tremor: x + 1 ticks sounding, y + 1 silent, counted down from the
// phase's start; T00 takes the last parameter
void TremorTick(EffectCall& call) {
  Channel& ch = *call.channel;
  uint8_t param = call.cell->param;
  if (param == 0) param = static_cast<uint8_t>(ch.tremor_on << 4 | ch.tremor_off);
  ch.tremor_on = static_cast<uint8_t>(HighDigit(param));
  ch.tremor_off = static_cast<uint8_t>(LowDigit(param));
  uint8_t sounding = ch.ft2.tremor_position & 0x80;
  int left = (ch.ft2.tremor_position & 0x7F) - 1;
  if (left < 0) {
    if (sounding != 0) {
      sounding = 0;
      left = ch.tremor_off;
    } else {
      sounding = 0x80;
      left = ch.tremor_on;
    }
  }
  ch.ft2.tremor_position = static_cast<uint8_t>(sounding | (left & 0x7F));
  ch.ft2.tremor_muted = sounding == 0;
  ch.flags |= UPDATE_VOLUME | UPDATE_QUICK;
}

}  // namespace

void Ft2TonePortaStep(const Song& song, Channel& ch) {
  Ft2Channel& f = ch.ft2;
  // The direction was settled when the target was set (none when the note
  // played the target already), and points up once the target is reached:
  // a period that another slide carried past the target jumps back to it.
  if (f.porta_direction == 0) return;
  const int32_t speed = 4 * ch.porta_speed;
  if (f.porta_direction > 1) {
    ch.period -= speed;
    if (ch.period <= ch.porta_target) {
      f.porta_direction = 1;
      ch.period = ch.porta_target;
    }
  } else {
    ch.period += speed;
    if (ch.period >= ch.porta_target) {
      f.porta_direction = 1;
      ch.period = ch.porta_target;
    }
  }
  // With glissando the slide is heard in semitones, the nearest one to the
  // period (a tie goes to the lower note); the channel keeps playing it past
  // the slide's rows.
  f.glissando_period = f.glissando != 0 ? Ft2RoundedPeriod(song, ch.period, 0, f.finetune) : 0;
  ch.flags |= UPDATE_PITCH;
}

void Ft2VibratoStep(Channel& ch, bool advance) {
  const int control = ch.waveform_control & 15;
  int w = WaveformMagnitude(control, ch.vibrato_position);
  if ((control & 3) == 1 && ch.vibrato_position >= 32) w = 255 - w;
  const int amount = (w * ch.vibrato_depth) >> 5;
  // The period rises first: the pitch falls first.
  ch.period_offset = ch.vibrato_position >= 32 ? -amount : amount;
  ch.ft2.glissando_period = 0;
  ch.flags |= UPDATE_PITCH;
  if (advance) {
    ch.vibrato_position = static_cast<uint8_t>((ch.vibrato_position + ch.vibrato_speed) & 63);
  }
}

void Ft2VolumeColumnRow(EffectCall& call) {
  Channel& ch = *call.channel;
  const uint8_t byte = ch.ft2.volume_column;
  const int y = byte & 15;
  switch (byte >> 4) {
    case 0x1:
    case 0x2:
    case 0x3:
    case 0x4:
    case 0x5:
      if (byte <= 0x50) SetVolumeAtOnce(ch, byte - 0x10);
      break;
    case 0x8:  // fine volume slide down
      SetVolume(ch, ch.volume - y);
      break;
    case 0x9:  // fine volume slide up
      SetVolume(ch, ch.volume + y);
      break;
    case 0xA:  // set vibrato speed
      if (y != 0) ch.vibrato_speed = static_cast<uint8_t>(y);
      break;
    case 0xB:  // vibrato: the depth, and the vibrato where it stands
      if (y != 0) ch.vibrato_depth = static_cast<uint8_t>(y);
      Ft2VibratoStep(ch, false);
      break;
    case 0xC:  // set panning
      SetPanningAtOnce(ch, y << 4);
      break;
    case 0xF:  // tone portamento speed (the row's note set the target)
      if (y != 0) ch.porta_speed = static_cast<uint8_t>(y << 4);
      break;
    default:  // slides act on later ticks only
      break;
  }
}

void Ft2VolumeColumnTick(EffectCall& call) {
  Channel& ch = *call.channel;
  const uint8_t byte = ch.ft2.volume_column;
  const int y = byte & 15;
  switch (byte >> 4) {
    case 0x6:  // volume slide down
      SetVolume(ch, ch.volume - y);
      break;
    case 0x7:  // volume slide up
      SetVolume(ch, ch.volume + y);
      break;
    case 0xB:  // vibrato
      Ft2VibratoStep(ch, true);
      break;
    case 0xD:  // panning slide left (no memory: 0 goes hard left)
      SetPanning(ch, PanLeft(ch.panning, y));
      break;
    case 0xE:  // panning slide right
      SetPanning(ch, ch.panning + y);
      break;
    case 0xF:  // tone portamento
      Ft2TonePortaStep(*call.song, ch);
      break;
    default:
      break;
  }
}

const EffectHandler kFt2RowEffects[kRowEffectCount] = {
    nullptr,                 // 0xy: the period goes back at the next row
    nullptr,                 // 1xx: later ticks
    nullptr,                 // 2xx: later ticks
    TonePortaRow,            // 3xx
    VibratoRow,              // 4xy
    nullptr,                 // 5xy: later ticks
    VibratoVolumeSlideRow,   // 6xy
    TremoloRow,              // 7xy
    SetPanningRow,           // 8xx
    nullptr,                 // 9xx: with the note
    nullptr,                 // Axy: later ticks
    PositionJumpRow,         // Bxx
    SetVolumeRow,            // Cxx
    PatternBreakRow,         // Dxy
    ExtendedRow,             // Exy
    SetSpeedRow,             // Fxx
    SetGlobalVolumeRow,      // Gxx
    nullptr,                 // Hxy: later ticks
    nullptr,                 // I
    nullptr,                 // J
    nullptr,                 // Kxx: K00 with the row's notes, others on their tick
    SetEnvelopePositionRow,  // Lxx
    nullptr,                 // M
    nullptr,                 // N
    nullptr,                 // O
    nullptr,                 // Pxy: later ticks
    nullptr,                 // Q
    MultiRetrigRow,          // Rxy
    nullptr,                 // S
    nullptr,                 // Txy: later ticks only
    nullptr,                 // U
    nullptr,                 // V
    nullptr,                 // W
    ExtraFinePortaRow,       // X1y, X2y
};

const EffectHandler kFt2TickEffects[kTickEffectCount] = {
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
    KeyOffTick,                // Kxx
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
