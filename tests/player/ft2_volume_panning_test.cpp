// Under FastTracker 2's rules, volume and panning change on the ticks and by
// the amounts FT2 uses (global volume reaching each channel in FT2's order,
// the square-root pan law at the usual XM level, the panning envelope, the
// volume column, Pxy, 8xx and E8y, the volume memories, and the tremolo and
// vibrato waveforms), while the native rules keep their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "tests/support/play_module.h"
#include "tests/support/tick_trace.h"
#include "tests/support/xm_writer.h"

namespace {

// Builds small XM songs in memory, plays each under the native and the FT2 playback rules, and
// checks per-tick traces of volume, voice volume, panning or pitch against one expected list per
// rule set. Tone and Song make the module bytes, Case pairs rows and speed with both expected
// lists, and ExpectPerTick traces exactly as many ticks as the list it is checked against. The
// pan-law test instead renders stereo frames and reads each side's level partway through each row.
// Every test runs the native rules first, then FT2's, on the same song.
constexpr uint8_t C5 = 61;
// Effect numbers as a pattern cell stores them; the letter commands count on from A = 10, so G is
// 16, H is 17 and P is 25.
enum : uint8_t {
  kVibrato = 4,
  kTremolo = 7,
  kPanning = 8,
  kVolumeSlide = 0xA,
  kSetVolume = 0xC,
  kExtended = 0xE,
  kGlobalVolume = 16,  // G
  kGlobalSlide = 17,   // H
  kPanningSlide = 25,  // P
};

using Rows = std::vector<std::vector<XmCell>>;  // rows[row][channel]

// A looped tone at the given volume and panning.
XmSample Tone(uint8_t volume, uint8_t panning = 128) {
  XmSample s;
  // Thirty-two values rising by 4 from -64 to 60, a sawtooth; the 32-value loop spans all of them,
  // so a note keeps sounding for as long as any trace runs.
  for (int i = 0; i < 32; ++i) s.values.push_back(static_cast<int16_t>(i * 4 - 64));
  s.loop_type = 1;
  s.loop_length = 32;
  s.volume = volume;
  s.panning = panning;
  return s;
}

// The rows at the given speed, as many channels as the widest row, with one
// instrument holding `sample` (and the panning envelope, if any).
std::vector<uint8_t> Song(const Rows& rows, int speed, XmSample sample,
                          const XmEnvelope& panning_envelope = {}) {
  // The rule sets are set per test, so the module itself differs only in the rows, the speed, the
  // sample and the optional panning envelope on its single instrument.
  XmModule m = OneSampleModule(std::move(sample));
  m.instruments[0].panning_envelope = panning_envelope;
  size_t channels = 1;
  // The channel count is the widest row, and at least 1, so a case can put a command on channel 1
  // or 2 just by giving a longer row.
  for (const auto& row : rows) channels = row.size() > channels ? row.size() : channels;
  m.channels = static_cast<uint16_t>(channels);
  // The speed is written as the module's tempo, which the cases treat as ticks per row: with speed
  // 4, list entries 4 to 7 belong to row 1.
  m.tempo = static_cast<uint16_t>(speed);
  // A one-row case still gets a pattern length of 2; the grid holds only the rows given.
  m.patterns[0].rows = static_cast<uint16_t>(rows.size() < 2 ? 2 : rows.size());
  m.patterns[0].grid = rows;
  return WriteXm(m);
}

// Both lists are indexed by tick from the song's start, so their length also sets how many ticks
// are traced.
struct Case {
  const char* name;
  Rows rows;
  int speed;
  std::vector<int32_t> native;  // expected per tick under the native rules
  std::vector<int32_t> ft2;     // and under FT2's
};

// Field is a pointer to a TickTrace member, and Column reads that member from every traced tick;
// channel picks which channel is traced.
template <typename Field>
void ExpectPerTick(const Case& c, const XmSample& sample, Field field, int channel = 0) {
  for (const PlaybackRules* rules : {&kNativeRules, &kFt2Rules}) {
    const auto& expected = rules == &kFt2Rules ? c.ft2 : c.native;
    // Rebuilding the song for each rule set keeps the two runs independent; the trace length comes
    // from the list being checked, so a trace of the wrong length fails the comparison.
    const auto trace = TraceTicks(Song(c.rows, c.speed, sample), *rules,
                                  static_cast<int>(expected.size()), channel);
    EXPECT_EQ(Column(trace, field), expected) << c.name << " (" << rules->name << ")";
  }
}

// ---- Global volume ------------------------------------------------------------

// Channel 1 changes the global volume; channels 0 and 2 hold notes at volume
// 64 (voice volume 128 at global volume 64, gv x 255 / 128 below it).
const Rows kGlobalRows = {
    {{C5, 1}, {}, {C5, 1}},
    {{}, {0, 0, 0, kGlobalVolume, 0x20}, {}},
    {{}, {0, 0, 0, kGlobalSlide, 0x02}, {}},
    {{0, 0, 0, kSetVolume, 0x40}, {0, 0, 0, kGlobalSlide, 0x00}, {}},
    {{}, {0, 0, 0, kGlobalVolume, 0x50}, {}},
    {{0, 0, 0, kGlobalSlide, 0x00}, {}, {}},
    {{}, {}, {}},
};

// Both cases play the same rows; the only difference is whether the traced channel comes after
// channel 1, which sends the global volume commands, or before it. The tables show the value
// rounded: H02 on G20 gives global 30, 28, 26 on ticks 1 to 3, and 30 x 255 / 128 = 59.8 shows as
// 60, 26 x 255 / 128 = 51.8 as 52. G50 asks for 80 and is held at 64, so the voice volume is back
// at 128.
const Case kGlobalCases[] = {
    {"a later channel: G20 at once, H02 tick by tick, H00 by channel 1's memory, G50 = 64, "
     "H00 in channel 0 by its own (empty) memory; native takes the global volume at row "
     "starts only, and its one H memory slides on in row 5",
     kGlobalRows,
     4,
     {128, 128, 128, 128, 64, 64, 64, 64, 64, 64, 64, 64, 52, 52, 52, 52,
      128, 128, 128, 128, 128, 128, 128, 128, 116, 116, 116, 116},
     {128, 128, 128, 128, 64, 64, 64, 64, 64, 60, 56, 52, 52, 48, 44, 40,
      128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128}},
    {"an earlier channel: FT2 gives it the global volume it saw, so it misses G20 until a "
     "slide marks it, follows H02 a tick late and G50 not at all until its own H00; C40 "
     "(its own volume) takes the value at once",
     kGlobalRows,
     4,
     {128, 128, 128, 128, 128, 128, 128, 128, 64, 64, 64, 64, 52, 52, 52, 52,
      40, 40, 40, 40, 128, 128, 128, 128, 116, 116, 116, 116},
     {128, 128, 128, 128, 128, 128, 128, 128, 128, 64, 60, 56, 52, 52, 48, 44,
      40, 40, 40, 40, 40, 128, 128, 128, 128, 128, 128, 128}},
};

TEST(Ft2VolumePanning, GlobalVolumeReachesEachChannelInFt2sOrder) {
  // Channel 2 is traced here, so it comes after channel 1; the second case traces channel 0, which
  // comes before it.
  ExpectPerTick(kGlobalCases[0], Tone(64), &TickTrace::voice_volume, 2);
  ExpectPerTick(kGlobalCases[1], Tone(64), &TickTrace::voice_volume, 0);
}

// ---- Pan law and output level -------------------------------------------------

TEST(Ft2VolumePanning, PanLawAndLevelAtEveryPanning) {
  // A full-volume 16-bit level of 10000, panned by 8xx one row (960 frames)
  // each. FT2: each side sqrt of its share of 256 (255 leaves 1/16 on the
  // left), at 3/8 of full scale hard to one side: within 1% of what openmpt
  // plays. native: linear, V x P / 255 per side, half scale hard to one side.
  XmSample dc;
  dc.values.assign(64, 10000);
  dc.format = XmFormat::PCM16;
  dc.loop_type = 1;
  dc.loop_length = 64;
  const uint8_t pans[] = {0, 64, 128, 192, 255};
  Rows rows;
  for (uint8_t pan : pans) {
    // The first row both plays the note and sets the panning; the later rows change only the
    // panning, so the level never drops between steps.
    XmCell cell = {0, 0, 0, kPanning, pan};
    if (rows.empty()) cell = {C5, 1, 0, kPanning, pan};
    rows.push_back({cell});
  }
  // Speed 1 makes each row a single tick, so row i covers frames i x 960 to i x 960 + 959.
  const auto bytes = Song(rows, 1, dc);
  struct Level {
    int left, right;
  };
  // The FT2 levels follow from 3750 = 3/8 of 10000: at pan 128 each side is 3750 x sqrt(1/2) =
  // 2651, and at 255 the left is 3750 / 16 = 234.
  const Level openmpt[] = {{3750, 0}, {3247, 1875}, {2651, 2651}, {1875, 3247}, {234, 3743}};
  const Level native[] = {{5020, 0}, {3725, 1255}, {2471, 2510}, {1216, 3765}, {0, 5020}};
  for (const PlaybackRules* rules : {&kNativeRules, &kFt2Rules}) {
    TestPlayer player = PlayBytes(bytes, 0, *rules);
    ASSERT_TRUE(player);
    const auto frames = RenderFrames(*player, 5 * 960);
    ASSERT_EQ(frames.size(), 2u * 5 * 960);
    for (int i = 0; i < 5; ++i) {
      const int frame = i * 960 + 700;  // past the ramp
      // Frames interleave left and right, so frame f is at 2f and 2f + 1.
      const int left = frames[2 * frame];
      const int right = frames[2 * frame + 1];
      if (rules == &kFt2Rules) {
        // The tolerance is 1% of the expected value plus 1, so an expected 0 allows a level of at
        // most 1.
        EXPECT_NEAR(left, openmpt[i].left, openmpt[i].left / 100 + 1) << "pan " << int{pans[i]};
        EXPECT_NEAR(right, openmpt[i].right, openmpt[i].right / 100 + 1) << "pan " << int{pans[i]};
      } else {
        EXPECT_NEAR(left, native[i].left, 1) << "pan " << int{pans[i]};
        EXPECT_NEAR(right, native[i].right, 1) << "pan " << int{pans[i]};
      }
    }
  }
}

// ---- Panning envelope -----------------------------------------------------------

TEST(Ft2VolumePanning, PanningEnvelopeSwingsByTheRoomLeft) {
  // A level panning envelope at y moves the panning p by (y - 32) x (128 -
  // |p - 128|) / 32 in FT2 (truncated, clamped to 0..255); native moves it
  // by (y - 32) x ((128 - |p - 128|) >> 5).
  struct EnvelopeCase {
    uint8_t pan, y;
    int32_t native, ft2;
  };
  // At pan 100 and y 10 the room left is 128 - 28 = 100; FT2 moves by -22 x 100 / 32 = -68.75,
  // truncated to -68, giving 32, while native moves by -22 x (100 >> 5) = -66, giving 34. At pan
  // 255 and y 0 the room is 1: FT2 moves by -1 to 254, and native's 1 >> 5 = 0 leaves 255.
  const EnvelopeCase cases[] = {
      {100, 10, 34, 32}, {150, 10, 84, 78},   {150, 50, 204, 209},
      {128, 64, 255, 255}, {255, 0, 255, 254}, {200, 0, 168, 144},
  };
  for (const EnvelopeCase& c : cases) {
    XmEnvelope env;
    // Two points at the same height make the envelope flat at y from position 0 to 100, so every
    // traced tick expects the same panning.
    env.points = {{0, c.y}, {100, c.y}};
    env.type = 1;
    const auto bytes = Song({{{C5, 1}}, {}}, 3, Tone(64, c.pan), env);
    for (const PlaybackRules* rules : {&kNativeRules, &kFt2Rules}) {
      const int32_t want = rules == &kFt2Rules ? c.ft2 : c.native;
      // Three ticks at speed 3 cover exactly the first row, the one with the note.
      const auto trace = TraceTicks(bytes, *rules, 3);
      EXPECT_EQ(Column(trace, &TickTrace::panning), std::vector<int32_t>(3, want))
          << "pan " << int{c.pan} << " envelope " << int{c.y} << " (" << rules->name << ")";
    }
  }
}

// ---- Volume column and volume commands ------------------------------------------

const Case kVolumeCases[] = {
    {"column 65: FT2 slides on later ticks only, native on the first tick too",
     {{{C5, 1}}, {{0, 0, 0x65}}},
     4,
     {32, 32, 32, 32, 27, 22, 17, 12},
     {32, 32, 32, 32, 32, 27, 22, 17}},
    {"column 60 does nothing: no memory",
     {{{C5, 1, 0x65}}, {{0, 0, 0x60}}},
     4,
     {27, 22, 17, 12, 12, 12, 12, 12},
     {32, 27, 22, 17, 17, 17, 17, 17}},
    {"column 6F and 7F stop at 0 and 64 on the tick",
     {{{C5, 1, 0x6F}}, {{0, 0, 0x7F}}},
     6,
     {17, 2, 0, 0, 0, 0, 15, 30, 45, 60, 64, 64},
     {32, 17, 2, 0, 0, 0, 0, 15, 30, 45, 60, 64}},
    {"column fine slides act on the first tick only; 5F does nothing",
     {{{C5, 1, 0x85}}, {{0, 0, 0x9A}}, {{0, 0, 0x5F}}},
     2,
     {27, 27, 37, 37, 37, 37},
     {27, 27, 37, 37, 37, 37}},
    {"Cxx after the column's fine slide wins; C50 gives 64",
     {{{C5, 1, 0x85, kSetVolume, 0x20}}, {{0, 0, 0, kSetVolume, 0x50}}},
     2,
     {32, 32, 64, 64},
     {32, 32, 64, 64}},
    {"FT2's column slides leave Axy's memory alone: A00 goes on by 2, not 5",
     {{{C5, 1, 0, kVolumeSlide, 0x02}}, {{0, 0, 0x65}}, {{0, 0, 0, kVolumeSlide, 0x00}}},
     4,
     {32, 30, 28, 26, 21, 16, 11, 6, 6, 4, 2, 0},
     {32, 30, 28, 26, 26, 21, 16, 11, 11, 9, 7, 5}},
    {"EAy and EBy: one memory each in FT2 (EB0 after EA3 does nothing), one signed memory "
     "in native",
     {{{C5, 1, 0, kExtended, 0xA3}},
      {{0, 0, 0, kExtended, 0xB0}},
      {{0, 0, 0, kExtended, 0xA0}},
      {{0, 0, 0, kExtended, 0xB2}},
      {{0, 0, 0, kExtended, 0xB0}}},
     1,
     {35, 38, 41, 39, 37},
     {35, 35, 38, 36, 34}},
};

// The cell's third field is the volume column; in the first case 65 slides a Tone(32) note down by
// 5 a tick, so FT2 holds 32 on the row's first tick and then gives 27, 22, 17, while native starts
// sliding on the first tick.
TEST(Ft2VolumePanning, VolumeColumnAndVolumeMemoriesPerTick) {
  for (const Case& c : kVolumeCases) ExpectPerTick(c, Tone(32), &TickTrace::volume);
}

// ---- Panning commands -----------------------------------------------------------

const Case kPanningCases[] = {
    {"column Cx sets 16 x x",
     {{{C5, 1, 0xC4}}, {{0, 0, 0xCF}}},
     4,
     {64, 64, 64, 64, 240, 240, 240, 240},
     {64, 64, 64, 64, 240, 240, 240, 240}},
    {"column E0 does nothing; FT2's D0 goes hard left on the next tick",
     {{{C5, 1, 0xE0}}, {{0, 0, 0xD0}}},
     4,
     {128, 128, 128, 128, 128, 128, 128, 128},
     {128, 128, 128, 128, 128, 0, 0, 0}},
    {"column D3 and E4: FT2 slides on later ticks only",
     {{{C5, 1, 0xD3}}, {{0, 0, 0xE4}}},
     4,
     {125, 122, 119, 116, 120, 124, 128, 132},
     {128, 125, 122, 119, 119, 123, 127, 131}},
    {"Pxy: P00 before any Pxy does nothing, then its own memory; right wins",
     {{{C5, 1, 0, kPanningSlide, 0x00}},
      {{0, 0, 0, kPanningSlide, 0x04}},
      {{0, 0, 0, kPanningSlide, 0x00}},
      {{0, 0, 0, kPanningSlide, 0x34}}},
     4,
     {128, 128, 128, 128, 128, 124, 120, 116, 116, 112, 108, 104, 104, 107, 110, 113},
     {128, 128, 128, 128, 128, 124, 120, 116, 116, 112, 108, 104, 104, 107, 110, 113}},
    {"column D3 and P20 in one cell both slide: 1 left a tick",
     {{{C5, 1, 0xD3, kPanningSlide, 0x20}}},
     4,
     {125, 124, 123, 122},
     {128, 127, 126, 125}},
    {"8xx sets the panning; FT2 has no E8y",
     {{{C5, 1, 0, kPanning, 0x40}}, {{0, 0, 0, kExtended, 0x8F}}},
     4,
     {64, 64, 64, 64, 240, 240, 240, 240},
     {64, 64, 64, 64, 64, 64, 64, 64}},
};

// Traced on Tone(64), whose default panning is 128; the volume column Cx gives 16 x x, so C4 gives
// 64 and CF gives 240.
TEST(Ft2VolumePanning, PanningCommandsPerTick) {
  for (const Case& c : kPanningCases) ExpectPerTick(c, Tone(64), &TickTrace::panning);
}

// ---- Tremolo and vibrato waveforms ----------------------------------------------

const Case kTremoloCases[] = {
    {"E71 ramp, tremolo 78F from volume 32: FT2 turns the ramp with the vibrato's half, "
     "here the first, so the second half keeps falling",
     {{{C5, 1, 0, kExtended, 0x71}}, {{0, 0, 0, kTremolo, 0x8F}}, {{0, 0, 0, kTremolo, 0x8F}}},
     6,
     {32, 32, 32, 32, 32, 32, 32, 32, 17, 2, 0, 0, 32, 0, 0, 0, 32, 17},
     {32, 32, 32, 32, 32, 32, 32, 32, 47, 62, 64, 32, 17, 17, 2, 0, 32, 47}},
    {"E71 with the column's vibrato (A8, B0) running: from the vibrato's second half on "
     "FT2's ramp turns over",
     {{{C5, 1, 0xA8, kExtended, 0x71}},
      {{0, 0, 0xB0, kTremolo, 0x8F}},
      {{0, 0, 0xB0, kTremolo, 0x8F}}},
     6,
     {32, 32, 32, 32, 32, 32, 32, 32, 17, 2, 0, 0, 32, 0, 0, 0, 32, 17},
     {32, 32, 32, 32, 32, 32, 32, 32, 47, 62, 46, 0, 0, 0, 3, 0, 32, 47}},
    {"E73 is a square (FT2 has no random waveform)",
     {{{C5, 1, 0, kExtended, 0x73}}, {{0, 0, 0, kTremolo, 0x8F}}, {{0, 0, 0, kTremolo, 0x8F}}},
     6,
     {32, 32, 32, 32, 32, 32, 32, 64, 64, 64, 64, 0, 32, 0, 0, 0, 64, 64},
     {32, 32, 32, 32, 32, 32, 64, 64, 64, 64, 64, 0, 0, 0, 0, 0, 64, 64}},
    {"E7C: a sine whose position a new note keeps (bit 2; bit 3 means nothing)",
     {{{C5, 1, 0, kExtended, 0x7C}}, {{0, 0, 0, kTremolo, 0x8F}}, {{C5, 1, 0, kTremolo, 0x8F}}},
     6,
     {32, 32, 32, 32, 32, 32, 32, 32, 64, 64, 64, 32, 32, 0, 0, 0, 32, 64},
     {32, 32, 32, 32, 32, 32, 32, 32, 64, 64, 64, 32, 0, 0, 0, 0, 32, 64}},
};

// Volume is traced around the Tone(32) level; E7y on row 0 picks the waveform, and 78F on rows 1
// and 2 runs the tremolo at speed 8 and depth F.
TEST(Ft2VolumePanning, TremoloWaveformsPerTick) {
  for (const Case& c : kTremoloCases) ExpectPerTick(c, Tone(32), &TickTrace::volume);
}

// Pitch offsets in linear units (64 a semitone), positive = higher, read
// from the voice's frequency against the first tick's.
std::vector<int32_t> PitchOffsets(const std::vector<TickTrace>& trace) {
  std::vector<int32_t> out;
  for (const TickTrace& t : trace) {
    // 768 units an octave is 12 semitones of 64, so a frequency ratio of 2^(1/12) comes out as 64;
    // the result is rounded and is 0 on the first tick by construction. An empty trace gives an
    // empty result without reading trace[0].
    out.push_back(static_cast<int32_t>(
        std::lround(768.0 * std::log2(static_cast<double>(t.frequency) / trace[0].frequency))));
  }
  return out;
}

// Row 1 starts the vibrato with 488 and row 2 continues it with 400; the lists are in PitchOffsets
// units, so FT2's extreme of 63 is just under one semitone.
const Case kVibratoCases[] = {
    {"E41 ramp, 488: FT2's ramp lowers the pitch through the first half, then jumps up",
     {{{C5, 1, 0, kExtended, 0x41}}, {{0, 0, 0, kVibrato, 0x88}}, {{0, 0, 0, kVibrato, 0x00}}},
     6,
     {0, 0, 0, 0, 0, 0, 0, -4, -8, -12, -48, -52, -56, -60, 0, -4, -8, -12},
     {0, 0, 0, 0, 0, 0, 0, 0, -16, -32, -48, 63, 47, 47, 31, 15, 0, -16}},
    {"E43 is a square, pitch down first in FT2",
     {{{C5, 1, 0, kExtended, 0x43}}, {{0, 0, 0, kVibrato, 0x88}}, {{0, 0, 0, kVibrato, 0x00}}},
     6,
     {0, 0, 0, 0, 0, 0, 15, 15, 15, 15, -16, -16, -16, -16, 15, 15, 15, 15},
     {0, 0, 0, 0, 0, 0, -63, -63, -63, -63, -63, 63, 63, 63, 63, 63, -63, -63}},
    {"E44: a new note keeps the sine's position",
     {{{C5, 1, 0, kExtended, 0x44}}, {{0, 0, 0, kVibrato, 0x88}}, {{C5, 1, 0, kVibrato, 0x00}}},
     6,
     {0, 0, 0, 0, 0, 0, 0, 11, 15, 11, 0, -12, -16, -12, 0, 11, 15, 11},
     {0, 0, 0, 0, 0, 0, 0, 0, -45, -63, -45, 0, 45, 45, 63, 45, 0, -45}},
};

TEST(Ft2VolumePanning, VibratoWaveformsPerTick) {
  for (const Case& c : kVibratoCases) {
    for (const PlaybackRules* rules : {&kNativeRules, &kFt2Rules}) {
      const auto& expected = rules == &kFt2Rules ? c.ft2 : c.native;
      const auto trace = TraceTicks(Song(c.rows, c.speed, Tone(64)), *rules,
                                    static_cast<int>(expected.size()));
      // The size is checked first, and a failure ends the test before any pitch offsets are
      // compared.
      ASSERT_EQ(trace.size(), expected.size());
      EXPECT_EQ(PitchOffsets(trace), expected) << c.name << " (" << rules->name << ")";
    }
  }
}

}  // namespace
