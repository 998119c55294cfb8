// Under FastTracker 2's rules, notes, instrument numbers, key-offs (note 97,
// Kxx), fadeout, envelopes (Lxx included) and auto-vibrato act per tick as
// FT2 plays them; where the native rules differ, both are checked.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/test_paths.h"
#include "tests/support/tick_trace.h"
#include "tests/support/xm_writer.h"

namespace {

constexpr uint8_t C5 = 61, D5 = 63, E5 = 65, KEY_OFF = 97;
constexpr uint8_t kPorta = 3, kPanning = 8, kSetVolume = 0xC, kExtended = 0xE, kKeyOff = 20,
                  kEnvelopePosition = 21;

// Linear periods: C-5 3840, D-5 3712, E-5 3584; an octave is 768.
constexpr int32_t kC5 = 3840, kD5 = 3712, kE5 = 3584;

// Aggregate order matters: cases fill these fields by position (volume, relative note, fadeout,
// volume envelope, panning envelope, then auto-vibrato type, sweep, depth, rate, then empty). So
// {48, 0, 0x800} is volume 48 with fadeout 0x800, and reordering the fields would silently change
// every table below.
struct Instr {
  uint8_t volume = 64;
  int8_t relative_note = 0;
  uint16_t fadeout = 0;
  XmEnvelope volume_envelope;
  XmEnvelope panning_envelope;
  uint8_t vibrato_type = 0, vibrato_sweep = 0, vibrato_depth = 0, vibrato_rate = 0;
  // Set only by the last instrument case, whose second instrument has no sample; its note is what
  // stops the channel there.
  bool empty = false;  // no samples at all
};

// A flat volume envelope, so that a key-off releases without silencing.
const XmEnvelope kFlat = {{{0, 64}, {10, 64}}, 0, 0, 0, 1};

// One channel (or two, when `other` is given) of the rows at the given
// speed, padded with empty rows; every instrument plays a looped tone.
std::vector<uint8_t> Song(const std::vector<XmCell>& rows, int speed,
                          const std::vector<Instr>& instruments,
                          const std::vector<XmCell>& other = {}) {
  // Only the channel count, speed, row count, grid and instruments are set here; everything else
  // keeps XmModule's defaults.
  XmModule m;
  m.channels = other.empty() ? 1 : 2;
  m.tempo = static_cast<uint16_t>(speed);
  m.patterns[0].rows = 64;
  // Runs to the longer of the two row lists; the shorter channel gets empty cells so both channels
  // line up row by row.
  for (size_t r = 0; r < rows.size() || r < other.size(); ++r) {
    // The first channel always gets a cell, so a one-channel song has exactly one cell per grid
    // row; the second cell is appended only when `other` is given.
    std::vector<XmCell> row = {r < rows.size() ? rows[r] : XmCell{}};
    if (!other.empty()) row.push_back(r < other.size() ? other[r] : XmCell{});
    m.patterns[0].grid.push_back(row);
  }
  // Instruments go out in list order, so a cell's instrument number 1 selects the first entry and
  // 2 the second, as XM numbers them from 1.
  for (const Instr& in : instruments) {
    XmInstrument x;
    if (!in.empty) {
      XmSample s;
      // A 32-value sawtooth from -64 to 60, looped over its full length so it keeps sounding for
      // every traced tick; silence in a trace then comes from volume, key-off or envelope, not
      // from the sample ending.
      for (int i = 0; i < 32; ++i) s.values.push_back(static_cast<int16_t>(i * 4 - 64));
      s.loop_type = 1;
      s.loop_length = 32;
      // The instrument's volume lives on its sample; cases such as "48, not instrument 2's 32"
      // compare against this value.
      s.volume = in.volume;
      s.relative_note = in.relative_note;
      x.samples.push_back(s);
    }
    // Fadeout, envelopes and auto-vibrato are copied even for an instrument without samples.
    x.fadeout = in.fadeout;
    x.volume_envelope = in.volume_envelope;
    x.panning_envelope = in.panning_envelope;
    x.vibrato_type = in.vibrato_type;
    x.vibrato_sweep = in.vibrato_sweep;
    x.vibrato_depth = in.vibrato_depth;
    x.vibrato_rate = in.vibrato_rate;
    m.instruments.push_back(x);
  }
  return WriteXm(m);
}

using Field = int32_t TickTrace::*;

// One table row: `field` picks which TickTrace column is compared, and `other`, when non-empty,
// makes the song two channels wide.
struct Case {
  const char* name;
  std::vector<XmCell> rows;
  int speed;
  std::vector<Instr> instruments;
  Field field;
  std::vector<int32_t> ft2;     // expected per tick under FT2's rules
  std::vector<int32_t> native;  // and under the native rules, where they differ (else empty)
  std::vector<XmCell> other = {};  // a second channel's rows
};

// The song is built once and traced under each rule set for exactly as many ticks as that set
// expects. A rule set whose expectation is empty is skipped, and a failure message names the case
// and the rule set.
void Check(const Case& c) {
  const std::vector<uint8_t> bytes = Song(c.rows, c.speed, c.instruments, c.other);
  for (const PlaybackRules* rules : {&kFt2Rules, &kNativeRules}) {
    const auto& expected = rules == &kFt2Rules ? c.ft2 : c.native;
    if (expected.empty()) continue;
    const auto trace = TraceTicks(bytes, *rules, static_cast<int>(expected.size()));
    EXPECT_EQ(Column(trace, c.field), expected) << c.name << " (" << rules->name << ")";
  }
}

// The key-off cases expect the volume column's 0x30 to play as voice 64, which is 2 x 48 x 64 / 64
// with no envelope.
constexpr Field kVolume = &TickTrace::volume;       // the channel's volume, 0..64
// With no volume envelope the factor is 64, so instrument volume 48 reads 96 here; with volume 64
// a point of 32 reads 64.
constexpr Field kVoice = &TickTrace::voice_volume;  // 0..128: 2 x volume x envelope / 64
constexpr Field kPeriod = &TickTrace::period;
// With a centred pan of 128, each panning-envelope unit away from 32 moves this by 4 in these
// cases: point 48 reads 192, point 16 reads 64, and point 64 tops out at 255.
constexpr Field kPan = &TickTrace::panning;

// ---- Instrument numbers ------------------------------------------------------

const Case kInstrumentCases[] = {
    {"a note without instrument keeps the volume; a lone instrument number restores the "
     "playing sample's volume (48, not instrument 2's 32) and the next note plays instrument 2 "
     "at it; native takes instrument 2's volume",
     {{C5, 1}, {0, 0, 0x20}, {D5}, {0, 2}, {E5}},
     2,
     {{48}, {32, 12}},
     kVolume,
     {48, 48, 16, 16, 16, 16, 48, 48, 48, 48},
     {48, 48, 16, 16, 16, 16, 32, 32, 32, 32}},
    {"... and instrument 2's relative note (+12) plays from the next note on",
     {{C5, 1}, {0, 0, 0x20}, {D5}, {0, 2}, {E5}},
     2,
     {{48}, {32, 12}},
     kPeriod,
     {kC5, kC5, kC5, kC5, kD5, kD5, kD5, kD5, kE5 - 768, kE5 - 768}},
    {"a tone-portamento row's instrument number restores the playing sample's volume and "
     "leaves the pitch",
     {{C5, 1}, {0, 0, 0x20}, {D5, 2, 0, kPorta, 0}},
     2,
     {{48}, {32, 12}},
     kVolume,
     {48, 48, 16, 16, 48, 48}},
    {"a delayed row takes its instrument on its tick; an instrument alone with EDy restarts "
     "the last note with that instrument and its volume",
     {{C5, 1}, {0, 0, 0x20}, {D5, 2, 0, kExtended, 0xD2}, {C5, 1}, {0, 2, 0, kExtended, 0xD3}},
     4,
     {{48}, {32, 12}},
     kVolume,
     {48, 48, 48, 48, 16, 16, 16, 16, 16, 16, 32, 32, 48, 48, 48, 48, 48, 48, 48, 32}},
    {"... at the pitch of the delayed note and instrument",
     {{C5, 1}, {0, 0, 0x20}, {D5, 2, 0, kExtended, 0xD2}, {C5, 1}, {0, 2, 0, kExtended, 0xD3}},
     4,
     {{48}, {32, 12}},
     kPeriod,
     {kC5, kC5, kC5, kC5, kC5, kC5, kC5, kC5, kC5, kC5, kD5 - 768, kD5 - 768, kC5, kC5, kC5,
      kC5, kC5, kC5, kC5, kC5 - 768}},
    {"a note before any instrument number plays nothing; a note of an instrument without "
     "samples stops the channel",
     {{C5}, {C5, 1}, {D5, 2}, {}},
     1,
     {{48}, {64, 0, 0, {}, {}, 0, 0, 0, 0, true}},
     kVoice,
     {0, 96, 0, 0}},
};

TEST(Ft2Notes, InstrumentNumbers) {
  for (const Case& c : kInstrumentCases) Check(c);
}

// ---- Key-off, Kxx and fadeout -------------------------------------------------

const Instr kPlain48 = {48};
// Fadeout 0x800 takes 1/16 of the starting voice volume a tick: 96 drops by 6 each tick, 90, 84,
// 78, 72.
const Instr kFading48 = {48, 0, 0x800};

// The K02 case at speed 2 passes a trailing cell list, which becomes the second channel holding
// EE2, a pattern delay.
const Case kKeyOffCases[] = {
    {"without a volume envelope a key-off sets the volume to 0, and a volume command plays "
     "the note again; native stays silent until an instrument number",
     {{C5, 1}, {KEY_OFF}, {0, 0, 0x30}, {KEY_OFF}, {0, 0, 0, kSetVolume, 0x20}},
     2,
     {kPlain48},
     kVoice,
     {96, 96, 0, 0, 64, 64, 0, 0, 64, 64},
     {96, 96, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"a delayed key-off silences on its tick but does not fade: the volume command after it "
     "plays at full",
     {{C5, 1}, {KEY_OFF, 0, 0, kExtended, 0xD2}, {0, 0, 0x30}},
     3,
     {kFading48},
     kVoice,
     {96, 96, 96, 96, 96, 0, 64, 64, 64}},
    {"a key-off beside an instrument number puts the volume back and fades (fadeout 0x800); "
     "native is silent",
     {{C5, 1}, {0, 0, 0x20}, {KEY_OFF, 1}, {}},
     2,
     {kFading48},
     kVoice,
     {96, 96, 32, 32, 90, 84, 78, 72},
     {96, 96, 32, 32, 0, 0, 0, 0}},
    {"a lone instrument number after a key-off plays the note again",
     {{C5, 1}, {KEY_OFF}, {}, {0, 1}},
     2,
     {kFading48},
     kVoice,
     {96, 96, 0, 0, 0, 0, 96, 96}},
    {"K02 keys off on tick 2; native on tick 0",
     {{C5, 1, 0, kKeyOff, 0x02}},
     4,
     {kPlain48},
     kVoice,
     {96, 96, 0, 0},
     {0, 0, 0, 0}},
    {"K04 at speed 4 never keys off",
     {{C5, 1, 0, kKeyOff, 0x04}, {}},
     4,
     {kPlain48},
     kVoice,
     {96, 96, 96, 96, 96, 96, 96, 96},
     {0, 0, 0, 0, 0, 0, 0, 0}},
    {"K02 beside a pattern delay at speed 2 never keys off: no pass reaches tick 2",
     {{C5, 1, 0, kKeyOff, 0x02}, {}},
     2,
     {kPlain48},
     kVoice,
     {96, 96, 96, 96, 96, 96, 96, 96},
     {0, 0, 0, 0, 0, 0, 0, 0},
     {{0, 0, 0, kExtended, 0xE2}}},
    {"K00 keys off in place of the note beside it: the pitch stays; native plays the note",
     {{C5, 1}, {D5, 0, 0, kKeyOff, 0x00}},
     2,
     {kPlain48},
     kPeriod,
     {kC5, kC5, kC5, kC5},
     {kC5, kC5, kD5, kD5}},
    {"K00 beside the volume column's tone portamento does nothing: the note slides (Mx speed 1 "
     "= 64 a tick) and sounds on",
     {{C5, 1}, {D5, 0, 0xF1, kKeyOff, 0x00}},
     3,
     {kPlain48},
     kPeriod,
     {kC5, kC5, kC5, kC5, kC5 - 64, kD5}},
    {"a note byte above 97 is no note (native: a key-off, which fades)",
     {{C5, 1}, {98}},
     2,
     {{64, 0, 0x800, kFlat}},
     kVoice,
     {128, 128, 128, 128},
     {128, 128, 120, 112}},
};

TEST(Ft2Notes, KeyOffAndKxx) {
  for (const Case& c : kKeyOffCases) Check(c);
}

// Worked fade at full volume: 128 x 0x800 / 32768 = 8 a tick, so 128, 120, 112. With 0x400 the
// step is 4 (124, 120); with the native rules' 0x1000 it is 16 (112, 96).
const Case kFadeoutCases[] = {
    {"the fadeout takes 0x800 / 32768 of the volume a tick from the key-off's tick on",
     {{C5, 1}, {KEY_OFF}},
     2,
     {{64, 0, 0x800, kFlat}},
     kVoice,
     {128, 128, 120, 112, 104, 96, 88, 80}},
    {"the fadeout speed is the one of the instrument its instrument number restarted (0x400), "
     "not of a later note's instrument (0x1000); native takes the later one",
     {{C5, 1}, {0, 2}, {D5}, {KEY_OFF}},
     2,
     {{64, 0, 0x400, kFlat}, {64, 0, 0x1000, kFlat}},
     kVoice,
     {128, 128, 128, 128, 128, 128, 124, 120},
     {128, 128, 128, 128, 128, 128, 112, 96}},
};

TEST(Ft2Notes, Fadeout) {
  for (const Case& c : kFadeoutCases) Check(c);
}

// t_kxx.xm plays Kxx in the left channel and FT2's equivalent without it in
// the right (its instrument names say "Left=Right"): key-offs at xx below the
// speed, none at or above it, none carried into a pattern delay's passes,
// and delayed key-offs beside instruments, with and without envelopes.
TEST(Ft2Notes, KxxCorpusModuleLeftEqualsRight) {
  // GTEST_SKIP returns from the test, so without the corpus directory it reports skipped rather
  // than failed.
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus at " << CorpusDir();
  // Opened in binary mode so the module's bytes reach the parser unchanged.
  std::ifstream in(CorpusDir() / "t_kxx.xm", std::ios::binary);
  ASSERT_TRUE(in) << "t_kxx.xm missing from the corpus";
  // Reads the whole file through stream iterators; the extra parentheses keep the declaration from
  // parsing as a function.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  // Both channels are traced over the same 192 ticks, one trace per channel.
  constexpr int kSongTicks = 192;
  const auto left = TraceTicks(bytes, kFt2Rules, kSongTicks, 0);
  const auto right = TraceTicks(bytes, kFt2Rules, kSongTicks, 1);
  // The whole voice-volume column must match tick for tick.
  EXPECT_EQ(Column(left, kVoice), Column(right, kVoice));
  // The song does key off somewhere: the check above compares something.
  int silent = 0;
  // Counts ticks where the left channel is silent; more than 20 of the 192 rules out a pass from
  // two traces that never key off at all.
  for (const TickTrace& t : left) silent += t.voice_volume == 0 ? 1 : 0;
  EXPECT_GT(silent, 20);
}

// ---- Envelopes ------------------------------------------------------------------

const XmEnvelope kRamp = {{{0, 64}, {4, 0}, {8, 32}}, 0, 0, 0, 1};
// Points are (tick, value) pairs. kRamp's {0, 64}, {4, 0}, {8, 32} reads 128, 96, 64, 32, 0, then
// rises 16 a tick to 64 at volume 64, as the first envelope case expects.
const XmEnvelope kHeld = {{{0, 64}, {4, 16}, {8, 48}, {12, 0}}, 1, 0, 0, 3};
// Its loop spans ticks 4 to 8 (values 16 to 48), so while the key is held the voice cycles 32, 48,
// 64, 80 until the key-off at row 3, which is tick 18 at speed 6.
const XmEnvelope kLoopHeldAtEnd = {{{0, 64}, {4, 16}, {8, 48}, {12, 0}}, 2, 1, 2, 7};
// Falls from 64 to 0 over ticks 0 to 8 and climbs back by tick 16. The Lxx case starts at L04,
// which is value 32, voice 64.
const XmEnvelope kDownUp = {{{0, 64}, {8, 0}, {16, 64}}, 0, 0, 0, 1};
// Held at point 1 (48 at tick 4), so the pan climbs 128, 144, 160, 176 and then stays at 192.
const XmEnvelope kPanHeld = {{{0, 32}, {4, 48}, {8, 16}}, 1, 0, 0, 3};
// Rises 4 envelope units a tick, which is 16 pan units: 0, 16, 32 and so on up to the 255 ceiling.
const XmEnvelope kPanRamp = {{{0, 0}, {16, 64}}, 0, 0, 0, 1};

// In the sustain case at speed 4 the key-off lands on tick 8; the voice still reads the held 32
// there and moves on to 48 from tick 9.
const Case kEnvelopeCases[] = {
    {"the tick counter moves before the point is read: tick 0 plays point 0",
     {{C5, 1}},
     5,
     {{64, 0, 0, kRamp}},
     kVoice,
     {128, 96, 64, 32, 0, 16, 32, 48, 64, 64}},
    {"a sustain point holds; the key-off moves the envelope on from it",
     {{C5, 1}, {}, {KEY_OFF}, {}},
     4,
     {{64, 0, 0, kHeld}},
     kVoice,
     {128, 104, 80, 56, 32, 32, 32, 32, 32, 48, 64, 80, 96, 72, 48, 24}},
    {"a sustain point at a loop's end loops while the key is held and runs on after the "
     "key-off",
     {{C5, 1}, {}, {}, {KEY_OFF}, {}},
     6,
     {{64, 0, 0, kLoopHeldAtEnd}},
     kVoice,
     {128, 104, 80, 56, 32, 48, 64, 80, 32, 48, 64, 80, 32, 48, 64, 80, 32, 48, 64, 80, 96, 72,
      48, 24, 0}},
    {"envelope points above 64 play as 64",
     {{C5, 1}},
     9,
     {{64, 0, 0, {{{0, 32}, {4, 128}, {8, 32}}, 0, 0, 0, 1}}},
     kVoice,
     {64, 80, 96, 112, 128, 112, 96, 80, 64}},
    {"Lxx: the envelope plays from tick xx on the row's first tick; beyond the last point it "
     "holds that point",
     {{C5, 1, 0, kEnvelopePosition, 0x04},
      {0, 0, 0, kEnvelopePosition, 0x02},
      {0, 0, 0, kEnvelopePosition, 0x10},
      {0, 0, 0, kEnvelopePosition, 0x40},
      {0, 0, 0, kEnvelopePosition, 0x08}},
     4,
     {{64, 0, 0, kDownUp}},
     kVoice,
     {64, 48, 32, 16, 96, 80, 64, 48, 128, 128, 128, 128, 128, 128, 128, 128, 0, 16, 32, 48}},
    {"Lxx on points out of order reads none before the first: it plays the first point",
     {{C5, 1, 0, kEnvelopePosition, 0x02}},
     4,
     {{64, 0, 0, {{{5, 64}, {3, 32}}, 0, 0, 0, 1}}},
     kVoice,
     {128, 128, 128, 128}},
    {"a held panning envelope stays held after the key-off; native moves it on",
     {{C5, 1}, {}, {KEY_OFF}, {}},
     4,
     {{64, 0, 0, kFlat, kPanHeld}},
     kPan,
     {128, 144, 160, 176, 192, 192, 192, 192, 192, 192, 192, 192, 192, 192, 192, 192},
     {128, 144, 160, 176, 192, 192, 192, 192, 192, 160, 128, 96, 64, 64, 64, 64}},
    {"Lxx moves the panning envelope when the volume envelope has its sustain on",
     {{C5, 1}, {0, 0, 0, kEnvelopePosition, 0x0C}},
     6,
     {{64, 0, 0, {{{0, 64}, {16, 64}}, 1, 0, 0, 3}, kPanRamp}},
     kPan,
     {0, 16, 32, 48, 64, 80, 192, 208, 224, 240, 255, 255}},
    {"... and leaves it where it is when the volume envelope has none",
     {{C5, 1}, {0, 0, 0, kEnvelopePosition, 0x0C}},
     6,
     {{64, 0, 0, kFlat, kPanRamp}},
     kPan,
     {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176}},
    {"an instrument number beside a tone portamento restarts the envelope",
     {{C5, 1}, {0, 0, 0x20}, {D5, 1, 0, kPorta, 0}},
     2,
     {{48, 0, 0, kRamp}},
     kVoice,
     {96, 72, 16, 8, 96, 72}},
};

TEST(Ft2Notes, Envelopes) {
  for (const Case& c : kEnvelopeCases) Check(c);
}

// ---- Auto-vibrato -----------------------------------------------------------------

// The pitch offset of each tick in linear period units (64 a semitone),
// positive = higher, against the note's unmodulated pitch.
std::vector<int32_t> PitchOffsets(const std::vector<TickTrace>& trace) {
  // No rule set is passed, so these offsets are meant for FT2 traces only.
  std::vector<int32_t> out;
  for (const TickTrace& t : trace) {
    // The unmodulated frequency for the traced period under linear frequencies, rounded to whole
    // Hz. Period 4608 gives 8363 Hz, and C-5's 3840 gives twice that, 16726.
    const double base = std::nearbyint(8363.0 * std::exp2((4608.0 - t.period) / 768.0));
    // 768 x log2 gives 64 units per semitone (768 / 12), so +64 means one semitone sharp of the
    // note.
    out.push_back(static_cast<int32_t>(std::lround(768.0 * std::log2(t.frequency / base))));
  }
  return out;
}

// Unlike Case, this holds a single instrument and checks only FT2's rules.
struct VibratoCase {
  const char* name;
  std::vector<XmCell> rows;
  Instr instrument;
  std::vector<int32_t> offsets;  // per tick under FT2's rules
};

// The trailing four numbers are the auto-vibrato type, sweep, depth and rate, in Instr's field
// order.
const VibratoCase kVibratoCases[] = {
    {"sine, depth 15, rate 32: the position moves before it is read; the pitch rises first; "
     "offsets are rounded toward zero",
     {{C5, 1}},
     {64, 0, 0, {}, {}, 0, 0, 15, 32},
     {10, 15, 10, 0, -10, -15, -10, 0}},
    {"square: up for positions below 128",
     {{C5, 1}},
     {64, 0, 0, {}, {}, 1, 0, 15, 32},
     {15, 15, 15, -15, -15, -15, -15, 15}},
    {"type 2: the period ramps up, so the pitch falls, then jumps",
     {{C5, 1}},
     {64, 0, 0, {}, {}, 2, 0, 15, 32},
     {-3, -7, -11, 15, 11, 7, 3, 0}},
    {"a sweep of 8 grows the depth by 1 a tick; a key-off during it stops the sweep where it "
     "stands",
     {{C5, 1}, {KEY_OFF}},
     {64, 0, 0, kFlat, {}, 1, 8, 8, 128},
     {-1, 2, -3, 4, -4, 4, -4, 4}},
    {"a key-off after the sweep keeps the full depth",
     {{C5, 1}, {KEY_OFF}},
     {64, 0, 0, kFlat, {}, 1, 2, 8, 128},
     {-4, 8, -8, 8, -8, 8, -8, 8}},
};

// Each case is played at speed 4 with its single instrument and traced for as many ticks as it
// lists offsets.
TEST(Ft2Notes, AutoVibrato) {
  for (const VibratoCase& c : kVibratoCases) {
    const auto trace = TraceTicks(Song(c.rows, 4, {c.instrument}), kFt2Rules,
                                  static_cast<int>(c.offsets.size()));
    EXPECT_EQ(PitchOffsets(trace), c.offsets) << c.name;
  }
}

}  // namespace
