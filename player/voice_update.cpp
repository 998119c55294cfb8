#include "player/voice_update.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "player/playback_rules.h"

namespace {

// Semitone periods P(k) = 13.375 x 2^(k / 12), rounded, for k in
// kAmigaFirst..kAmigaLast; the notes reach k = -138..134 (arpeggio
// included), and k outside the table is clamped to it.
constexpr int kAmigaFirst = -160;
constexpr int kAmigaLast = 160;

const std::array<int32_t, kAmigaLast - kAmigaFirst + 1> kAmigaTable = [] {
  std::array<int32_t, kAmigaLast - kAmigaFirst + 1> table{};
  for (int k = kAmigaFirst; k <= kAmigaLast; ++k) {
    // No entry lies near a half except 53.5 (k = 24), which both usual
    // roundings take to 54.
    table[k - kAmigaFirst] = static_cast<int32_t>(std::lround(13.375 * std::exp2(k / 12.0)));
  }
  return table;
}();

int32_t SemitonePeriod(int k) {
  if (k < kAmigaFirst) k = kAmigaFirst;
  if (k > kAmigaLast) k = kAmigaLast;
  return kAmigaTable[k - kAmigaFirst];
}

// Auto-vibrato sine: 64 x sin(q x pi / 128), rounded (no value lies near a half).
const std::array<int8_t, 256> kAutoVibratoSine = [] {
  std::array<int8_t, 256> table{};
  for (int q = 0; q < 256; ++q) {
    table[q] = static_cast<int8_t>(std::lround(64.0 * std::sin(q * 3.14159265358979323846 / 128.0)));
  }
  return table;
}();

// Auto-vibrato waveform value at position q (0..255) for the vibrato type.
int AutoVibratoValue(int type, int q) {
  switch (type) {
    case 0:
      return kAutoVibratoSine[q];
    case 1:
      return q < 128 ? 64 : -64;
    case 2:
      return (128 - ((q - 128) & 255)) >> 1;
    default:
      return (128 - ((128 - q) & 255)) >> 1;
  }
}

// x / 2^35 rounded to the nearest integer, ties to even.
int64_t RoundShift35(int64_t x) {
  const int64_t half = int64_t{1} << 34;
  const int64_t mask = (int64_t{1} << 35) - 1;
  int64_t q = x >> 35;  // floor
  const int64_t rest = x & mask;
  if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  return q;
}

void ApplyAutoVibrato(Channel& ch, const Instrument& ins) {
  const int q = static_cast<int>(ch.auto_vibrato_position & 255);
  int a = ins.vibrato_depth * AutoVibratoValue(ins.vibrato_type, q);
  if (ins.vibrato_sweep != 0) {
    a = static_cast<int>(static_cast<int64_t>(ch.auto_vibrato_sweep) * a / ins.vibrato_sweep);
  }
  ch.period_offset += a >> 6;
  const uint32_t next_sweep = ch.auto_vibrato_sweep + 1;
  ch.auto_vibrato_sweep = next_sweep < ins.vibrato_sweep ? next_sweep : ins.vibrato_sweep;
  ch.flags |= UPDATE_PITCH;
  uint32_t position = static_cast<uint32_t>(q) + ins.vibrato_rate;
  if (position >= 256) position -= 256;
  ch.auto_vibrato_position = position;
}

// Moves the channel from its sounding voice to the other voice of its pair:
// that voice takes over the volume, panning, start offset, targets, position,
// step and ramp set-up, and the old voice's volume and targets go to 0, so
// the mixer ramps the old note out (and, where the rules say so, then lets
// it go: it is released).
void HandOverVoice(Song& song, Channel& ch) {
  Voice* voice = ch.voice;
  const auto index = voice - song.voices;
  Voice& other = song.voices[index ^ 1];
  other.volume = voice->volume;
  other.panning = voice->panning;
  other.start_offset = voice->start_offset;
  other.right_target = voice->right_target;
  other.left_target = voice->left_target;
  other.position = voice->position;
  other.step_fraction = voice->step_fraction;
  other.step_integer = voice->step_integer;
  other.ramp_right_target = voice->ramp_right_target;
  other.ramp_left_target = voice->ramp_left_target;
  other.right_ramp_step = voice->right_ramp_step;
  other.left_ramp_step = voice->left_ramp_step;
  voice->volume = 0;
  voice->right_target = 0;
  voice->left_target = 0;
  voice->released = song.rules->replaced_notes_stop ? 1 : 0;
  other.released = 0;
  ch.voice = &other;
}

// Starts the sample on the channel's voice; a voice still sounding hands
// its parameters to the other voice of the pair and fades out.
void TriggerVoice(Song& song, Channel& ch, Sample& sample) {
  if (ch.voice->sample != nullptr) HandOverVoice(song, ch);
  Voice* voice = ch.voice;
  voice->sample = &sample;
  voice->position = voice->start_offset;
  voice->start_offset = 0;
  voice->position_fraction = 0;
  voice->right_current = 0;
  voice->left_current = 0;
  voice->ramp_frames_left = 0;
  voice->backward = 0;
}

}  // namespace

