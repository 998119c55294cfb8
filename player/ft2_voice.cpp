// FastTracker 2's periods, envelopes, auto-vibrato and panning (ft2.h).
#include <array>
#include <cmath>
#include <cstdlib>

#include "player/ft2.h"
#include "player/voice_update.h"

namespace {

// FT2's Amiga periods of one octave, 8 finetune steps per semitone, from
// finetune -128 of C (the B below) to +112 of B.
constexpr int16_t kAmigaFinePeriods[96] = {
    907, 900, 894, 887, 881, 875, 868, 862, 856, 850, 844, 838, 832, 826, 820, 814,
    808, 802, 796, 791, 785, 779, 774, 768, 762, 757, 752, 746, 741, 736, 730, 725,
    720, 715, 709, 704, 699, 694, 689, 684, 678, 675, 670, 665, 660, 655, 651, 646,
    640, 636, 632, 628, 623, 619, 614, 610, 604, 601, 597, 592, 588, 584, 580, 575,
    570, 567, 563, 559, 555, 551, 547, 543, 538, 535, 532, 528, 524, 520, 516, 513,
    508, 505, 502, 498, 494, 491, 487, 484, 480, 477, 474, 470, 467, 463, 460, 457};

// The Amiga table of kFt2PeriodCount entries: every other entry from the
// octave table (shifted down an octave per 96), the ones between halfway.
const std::array<int32_t, kFt2PeriodCount> kAmigaPeriods = [] {
  std::array<int32_t, kFt2PeriodCount> table{};
  for (int k = 0; 2 * k < kFt2PeriodCount; ++k) {
    table[2 * k] = (kAmigaFinePeriods[k % 96] * 32) >> (k / 96);
  }
  for (int i = 1; i < kFt2PeriodCount; i += 2) {
    const int32_t next = i + 1 < kFt2PeriodCount ? table[i + 1] : table[i - 1];
    table[i] = (table[i - 1] + next) >> 1;
  }
  return table;
}();

// Auto-vibrato sine, 64 x -sin: the pitch rises first.
const std::array<int8_t, 256> kAutoVibratoSine = [] {
  std::array<int8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    table[i] = static_cast<int8_t>(std::lround(-64.0 * std::sin(i * 3.14159265358979323846 / 128.0)));
  }
  return table;
}();

// The auto-vibrato waveform at position q (0..255) for the vibrato type.
int AutoVibratoValue(int type, int q) {
  switch (type) {
    case 1:
      return q > 127 ? 64 : -64;  // square, pitch up first
    case 2:
      return (((q >> 1) + 64) & 127) - 64;  // period ramps up: the pitch falls
    case 3:
      return ((64 - (q >> 1)) & 127) - 64;  // period ramps down: the pitch rises
    default:
      return kAutoVibratoSine[q];
  }
}

// A point's amplitude, at most 64: FT2's editor never makes more, and what a
// file holds above it is played as 64, as the other players do.
int PointY(const Envelope& env, int point) {
  const int y = env.points[point].y;
  return y < 64 ? y : 64;
}

// FT2's envelope state lives in the shared EnvelopeState: position is its
// 16-bit tick counter (65535 = before the first tick), next_point the
// point reached last (or being held), value the 8.8 amplitude in the low
// bits, slope the 8.8 change per tick.
void StepEnvelopeFt2(EnvelopeState& st, const Envelope& env, bool released) {
  const int count = env.count < 12 ? env.count : 12;
  if (count == 0) return;
  bool interpolated = false;
  int pos = static_cast<int>(st.next_point);
  if (pos >= count) pos = count - 1;
  st.position = (st.position + 1) & 0xFFFF;
  if (st.position == env.points[pos].x) {
    st.value = PointY(env, pos) << 8;
    ++pos;
    if ((env.type & ENVELOPE_LOOP) != 0) {
      --pos;
      // A sustain point at the loop's end loops while the key is held and
      // lets the envelope run on after the key-off.
      const bool sustain_here = (env.type & ENVELOPE_SUSTAIN) != 0 && pos == env.sustain;
      if (pos == env.loop_end && (!sustain_here || !released) && env.loop_start < count) {
        pos = env.loop_start;
        st.position = env.points[pos].x;
        st.value = PointY(env, pos) << 8;
      }
      ++pos;
    }
    if (pos < count) {
      bool move_on = true;
      if ((env.type & ENVELOPE_SUSTAIN) != 0 && !released && pos - 1 == env.sustain) {
        --pos;  // held here until the key-off
        st.slope = 0;
        move_on = false;
      }
      if (move_on) {
        st.next_point = static_cast<uint32_t>(pos);
        st.slope = 0;
        const int dx = env.points[pos].x - env.points[pos - 1].x;
        if (dx > 0) {
          st.slope = ((PointY(env, pos) - PointY(env, pos - 1)) * 256) / dx;
          interpolated = true;
        }
      }
    } else {
      st.slope = 0;
    }
  }
  if (!interpolated) {
    st.value += st.slope;
    if (st.value > 64 * 256) {
      // Past the top, or below 0 in FT2's 16-bit amplitude.
      st.value = st.value > 128 * 256 ? 0 : 64 * 256;
      st.slope = 0;
    } else if (st.value < 0) {
      st.value = 0;
      st.slope = 0;
    }
  }
  st.output = st.value >> 8;
}

