#include "tools/make_music/instruments.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "tools/make_music/synth_math.h"

namespace {

using synth::Exp;
using synth::kPi;
using synth::kTwoPi;
using synth::Noise;
using synth::OnePole;
using synth::Saturate;
using synth::Sine;

constexpr double kC4 = 261.6255653;  // Hz of note C-4 (A-4 = 440 Hz)
constexpr double kBaseRate = 8363;   // Hz at which a sample plays note C-4 with relative note 0

// The peak of the 8-bit samples, and the same for the instruments stored
// upside down: alone each sounds the same, but in the mix their attacks on
// the beat partly cancel the kick's and the bass's instead of adding to
// them, which leaves the loud master more room below full scale.
constexpr double kPeak = 124;
constexpr double kUpsideDown = -124;

// Scales the signal to peak at |peak| (of 127), upside down for a negative
// peak, and rounds it to 8-bit values.
std::vector<int16_t> To8Bit(const std::vector<double>& signal, double peak = kPeak) {
  double most = 0;
  for (double v : signal) most = std::max(most, std::fabs(v));
  std::vector<int16_t> out;
  out.reserve(signal.size());
  for (double v : signal) {
    double scaled = most > 0 ? v * peak / most : 0;
    out.push_back(static_cast<int16_t>(std::clamp(std::lround(scaled), -128L, 127L)));
  }
  return out;
}

// Relative note and finetune that make a waveform of `period` samples per
// cycle sound note C-4 at its true pitch (or, for a drum synthesised at
// `rate` Hz, play back at that rate on C-4).
void TuneForRate(XmSample& s, double rate) {
  double semitones = 12 * std::log2(rate / kBaseRate);
  long whole = std::lround(semitones);
  s.relative_note = static_cast<int8_t>(whole);
  s.finetune = static_cast<int8_t>(std::clamp(std::lround((semitones - whole) * 128), -128L, 127L));
}
void TuneForPeriod(XmSample& s, double period) { TuneForRate(s, kC4 * period); }

XmEnvelope Envelope(std::vector<std::pair<uint16_t, uint16_t>> points, uint8_t type, uint8_t sustain = 0,
                    uint8_t loop_start = 0, uint8_t loop_end = 0) {
  XmEnvelope e;
  e.points = std::move(points);
  e.type = type;
  e.sustain = sustain;
  e.loop_start = loop_start;
  e.loop_end = loop_end;
  return e;
}
constexpr uint8_t kOn = 1, kSustain = 2, kLoop = 4;

XmInstrument Instrument(const char* name, XmSample sample) {
  XmInstrument in;
  in.name = name;
  sample.name = name;
  in.samples.push_back(std::move(sample));
  in.header_size = 243;  // the size our old tracker wrote: 241 bytes used, 2 reserved
  return in;
}

// Sum of harmonics 1..count of a waveform with `period` samples per cycle at
// sample i, with amplitudes amp(k) and sine phases.
double Harmonics(double phase, int count, const std::function<double(int)>& amp) {
  double sum = 0;
  for (int k = 1; k <= count; ++k) {
    double a = amp(k);
    if (a != 0) sum += a * Sine(k * phase);
  }
  return sum;
}

// Kick: a sine swept from about 580 Hz down to 48 Hz, a noise click and hard
// saturation for punch; 0.32 s, unlooped. The body dies away within the
// beat and stays nearly flat-topped while it sounds, so the beat stands out
// in the level meters without a higher peak.
XmInstrument Kick() {
  const double rate = kBaseRate * 1.3348398541700344;  // relative note 5: 11163 Hz
  const int length = static_cast<int>(0.32 * rate);
  Noise noise(0x4B1C4);
  std::vector<double> v(length);
  double phase = 0;
  for (int i = 0; i < length; ++i) {
    double t = i / rate;
    double f = 48 + 130 * Exp(-t / 0.03) + 400 * Exp(-t / 0.004);
    phase += kTwoPi * f / rate;
    double body = Sine(phase) * Exp(-t / 0.12) * std::min(1.0, t / 0.0015);
    double click = 0.35 * noise.Next() * Exp(-t / 0.0025);
    double tail = std::min(1.0, (length - i) / (0.05 * rate));  // reach 0 at the end
    v[i] = Saturate(4 * (body + click)) * tail;
  }
  XmSample s{To8Bit(v)};
  TuneForRate(s, rate);
  s.volume = 41;
  return Instrument("kick", s);
}

// Snare: two falling tones for the body and band-passed noise for the
// rattle, saturated so the crack is not one lone spike; 0.24 s, unlooped,
// stored upside down.
XmInstrument Snare() {
  const double rate = kBaseRate * 2;  // relative note 12
  const int length = static_cast<int>(0.24 * rate);
  Noise noise(0x5AA4E);
  OnePole low{0.55}, high{0.08};
  std::vector<double> v(length);
  double p1 = 0, p2 = 0;
  for (int i = 0; i < length; ++i) {
    double t = i / rate;
    p1 += kTwoPi * (185 + 80 * Exp(-t / 0.012)) / rate;
    p2 += kTwoPi * (330 + 40 * Exp(-t / 0.012)) / rate;
    double body = (0.7 * Sine(p1) + 0.35 * Sine(p2)) * Exp(-t / 0.05);
    double n = low.Run(noise.Next());
    n -= high.Run(n);  // take off the low end
    double rattle = 1.1 * n * (0.55 * Exp(-t / 0.03) + 0.45 * Exp(-t / 0.1));
    double tail = std::min(1.0, (length - i) / (0.04 * rate));
    v[i] = Saturate(2.5 * (body + rattle)) * std::min(1.0, t / 0.0008) * tail;
  }
  XmSample s{To8Bit(v, kUpsideDown)};
  TuneForRate(s, rate);
  s.volume = 36;
  return Instrument("snare", s);
}

// Hi-hat: six detuned square oscillators (a metallic cluster) and noise,
// high-passed; a fast first decay for closed hats (cut with ECx) and a
// longer second one for open hats; 0.2 s, unlooped, stored upside down.
XmInstrument Hat() {
  const double rate = kBaseRate * 2.9966141537533639;  // relative note 19: 25061 Hz
  const int length = static_cast<int>(0.2 * rate);
  Noise noise(0x4A7);
  const double freqs[6] = {1640, 2436, 2957, 4182, 4320, 6400};
  double phase[6] = {};
  OnePole low{0.3}, low2{0.3};
  std::vector<double> v(length);
  for (int i = 0; i < length; ++i) {
    double t = i / rate;
    double metal = 0;
    for (int o = 0; o < 6; ++o) {
      phase[o] += freqs[o] / rate;
      phase[o] -= std::floor(phase[o]);
      metal += phase[o] < 0.5 ? 1 : -1;
    }
    double x = 0.12 * metal + 0.8 * noise.Next();
    double a = x - low.Run(x);
    a -= low2.Run(a);  // two high-pass stages
    double env = 0.6 * Exp(-t / 0.018) + 0.4 * Exp(-t / 0.07);
    double tail = std::min(1.0, (length - i) / (0.03 * rate));
    v[i] = a * env * std::min(1.0, t / 0.0005) * tail;
  }
  XmSample s{To8Bit(v, kUpsideDown)};
  TuneForRate(s, rate);
  s.volume = 34;
  return Instrument("hat", s);
}

// Bass: a saw-like wave of 64 samples per cycle whose upper harmonics die
// away over the first 16 cycles (a pluck), then one dark cycle looped
// forward. Each bright cycle is scaled to the dark cycle's peak: the pluck
// is in its colour, not in a spike above the note that follows. Volume
// envelope with a sustain point, falling only a little after the attack;
// key-off fades it.
XmInstrument Bass() {
  const int period = 64, attack_cycles = 16;
  std::vector<double> v;
  for (int c = 0; c <= attack_cycles; ++c) {
    double bright = Exp(-c / 4.0);  // 1 at the start, about 0 in the loop
    double cutoff = 3 + 14 * bright;
    for (int i = 0; i < period; ++i) {
      double phase = kTwoPi * i / period;
      v.push_back(Harmonics(phase, 28, [&](int k) {
        double shape = (k % 2 ? 1.0 : 0.6) / k;
        double q = k / cutoff;
        return shape / (1 + q * q * q * q);
      }));
    }
  }
  auto peak_of_cycle = [&](int c) {
    double most = 0;
    for (int i = 0; i < period; ++i) most = std::max(most, std::fabs(v[c * period + i]));
    return most;
  };
  const double dark_peak = peak_of_cycle(attack_cycles);
  for (int c = 0; c < attack_cycles; ++c) {
    const double scale = dark_peak / peak_of_cycle(c);
    for (int i = 0; i < period; ++i) v[c * period + i] *= scale;
  }
  XmSample s{To8Bit(v)};
  TuneForPeriod(s, period);
  s.loop_type = 1;
  s.loop_start = attack_cycles * period;
  s.loop_length = period;
  s.volume = 48;
  XmInstrument in = Instrument("bass", s);
  in.volume_envelope = Envelope({{0, 64}, {3, 60}, {14, 56}, {60, 52}}, kOn | kSustain, 3);
  in.fadeout = 1600;
  return in;
}

// Lead: a band-limited pulse whose width sweeps once over the 128-cycle
// loop (pulse-width modulation), blended with a little saw; forward loop.
// Sustain envelope that holds most of its attack, and a delayed
// auto-vibrato.
XmInstrument Lead() {
  const int period = 32, cycles = 128;
  const int length = period * cycles;
  std::vector<double> v(length);
  for (int i = 0; i < length; ++i) {
    double phase = kTwoPi * i / period;
    double sweep = Sine(kTwoPi * i / length);  // once per loop
    double width = 0.5 + 0.32 * sweep;        // 0.18..0.82
    v[i] = Harmonics(phase, 15, [&](int k) {
      double roll = 1 / (1 + (k / 10.0) * (k / 10.0));
      double pulse = 2 / (kPi * k) * Sine(kPi * k * width);
      return roll * (0.8 * pulse * (k % 2 ? 1 : -1) + 0.3 / k);
    });
  }
  XmSample s{To8Bit(v)};
  TuneForPeriod(s, period);
  s.loop_type = 1;
  s.loop_start = 0;
  s.loop_length = length;
  s.volume = 41;
  XmInstrument in = Instrument("lead", s);
  in.volume_envelope = Envelope({{0, 40}, {2, 64}, {8, 60}, {50, 57}, {200, 50}}, kOn | kSustain, 3);
  in.fadeout = 900;
  in.vibrato_type = 0;
  in.vibrato_sweep = 40;
  in.vibrato_depth = 7;
  in.vibrato_rate = 14;
  return in;
}

// Pad: three slightly detuned warm saws and a soft octave; the beating of
// the detuned voices keeps it moving, the ping-pong loop hides the seam.
// Volume envelope: slow swell, then a loop that breathes; a panning envelope
// drifts it between the sides.
XmInstrument Pad() {
  const int period = 64, length = 6144, loop_start = 512;
  const double detune[3] = {1.0, 1.0036, 0.9962};
  std::vector<double> v(length);
  for (int i = 0; i < length; ++i) {
    double sum = 0;
    for (int d = 0; d < 3; ++d) {
      double phase = kTwoPi * i * detune[d] / period + d * 2.1;
      sum += Harmonics(phase, 16, [&](int k) {
        double q = k / 6.0;
        return (1.0 / k) / (1 + q * q * q);
      });
    }
    sum += 0.25 * Sine(kTwoPi * i * 2.0021 / period + 0.7);
    v[i] = sum;
  }
  XmSample s{To8Bit(v)};
  TuneForPeriod(s, period);
  s.loop_type = 2;
  s.loop_start = loop_start;
  s.loop_length = length - loop_start;
  s.volume = 19;
  XmInstrument in = Instrument("pad", s);
  in.volume_envelope =
      Envelope({{0, 0}, {30, 52}, {60, 64}, {110, 50}, {170, 62}}, kOn | kSustain | kLoop, 2, 2, 4);
  in.panning_envelope = Envelope({{0, 32}, {70, 18}, {170, 46}, {240, 32}}, kOn | kLoop, 0, 0, 3);
  in.fadeout = 420;
  return in;
}

// Arpeggio voice: a bright square wave with a little second harmonic whose
// brilliance fades over eight cycles, then one cycle looped forward, stored
// upside down; a plucked volume envelope.
XmInstrument Arp() {
  const int period = 32, attack_cycles = 8;
  std::vector<double> v;
  for (int c = 0; c <= attack_cycles; ++c) {
    double bright = Exp(-c / 3.0);
    for (int i = 0; i < period; ++i) {
      double phase = kTwoPi * i / period;
      v.push_back(Harmonics(phase, 15, [&](int k) {
        double cutoff = 5 + 8 * bright;
        double q = k / cutoff;
        double a = (k % 2 ? 1.0 / k : (k == 2 ? 0.25 : 0.0));
        return a / (1 + q * q);
      }));
    }
  }
  XmSample s{To8Bit(v, kUpsideDown)};
  TuneForPeriod(s, period);
  s.loop_type = 1;
  s.loop_start = attack_cycles * period;
  s.loop_length = period;
  s.volume = 20;
  XmInstrument in = Instrument("arp", s);
  in.volume_envelope = Envelope({{0, 64}, {3, 44}, {10, 26}, {30, 12}, {70, 0}}, kOn);
  in.fadeout = 2000;
  return in;
}

// Bell: inharmonic partials (1, 2, 2.75, 4, 5.375, 6.69 times the
// fundamental, each a whole number of cycles in the 512-sample loop) with a
// short strike; the high partials die away before the loop, whose steady
// tone the volume envelope decays.
XmInstrument Bell() {
  const int period = 32, loop_cycles = 16;
  const int loop_length = period * loop_cycles, loop_start = 4 * loop_length;
  struct Partial {
    int cycles;    // per loop
    double amp;    // at the strike
    double decay;  // time constant in samples
  };
  const Partial partials[6] = {{16, 1.0, 9000}, {32, 0.55, 2500}, {44, 0.6, 1800},
                               {64, 0.25, 900}, {86, 0.35, 700},  {107, 0.25, 400}};
  Noise noise(0xBE11);
  std::vector<double> v(loop_start + loop_length);
  for (int i = 0; i < static_cast<int>(v.size()); ++i) {
    int frozen = std::min(i, loop_start);  // the loop holds the partials steady
    double sum = 0;
    for (const Partial& p : partials) {
      sum += p.amp * Exp(-frozen / p.decay) * Sine(kTwoPi * p.cycles * i / loop_length);
    }
    sum += 0.3 * noise.Next() * Exp(-i / 40.0);
    v[i] = sum;
  }
  XmSample s{To8Bit(v)};
  TuneForPeriod(s, period);
  s.loop_type = 1;
  s.loop_start = loop_start;
  s.loop_length = loop_length;
  s.volume = 37;
  XmInstrument in = Instrument("bell", s);
  in.volume_envelope = Envelope({{0, 64}, {6, 50}, {30, 30}, {90, 14}, {200, 5}, {320, 0}}, kOn);
  in.fadeout = 800;
  return in;
}

// Choir: three "aah" voices, each a glottal-like harmonic series shaped by
// three vowel formants, slightly detuned and each with its own slow vibrato;
// ping-pong loop. Sustain envelope with a soft attack; a panning envelope
// spreads it.
XmInstrument Choir() {
  const int period = 64, length = 6144, loop_start = 768;
  const double rate = kC4 * period;  // Hz at note C-4
  struct Formant {
    double hz, gain, width;
  };
  const Formant vowel[3] = {{740, 1.0, 110}, {1150, 0.55, 130}, {2600, 0.22, 220}};
  auto amp = [&](int k) {
    double f = k * kC4;
    double h = 0;
    for (const Formant& fm : vowel) {
      double x = (f - fm.hz) / fm.width;
      h += fm.gain / (1 + x * x);
    }
    double root = std::sqrt(static_cast<double>(k));  // k^0.75 from sqrt, which IEEE rounds exactly
    return (0.15 + h) / (root * std::sqrt(root));
  };
  double amps[31];
  for (int k = 1; k <= 30; ++k) amps[k] = amp(k);
  const double detune[3] = {1.0, 1.0045, 0.9958};
  const double vib_hz[3] = {5.1, 4.3, 5.7};
  double phase[3] = {0, 2.0, 4.1};
  std::vector<double> v(length);
  for (int i = 0; i < length; ++i) {
    double sum = 0;
    for (int d = 0; d < 3; ++d) {
      double vib = 1 + 0.005 * Sine(kTwoPi * vib_hz[d] * i / rate + d);
      phase[d] += kTwoPi * detune[d] * vib / period;
      sum += Harmonics(phase[d], 30, [&](int k) { return amps[k]; });
    }
    v[i] = sum;
  }
  XmSample s{To8Bit(v)};
  TuneForPeriod(s, period);
  s.loop_type = 2;
  s.loop_start = loop_start;
  s.loop_length = length - loop_start;
  s.volume = 20;
  XmInstrument in = Instrument("choir", s);
  in.volume_envelope = Envelope({{0, 0}, {24, 64}, {60, 54}}, kOn | kSustain, 2);
  in.panning_envelope = Envelope({{0, 32}, {90, 44}, {180, 22}, {260, 32}}, kOn | kLoop, 0, 0, 3);
  in.fadeout = 500;
  return in;
}

}  // namespace

std::vector<XmInstrument> MakeInstruments() {
  return {Kick(), Snare(), Hat(), Bass(), Lead(), Pad(), Arp(), Bell(), Choir()};
}