void LinearPanTargets(Voice& voice, int32_t panning) {
  voice.right_target = voice.volume * panning / 255;
  voice.left_target = voice.volume * (255 - panning) / 255;
}

int32_t NativeFinalPanning(const Channel& ch) {
  // The envelope swings the panning fully only near the centre.
  const int32_t width = (128 - std::abs(ch.panning - 128)) >> 5;
  const int32_t f = ch.panning + (ch.panning_envelope.output - 32) * width;
  return f < 0 ? 0 : (f > 255 ? 255 : f);
}

int32_t LinearPeriod(int r, const Sample& sample) {
  return 7680 - 64 * r - sample.finetune / 2;
}

int32_t AmigaPeriod(int r, const Sample& sample) {
  const int k = 132 - r;
  const int32_t p = SemitonePeriod(k);
  const int ft = sample.finetune;
  if (ft >= 0) return p + ft * (SemitonePeriod(k - 1) - p) / 128;
  return p + ft * (p - SemitonePeriod(k + 1)) / 128;
}

int32_t NotePeriod(const Song& song, int r, const Sample& sample) {
  return (song.flags & 1) != 0 ? LinearPeriod(r, sample) : AmigaPeriod(r, sample);
}

int32_t PeriodFrequency(const Song& song, int32_t period, int32_t offset) {
  const int64_t sum = static_cast<int64_t>(period) + offset;
  if (sum == 0) return 0;
  double f;
  if ((song.flags & 1) != 0) {
    // The offset raises the pitch in linear mode.
    const int64_t exponent = 4608 - static_cast<int64_t>(period) + offset;
    f = std::nearbyint(8363.0 * std::exp2(static_cast<double>(exponent) / 768.0));
  } else {
    f = static_cast<double>(14317056 / sum);
  }
  if (!(f >= kMinFrequency && f <= kMaxFrequency)) return kMinFrequency;
  return static_cast<int32_t>(f);
}

void StepEnvelope(Channel& ch, const Instrument& ins, EnvelopeKind kind) {
  const bool volume = kind == VOLUME_ENVELOPE;
  const Envelope& env = volume ? ins.volume_envelope : ins.panning_envelope;
  EnvelopeState& st = volume ? ch.volume_envelope : ch.panning_envelope;
  ch.flags |= volume ? UPDATE_VOLUME : UPDATE_PANNING;
  if (st.finished) return;
  // The point count and indices come from the file unchecked: never look
  // past the 12 points there are.
  const uint32_t count = env.count < 12 ? env.count : 12;
  uint32_t i = st.next_point;
  if (i < count) {
    if (st.position != env.points[i].x) {
      st.value = static_cast<int32_t>(static_cast<uint32_t>(st.value) +
                                      static_cast<uint32_t>(st.slope));
    } else {
      // The envelope reaches point i.
      if ((env.type & ENVELOPE_LOOP) != 0 && i == env.loop_end && env.loop_start < count) {
        i = env.loop_start;
        st.position = env.points[i].x;
      }
      st.output = env.points[i].y;
      if (i + 1 >= count) {
        st.next_point = i;
        st.finished = 1;
        return;
      }
      if ((env.type & ENVELOPE_SUSTAIN) != 0 && i == env.sustain && !ch.released) {
        st.next_point = i;
        return;  // held at the sustain point until the key-off
      }
      const int32_t y0 = env.points[i].y;
      const int32_t y1 = env.points[i + 1].y;
      const int32_t dx = static_cast<int32_t>(env.points[i + 1].x) - env.points[i].x;
      // y comes from the file unchecked (0..65535): the 16.16 value wraps in
      // 32 bits rather than overflowing.
      st.value = static_cast<int32_t>(static_cast<uint32_t>(y0) << 16);
      st.slope = dx != 0 ? static_cast<int32_t>(static_cast<int64_t>(y1 - y0) * 65536 / dx) : 0;
      st.next_point = i + 1;
    }
  }
  st.output = st.value >> 16;
  ++st.position;
}