// Lxx on one envelope: the tick counter one before xx, the amplitude and
// slope of the segment holding xx as they stand one tick before it (the
// step after the effects moves them on to xx).
void SetEnvelopeFt2(EnvelopeState& st, const Envelope& env, int tick) {
  const int count = env.count < 12 ? env.count : 12;
  st.position = static_cast<uint32_t>(tick - 1) & 0xFFFF;
  int point = 0;
  bool at_point = true;
  int t = tick;
  if (count > 1) {
    ++point;
    for (int i = 0; i < count - 1; ++i) {
      if (t < env.points[point].x) {
        --point;
        t -= env.points[point].x;
        if (t == 0) {
          at_point = false;  // the step reaches the point itself
          break;
        }
        const int dx = env.points[point + 1].x - env.points[point].x;
        if (dx <= 0) break;
        st.slope = ((PointY(env, point + 1) - PointY(env, point)) * 256) / dx;
        st.value = st.slope * (t - 1) + (PointY(env, point) << 8);
        ++point;
        at_point = false;
        break;
      }
      ++point;
    }
    if (at_point) --point;
  }
  // Points out of order can leave FT2 one before the first.
  if (point < 0) point = 0;
  if (at_point) {
    st.slope = 0;
    st.value = count > 0 ? PointY(env, point) << 8 : 0;
  }
  if (point >= count) point = count > 0 ? count - 1 : 0;
  st.next_point = static_cast<uint32_t>(point);
  st.output = st.value >> 8;
}

}  // namespace

int32_t Ft2TablePeriod(const Song& song, int index) {
  if (index < 0) index = 0;
  if (index >= kFt2PeriodCount) index = kFt2PeriodCount - 1;
  if ((song.flags & 1) != 0) return 7744 - 4 * index;  // C-4 (index 784) = 4608
  return kAmigaPeriods[index];
}

int32_t Ft2NotePeriod(const Song& song, int note, int finetune) {
  if (note < 1 || note >= 120) return -1;
  return Ft2TablePeriod(song, (note - 1) * 16 + (finetune >> 3) + 16);
}

int32_t Ft2RoundedPeriod(const Song& song, int32_t period, int semitones, int finetune) {
  const int fine = (finetune >> 3) + 16;  // 0..31
  int high = 10 * 12 * 16;
  int low = 0;
  for (int i = 0; i < 8; ++i) {
    const int probe = (((low + high) >> 1) & ~15) + fine;
    // Against the period half a semitone lower: the period rounds to the
    // nearest semitone, a tie to the lower one.
    int lookup = probe - 8;
    if (lookup < 0) lookup = 0;
    if (period >= Ft2TablePeriod(song, lookup)) {
      high = (probe - fine) & ~15;
    } else {
      low = (probe - fine) & ~15;
    }
  }
  int index = low + fine + (semitones << 4);
  // FT2 stops here, a sixteenth of a semitone under C-8.
  if (index >= 8 * 12 * 16 + 15 - 1) index = 8 * 12 * 16 + 16 - 1;
  return Ft2TablePeriod(song, index);
}

uint64_t Ft2PitchStep(const Song& song, int32_t period, int32_t offset) {
  const int64_t p = static_cast<int64_t>(period) + offset;
  if (p == 0) return 0;
  double f;
  if ((song.flags & 1) != 0) {
    f = 8363.0 * std::exp2(static_cast<double>(4608 - p) / 768.0);
  } else {
    f = 8363.0 * 1712.0 / static_cast<double>(p);
  }
  // FT2 plays what its periods give: a long slide down all but stops the
  // sample rather than holding a low tone. Beyond the mixer's range the
  // highest frequency plays.
  if (!(f > 0.0)) f = kMinFrequency;
  if (f > kMaxFrequency) f = kMaxFrequency;
  // The frequency in 1/16 Hz (rounded down, at least 1), as FT2's players
  // keep it.
  const uint64_t sixteenths = f >= 1.0 / 16 ? static_cast<uint64_t>(f * 16.0) : 1;
  return (sixteenths << 32) / (16 * kOutputRate);
}

void Ft2UpdateEnvelopes(Channel& ch, const Instrument& ins) {
  Ft2Channel& f = ch.ft2;
  if (ch.released) {
    ch.fadeout_volume -= f.fadeout_speed;
    if (ch.fadeout_volume < 0) ch.fadeout_volume = 0;
    ch.flags |= UPDATE_VOLUME;
  }
  if ((ins.volume_envelope.type & ENVELOPE_ON) != 0) {
    StepEnvelopeFt2(ch.volume_envelope, ins.volume_envelope, ch.released != 0);
    ch.flags |= UPDATE_VOLUME;
  } else {
    ch.volume_envelope.output = 64;
  }
  if ((ins.panning_envelope.type & ENVELOPE_ON) != 0) {
    StepEnvelopeFt2(ch.panning_envelope, ins.panning_envelope, ch.released != 0);
    ch.flags |= UPDATE_PANNING;
  } else if (ch.panning_envelope.output != 32) {
    ch.panning_envelope.output = 32;
    ch.flags |= UPDATE_PANNING;
  }
  ch.flags |= UPDATE_PITCH;

  ch.auto_vibrato_offset = 0;
  if (ins.vibrato_depth == 0) return;
  int32_t amplitude;
  // The sweep grows the depth while the key is held; a key-off stops it
  // where it stands.
  if (f.auto_vibrato_sweep > 0 && !ch.released) {
    amplitude = f.auto_vibrato_sweep + f.auto_vibrato_depth;
    if ((amplitude >> 8) > ins.vibrato_depth) {
      amplitude = ins.vibrato_depth << 8;
      f.auto_vibrato_sweep = 0;
    }
    f.auto_vibrato_depth = amplitude;
  } else {
    amplitude = f.auto_vibrato_depth;
  }
  ch.auto_vibrato_position = (ch.auto_vibrato_position + ins.vibrato_rate) & 255;
  const int value = AutoVibratoValue(ins.vibrato_type, static_cast<int>(ch.auto_vibrato_position));
  ch.auto_vibrato_offset = (value * amplitude) / (1 << (6 + 8));  // toward zero: no pitch bias
}

void Ft2SetEnvelopePosition(Channel& ch, const Instrument& ins, int tick) {
  if ((ins.volume_envelope.type & ENVELOPE_ON) != 0) {
    SetEnvelopeFt2(ch.volume_envelope, ins.volume_envelope, tick);
  }
  // FT2 asks the volume envelope's sustain flag here, not the panning
  // envelope's own on flag.
  if ((ins.volume_envelope.type & ENVELOPE_SUSTAIN) != 0) {
    SetEnvelopeFt2(ch.panning_envelope, ins.panning_envelope, tick);
  }
}

int32_t Ft2FinalPanning(const Channel& ch) {
  const int32_t pan = ch.panning;
  const int32_t f = pan + (ch.panning_envelope.output - 32) * (128 - std::abs(pan - 128)) / 32;
  return f < 0 ? 0 : (f > 255 ? 255 : f);
}

void Ft2PanTargets(Voice& voice, int32_t panning) {
  // 3/4 x sqrt(share / 256) in 16.16, for shares 0..256: the law FT2 pans
  // by, at the level openmpt123 plays FT2's modules (a full voice panned hard
  // to one side gives 3/8 of full scale rather than 1/2), so songs made loud
  // in FT2 clip no sooner here than there.
  static const std::array<int32_t, 257> kRoot = [] {
    std::array<int32_t, 257> table{};
    for (int i = 0; i <= 256; ++i) {
      table[i] = static_cast<int32_t>(std::lround(0.75 * 65536.0 * std::sqrt(i / 256.0)));
    }
    return table;
  }();
  const int64_t v = voice.volume;
  voice.right_target = static_cast<int32_t>((v * kRoot[panning] + 32768) >> 16);
  voice.left_target = static_cast<int32_t>((v * kRoot[256 - panning] + 32768) >> 16);
}