void SilenceVoice(Song& song, Channel& ch) {
  if (ch.voice->sample != nullptr) HandOverVoice(song, ch);
  ch.voice->sample = nullptr;
  ch.voice->start_offset = 0;
}

void UpdateVoice(Song& song, Channel& ch, Sample& sample, const Instrument& ins) {
  ApplyAutoVibrato(ch, ins);
  WriteVoice(song, ch, sample);
}

// The ramps of the ft2 rules: a value that was set (a note, a cut, Cxx, a
// panning) ramps over 5 ms, one that slides (slides, envelopes, fadeout,
// tremolo, the global volume) over the whole tick.
static void SetRampLength(Voice& voice, int32_t frames) {
  if (frames > 65535) frames = 65535;
  if (frames < 1) frames = 1;
  if (voice.ramp_length == frames) return;
  voice.ramp_length = static_cast<uint16_t>(frames);
  voice.ramp_scale = 1.0f / (255.0f * static_cast<float>(frames));
}

constexpr int32_t kQuickRampFrames = 240;  // 5 ms

void WriteVoice(Song& song, Channel& ch, Sample& sample) {
  const PlaybackRules& rules = *song.rules;
  const bool tick_long_ramps = rules.tick_long_ramps;
  if ((ch.flags & UPDATE_TRIGGER) != 0) {
    Voice* before = ch.voice;
    TriggerVoice(song, ch, sample);
    // The note it replaces fades out quickly on the other voice.
    if (tick_long_ramps && before != ch.voice) SetRampLength(*before, kQuickRampFrames);
  }
  Voice& voice = *ch.voice;
  if (tick_long_ramps) {
    const bool quick = (ch.flags & (UPDATE_QUICK | UPDATE_TRIGGER)) != 0;
    SetRampLength(voice, quick ? kQuickRampFrames : song.frames_per_tick);
  }

  // Volume: slides that overshoot end the tick at 0 or 64.
  ch.volume = ch.volume < 0 ? 0 : (ch.volume > 64 ? 64 : ch.volume);
  if ((ch.flags & UPDATE_VOLUME) != 0) {
    // The offset may take the sum below 0: the targets then go negative
    // and the voice plays inverted, as the tremolo asks.
    const int64_t v = ch.volume + ch.volume_offset;
    const int64_t product = v * ch.volume_envelope.output * ch.fadeout_volume *
                            song.global_volume * 255;
    voice.volume = static_cast<int32_t>(RoundShift35(product));
    rules.pan_targets(voice, voice.panning);
  }

  if ((ch.flags & UPDATE_PANNING) != 0) {
    voice.panning = rules.final_panning(ch);
    rules.pan_targets(voice, voice.panning);
  }

  if ((ch.flags & UPDATE_PITCH) != 0) {
    // Every tick asks (auto-vibrato sets the flag), mostly for the pitch of
    // the tick before; the answer costs an exp2 in linear mode.
    const int32_t offset = ch.period_offset + ch.auto_vibrato_offset;
    if (ch.period != ch.pitch_period || offset != ch.pitch_offset) {
      ch.pitch_step = rules.pitch_step(song, ch.period, offset);
      ch.pitch_period = ch.period;
      ch.pitch_offset = offset;
    }
    if (ch.pitch_step != 0) {
      voice.step_integer = static_cast<uint32_t>(ch.pitch_step >> 32);
      voice.step_fraction = static_cast<uint32_t>(ch.pitch_step);
    }
  }
}

uint64_t NativePitchStep(const Song& song, int32_t period, int32_t offset) {
  const int32_t f = PeriodFrequency(song, period, offset);
  if (f == 0) return 0;
  const uint32_t whole = static_cast<uint32_t>(f / kOutputRate);
  const uint64_t fraction = ((static_cast<uint64_t>(f % kOutputRate) << 32) + whole) / kOutputRate;
  return static_cast<uint64_t>(whole) << 32 | fraction;
}
