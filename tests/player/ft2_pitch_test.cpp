// Under FastTracker 2's rules, portamento slides in FT2's units and directions (3xx, 5xy and the
// volume column's Mx share one speed; a tone-portamento row only aims the slide), glissando and
// arpeggio round a slid period to the nearest semitone, slides and notes keep FT2's periods,
// finetune precision and limits; the native rules keep their own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/tick_trace.h"
#include "tests/support/xm_writer.h"

namespace {

// Notes: C-3, D-3, C-5, C#5 .. and the top of the keyboard.
constexpr uint8_t C3 = 37, D3 = 39, C5 = 61, D5 = 63, E5 = 65, G5 = 68, C7 = 85, A_7 = 95, B7 = 96,
                  KEY_OFF = 97;
constexpr uint8_t kArp = 0, kPortaUp = 1, kPortaDown = 2, kTonePorta = 3, kTonePortaSlide = 5,
                  kOffset = 9, kExtended = 0xE, kExtraFine = 0x21;

// A looped 32-sample tone.
XmSample Tone(uint8_t volume = 48, int8_t finetune = 0, int8_t relative_note = 0) {
  XmSample s;
  for (int i = 0; i < 32; ++i) s.values.push_back(static_cast<int16_t>(i * 4 - 64));
  s.loop_type = 1;
  s.loop_length = 32;
  s.volume = volume;
  s.finetune = finetune;
  s.relative_note = relative_note;
  return s;
}

// A song of one pattern (grid[row][channel]) with one instrument per sample.
std::vector<uint8_t> Song(const std::vector<std::vector<XmCell>>& grid, int speed,
                          const std::vector<XmSample>& samples = {Tone()}, bool linear = true) {
  XmModule m;
  m.channels = 2;
  m.tempo = static_cast<uint16_t>(speed);
  m.flags = linear ? 1 : 0;
  for (const XmSample& s : samples) {
    XmInstrument in;
    in.samples.push_back(s);
    m.instruments.push_back(in);
  }
  m.patterns[0].rows = static_cast<uint16_t>(grid.size() + 1);
  m.patterns[0].grid = grid;
  return WriteXm(m);
}

// The same for one channel.
std::vector<uint8_t> Song(const std::vector<XmCell>& rows, int speed,
                          const std::vector<XmSample>& samples = {Tone()}, bool linear = true) {
  std::vector<std::vector<XmCell>> grid;
  for (const XmCell& cell : rows) grid.push_back({cell});
  return Song(grid, speed, samples, linear);
}

// The period the voice plays on each tick, read back from its frequency:
// linear 4608 - 768 log2(f / 8363), Amiga 8363 x 1712 / f.
std::vector<int32_t> PlayedPeriods(const std::vector<TickTrace>& trace, bool linear = true) {
  std::vector<int32_t> out;
  for (const TickTrace& t : trace) {
    const double f = t.frequency;
    out.push_back(static_cast<int32_t>(
        std::lround(linear ? 4608.0 - 768.0 * std::log2(f / 8363.0) : 8363.0 * 1712.0 / f)));
  }
  return out;
}

std::vector<int32_t> Repeat(int32_t value, int n) { return std::vector<int32_t>(n, value); }

std::vector<int32_t> Join(std::initializer_list<std::vector<int32_t>> parts) {
  std::vector<int32_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Case {
  const char* name;
  std::vector<XmCell> rows;
  int speed;
  std::vector<int32_t>
      native;                // played period per tick under the native rules; empty = not checked
  std::vector<int32_t> ft2;  // and under FT2's
  std::vector<XmSample> samples = {Tone()};
  bool linear = true;
};

void ExpectPlayedPeriods(const Case& c) {
  for (const PlaybackRules* rules : {&kNativeRules, &kFt2Rules}) {
    const auto& expected = rules == &kFt2Rules ? c.ft2 : c.native;
    if (expected.empty()) continue;
    const auto trace = TraceTicks(Song(c.rows, c.speed, c.samples, c.linear), *rules,
                                  static_cast<int>(expected.size()));
    EXPECT_EQ(PlayedPeriods(trace, c.linear), expected) << c.name << " (" << rules->name << ")";
  }
}

// ---- Tone portamento ---------------------------------------------------------------------

const Case kTonePortaCases[] = {
    {"3xx: xx x 4 per later tick, 300 keeps the speed, the target holds",
     {{C5, 1},
      {D5, 0, 0, kTonePorta, 0x04},
      {0, 0, 0, kTonePorta, 0},
      {C5, 0, 0, kTonePorta, 0x08}},
     6,
     Join({Repeat(3840, 6),
           {3840, 3824, 3808, 3792, 3776, 3760},
           {3760, 3744, 3728, 3712, 3712, 3712},
           {3712, 3744, 3776, 3808, 3840, 3840}}),
     Join({Repeat(3840, 6),
           {3840, 3824, 3808, 3792, 3776, 3760},
           {3760, 3744, 3728, 3712, 3712, 3712},
           {3712, 3744, 3776, 3808, 3840, 3840}})},
    {"Mx beside a note slides x x 64 per tick (native jumps to the note); 300 takes Mx's speed",
     {{C5, 1}, {D5, 0, 0xF1}, {0, 0, 0xF0}, {C5, 0, 0, kTonePorta, 0}},
     4,
     Join({Repeat(3840, 4), Repeat(3712, 4), Repeat(3712, 4), {3712, 3776, 3840, 3840}}),
     Join({Repeat(3840, 4), {3840, 3776, 3712, 3712}, Repeat(3712, 4), {3712, 3776, 3840, 3840}})},
    {"the target takes the playing sample's relative note (+3) and finetune (44, to steps of 8); "
     "a porta row's instrument number is not kept for the next note",
     {{C5, 1}, {D5, 2, 0, kTonePorta, 0x40}, {C5}},
     4,
     Join({Repeat(3626, 4), {3626, 3498, 3498, 3498}, Repeat(3626, 4)}),
     Join({Repeat(3628, 4), {3628, 3500, 3500, 3500}, Repeat(3628, 4)}),
     {Tone(48, 44, 3), Tone(20, -70, -5)}},
    {"a period pushed past the reached target jumps back to it (FT2's direction is up after "
     "arriving); native slides back",
     {{C5, 1},
      {D5, 0, 0, kTonePorta, 0x10},
      {0, 0, 0, kPortaDown, 0x04},
      {0, 0, 0, kTonePorta, 0x01}},
     4,
     Join({Repeat(3840, 4),
           {3840, 3776, 3712, 3712},
           {3712, 3728, 3744, 3760},
           {3760, 3756, 3752, 3748}}),
     Join({Repeat(3840, 4),
           {3840, 3776, 3712, 3712},
           {3712, 3728, 3744, 3760},
           {3760, 3712, 3712, 3712}})},
    {"an instrument number alone in a porta row keeps the target",
     {{C5, 1},
      {G5, 0, 0, kTonePorta, 0x01},
      {0, 1, 0, kTonePorta, 0x01},
      {0, 2, 0, kTonePorta, 0x80}},
     4,
     {},
     Join({Repeat(3840, 4),
           {3840, 3836, 3832, 3828},
           {3828, 3824, 3820, 3816},
           {3816, 3392, 3392, 3392}}),
     {Tone(), Tone()}},
};

TEST(Ft2TonePortamento, PlayedPeriodPerTick) {
  for (const Case& c : kTonePortaCases) ExpectPlayedPeriods(c);
}

// Mx and an effect's tone portamento in one cell: the effect's speed is not
// taken; with Mx (x > 0) both step, with M0 only one does.
TEST(Ft2TonePortamento, MxBesideAnEffectInOneCell) {
  struct MxCase {
    uint8_t volume, effect, param;
    std::vector<int32_t> row;  // the cell's row, from 3800 (D-6 is 2944)
  } cases[] = {
      {0xF1, kTonePorta, 0x08, {3800, 3672, 3544, 3416, 3288, 3160}},       // 2 x 64 per tick
      {0xF0, kTonePorta, 0x04, {3800, 3792, 3784, 3776, 3768, 3760}},       // the earlier 8, once
      {0xF2, kTonePortaSlide, 0x01, {3800, 3544, 3288, 3032, 2944, 2944}},  // 2 x 128 per tick
  };
  for (const MxCase& mx : cases) {
    const std::vector<XmCell> rows = {
        {C5, 1}, {}, {75, 0, 0, kTonePorta, 0x02}, {0, 0, mx.volume, mx.effect, mx.param}};
    const auto trace = TraceTicks(Song(rows, 6), kFt2Rules, 24);
    const auto played = PlayedPeriods(trace);
    EXPECT_EQ(std::vector<int32_t>(played.begin() + 12, played.begin() + 18),
              (std::vector<int32_t>{3840, 3832, 3824, 3816, 3808, 3800}));
    EXPECT_EQ(std::vector<int32_t>(played.begin() + 18, played.end()), mx.row)
        << std::hex << int(mx.volume) << " " << int(mx.effect) << int(mx.param);
  }
}

// What a porta row does to the sample: it never starts it (not after the
// sample ended either, nor at a 9xx offset, whose memory it leaves alone);
// its instrument number restores the volume.
TEST(Ft2TonePortamento, PortaRowsLeaveTheSampleRunning) {
  XmSample ramp;  // unlooped, long enough for the whole test
  for (int i = 0; i < 16384; ++i) ramp.values.push_back(static_cast<int16_t>(i / 128 - 64));
  const std::vector<XmCell> offsets = {
      {C3, 1, 0, kOffset, 0x08}, {}, {D3, 0, 0xF4, kOffset, 0x10}, {}, {C3, 1, 0, kOffset, 0}};
  for (const PlaybackRules* rules : {&kNativeRules, &kFt2Rules}) {
    const auto trace = TraceTicks(Song(offsets, 3, {ramp}), *rules, 15);
    ASSERT_EQ(trace.size(), 15u);
    EXPECT_EQ(trace[0].position, 0x800) << rules->name;
    if (rules == &kFt2Rules) {
      // The porta row runs on from 0x800 (no jump to 0x1000); 900 recalls 08.
      EXPECT_GT(trace[6].position, trace[5].position);
      EXPECT_LT(trace[6].position, 0x1000);
      EXPECT_EQ(trace[12].position, 0x800);
    }
  }

  XmSample blip;  // ends within the first tick at C-3
  blip.values.assign(64, 50);
  const std::vector<XmCell> ended = {{C3, 1}, {}, {D3, 1, 0, kTonePorta, 0x01}, {}};
  for (const PlaybackRules* rules : {&kNativeRules, &kFt2Rules}) {
    const auto trace = TraceTicks(Song(ended, 3, {blip}), *rules, 12);
    EXPECT_TRUE(trace[0].sounding);
    for (int t = 3; t < 12; ++t) EXPECT_FALSE(trace[t].sounding) << rules->name << " tick " << t;
  }

  // EC1 cuts; a porta row without an instrument leaves the volume at 0, one
  // with an instrument restores the sample's 48 and the sample plays on.
  const std::vector<XmCell> cut = {
      {C5, 1, 0, kExtended, 0xC1}, {}, {D5, 0, 0, kTonePorta, 1}, {D5, 1, 0, kTonePorta, 1}};
  for (const PlaybackRules* rules : {&kNativeRules, &kFt2Rules}) {
    const auto trace = TraceTicks(Song(cut, 4), *rules, 16);
    EXPECT_EQ(Column(trace, &TickTrace::volume),
              Join({{48, 0, 0, 0}, Repeat(0, 4), Repeat(0, 4), Repeat(48, 4)}))
        << rules->name;
    EXPECT_TRUE(trace[15].sounding);
  }
}

// A key-off in a porta row: the slide runs on; without a volume envelope
// FT2 silences the note, and an instrument number beside the key-off brings
// the volume back (native keeps it silent: released without an envelope).
TEST(Ft2TonePortamento, KeyOffInAPortaRow) {
  const std::vector<XmCell> off = {
      {C5, 1}, {D5, 0, 0, kTonePorta, 1}, {KEY_OFF, 0, 0, kTonePorta, 1}};
  const std::vector<XmCell> off_ins = {
      {C5, 1}, {D5, 0, 0, kTonePorta, 1}, {KEY_OFF, 1, 0, kTonePorta, 1}};
  for (const PlaybackRules* rules : {&kNativeRules, &kFt2Rules}) {
    const auto trace = TraceTicks(Song(off, 4), *rules, 12);
    EXPECT_EQ(PlayedPeriods(trace),
              Join({Repeat(3840, 4), {3840, 3836, 3832, 3828}, {3828, 3824, 3820, 3816}}))
        << rules->name;
    EXPECT_EQ(trace[8].voice_volume, 0) << rules->name;

    const auto with_ins = TraceTicks(Song(off_ins, 4), *rules, 12);
    EXPECT_EQ(with_ins[11].voice_volume, rules == &kFt2Rules ? with_ins[7].voice_volume : 0)
        << rules->name;
    EXPECT_GT(with_ins[7].voice_volume, 0);
  }
}

// ---- Glissando -----------------------------------------------------------------------------

const Case kGlissandoCases[] = {
    {"E31 (finetune 20): the slide is heard in semitones, a tie to the lower one; the semitone "
     "holds into the next rows until E30 plays the slide's own period again",
     {{C5, 1, 0, kExtended, 0x31},
      {E5, 0, 0, kTonePorta, 0x05},
      {0, 0, 0, kTonePorta, 0},
      {},
      {0, 0, 0, kExtended, 0x30}},
     6,
     Join({Repeat(3830, 6),
           {3830, 3810, 3790, 3770, 3750, 3730},
           {3730, 3710, 3690, 3670, 3650, 3630},
           Repeat(3630, 6),
           Repeat(3630, 6)}),
     Join({Repeat(3832, 6),
           {3832, 3832, 3768, 3768, 3768, 3704},
           {3704, 3704, 3704, 3704, 3640, 3640},
           Repeat(3640, 6),
           Repeat(3632, 6)}),
     {Tone(48, 20)}},
    {"a slide after the glissando plays its own periods (from the second tick)",
     {{C5, 1, 0, kExtended, 0x31}, {G5, 0, 0, kTonePorta, 0x0C}, {0, 0, 0, kPortaUp, 0x01}},
     4,
     {},
     Join({Repeat(3840, 4), {3840, 3776, 3776, 3712}, {3712, 3692, 3688, 3684}})},
};

TEST(Ft2Glissando, PlayedPeriodPerTick) {
  for (const Case& c : kGlissandoCases) ExpectPlayedPeriods(c);
}

// ---- Arpeggio ------------------------------------------------------------------------------

// Arpeggio 010 at speed 3 after a slide: FT2 plays the slid period, then
// the nearest semitone (y = 0), then a semitone above it; native adds whole
// semitones to the slid period.
TEST(Ft2Arpeggio, FollowsTheSlidNoteRoundedToTheNearestSemitone) {
  struct Slid {
    uint8_t effect, param;
    bool linear;
    std::vector<int32_t> native, ft2;  // the arpeggio row
  } cases[] = {
      {kPortaUp, 0x01, true, {3832, 3768, 3832}, {3832, 3840, 3776}},
      {kPortaUp, 0x04, true, {3808, 3744, 3808}, {3808, 3840, 3776}},  // a tie: the lower one
      {kPortaUp, 0x05, true, {3800, 3736, 3800}, {3800, 3776, 3712}},
      {kPortaDown, 0x04, true, {3872, 3808, 3872}, {3872, 3904, 3840}},
      {kPortaDown, 0x03, true, {3864, 3800, 3864}, {3864, 3840, 3776}},
      {kPortaUp, 0x03, false, {}, {832, 856, 808}},  // Amiga: C-5 is 856, C#5 808
      {kPortaUp, 0x04, false, {}, {824, 808, 762}},
  };
  for (const Slid& s : cases) {
    const std::vector<XmCell> rows = {{C5, 1}, {0, 0, 0, s.effect, s.param}, {0, 0, 0, kArp, 0x10}};
    for (const PlaybackRules* rules : {&kNativeRules, &kFt2Rules}) {
      const auto& expected = rules == &kFt2Rules ? s.ft2 : s.native;
      if (expected.empty()) continue;
      const auto played =
          PlayedPeriods(TraceTicks(Song(rows, 3, {Tone()}, s.linear), *rules, 9), s.linear);
      EXPECT_EQ(std::vector<int32_t>(played.begin() + 6, played.end()), expected)
          << rules->name << " " << int(s.effect) << "xx " << int(s.param);
    }
  }
}

// Above the top of FT2's table the arpeggio plays one period, whatever the
// note, the semitones and the finetune: within a sixteenth of a semitone of
// C-8 (1536).
TEST(Ft2Arpeggio, HasItsOwnUpperClamp) {
  std::vector<int32_t> clamped;
  for (uint8_t note : {A_7, B7}) {
    for (int8_t finetune : {-64, 0, 64}) {
      const std::vector<XmCell> rows = {{note, 1, 0, kArp, 0xC0}};
      const auto played =
          PlayedPeriods(TraceTicks(Song(rows, 3, {Tone(48, finetune)}), kFt2Rules, 3));
      clamped.push_back(played[2]);
    }
  }
  for (int32_t p : clamped) {
    EXPECT_EQ(p, clamped[0]);
    EXPECT_GE(p, 1536);
    EXPECT_LE(p, 1540);
  }
}

// 037 at speeds above 16 and beside a pattern delay, as semitones above the
// note per tick.
TEST(Ft2Arpeggio, StepsAtHighSpeedsAndBesideAPatternDelay) {
  const auto semitones = [](const std::vector<int32_t>& played) {
    std::vector<int32_t> out;
    for (int32_t p : played) out.push_back((3840 - p) / 64);
    return out;
  };
  struct Speed {
    int speed;
    std::vector<int32_t> native, ft2;
  } speeds[] = {
      {18,
       {0, 3, 7, 0, 3, 7, 0, 3, 7, 0, 3, 7, 0, 3, 7, 0, 3, 7},
       {0, 7, 0, 0, 7, 3, 0, 7, 3, 0, 7, 3, 0, 7, 3, 0, 7, 3}},
      {24,
       {0, 3, 7, 0, 3, 7, 0, 3, 7, 0, 3, 7, 0, 3, 7, 0, 3, 7, 0, 3, 7, 0, 3, 7},
       {0, 7, 7, 7, 7, 7, 7, 7, 0, 0, 7, 3, 0, 7, 3, 0, 7, 3, 0, 7, 3, 0, 7, 3}},
  };
  for (const Speed& s : speeds) {
    for (const PlaybackRules* rules : {&kNativeRules, &kFt2Rules}) {
      const auto trace = TraceTicks(Song({{C5, 1, 0, kArp, 0x37}}, s.speed), *rules, s.speed);
      EXPECT_EQ(semitones(PlayedPeriods(trace)), rules == &kFt2Rules ? s.ft2 : s.native)
          << "speed " << s.speed << " (" << rules->name << ")";
    }
  }

  // EE1 in the second channel plays the row twice at speed 5.
  const std::vector<std::vector<XmCell>> delayed = {
      {{C5, 1, 0, kArp, 0x37}, {0, 0, 0, kExtended, 0xE1}}, {{0, 0, 0, kArp, 0x37}}};
  const std::vector<int32_t> native = {0, 3, 7, 0, 3, 7, 0, 3, 7, 0, 0, 3, 7, 0, 3};
  const std::vector<int32_t> ft2 = {0, 3, 0, 7, 3, 7, 3, 0, 7, 3, 0, 3, 0, 7, 3};
  for (const PlaybackRules* rules : {&kNativeRules, &kFt2Rules}) {
    EXPECT_EQ(semitones(PlayedPeriods(TraceTicks(Song(delayed, 5), *rules, 15))),
              rules == &kFt2Rules ? ft2 : native)
        << rules->name;
  }
}

// ---- Slides and their limits ---------------------------------------------------------------

const Case kSlideCases[] = {
    {"1xx, E1y and X1y keep a memory each",
     {{C5, 1, 0, kPortaUp, 0x02},
      {0, 0, 0, kExtended, 0x13},
      {0, 0, 0, kExtended, 0x10},
      {0, 0, 0, kPortaUp, 0},
      {0, 0, 0, kExtraFine, 0x12},
      {0, 0, 0, kExtraFine, 0x10},
      {0, 0, 0, kExtended, 0x10}},
     3,
     {3840, 3832, 3824, 3812, 3812, 3812, 3800, 3800, 3800, 3800, 3792,
      3784, 3782, 3782, 3782, 3780, 3780, 3780, 3768, 3768, 3768},
     {3840, 3832, 3824, 3812, 3812, 3812, 3800, 3800, 3800, 3800, 3792,
      3784, 3782, 3782, 3782, 3780, 3780, 3780, 3768, 3768, 3768}},
    {"1xx and 2xx keep apart memories: 200 after 104 does nothing",
     {{C5, 1, 0, kPortaUp, 0x04},
      {0, 0, 0, kPortaDown, 0},
      {0, 0, 0, kPortaDown, 0x03},
      {0, 0, 0, kPortaUp, 0}},
     3,
     {3840, 3824, 3808, 3808, 3808, 3808, 3808, 3820, 3832, 3832, 3816, 3800},
     {3840, 3824, 3808, 3808, 3808, 3808, 3808, 3820, 3832, 3832, 3816, 3800}},
};

TEST(Ft2Slides, MemoriesPerTick) {
  for (const Case& c : kSlideCases) ExpectPlayedPeriods(c);
}

// 1FF: FT2 slides on to period 1 (534749 Hz); native stops at 56. A slide
// below 100 Hz keeps going down under FT2 (native holds 100 Hz).
TEST(Ft2Slides, PeriodAndFrequencyLimitsInLinearMode) {
  const std::vector<XmCell> up = {{C5, 1, 0, kPortaUp, 0xFF}, {0, 0, 0, kPortaUp, 0xFF}};
  const auto native_up = TraceTicks(Song(up, 6), kNativeRules, 12);
  const auto ft2_up = TraceTicks(Song(up, 6), kFt2Rules, 12);
  EXPECT_EQ(Column(native_up, &TickTrace::period),
            Join({{3840, 2820, 1800, 780, 56, 56}, Repeat(56, 6)}));
  EXPECT_EQ(Column(ft2_up, &TickTrace::period),
            Join({{3840, 2820, 1800, 780, 1, 1}, Repeat(1, 6)}));
  EXPECT_EQ(native_up[11].frequency, 508853);
  EXPECT_EQ(ft2_up[11].frequency, 534749);

  std::vector<XmCell> down = {{C5, 1}};
  for (int i = 0; i < 6; ++i) down.push_back({0, 0, 0, kPortaDown, 0xEF});
  down.push_back({0, 0, 0, kPortaDown, 0x06});  // 3840 + 6 x 956 + 24 = 9600
  down.push_back({});
  for (const PlaybackRules* rules : {&kNativeRules, &kFt2Rules}) {
    const auto trace = TraceTicks(Song(down, 2), *rules, 16);
    EXPECT_EQ(trace[15].period, 9600) << rules->name;
    EXPECT_EQ(trace[15].frequency, rules == &kFt2Rules ? 92 : 100) << rules->name;
  }
}

// ---- Note periods and finetune ---------------------------------------------------------------

// FT2's Amiga periods (8363 x 1712 / f) across octaves and finetunes; the
// finetune counts in steps of 8 (20 plays as 16).
TEST(Ft2NotePeriods, AmigaTableAcrossOctavesAndFinetunes) {
  struct Note {
    uint8_t note;
    int8_t finetune;
    int32_t period;
  } notes[] = {
      {1, 0, 27392},  {13, 0, 13696},  {C3, 0, 3424}, {53, -128, 1440}, {49, 8, 1706},
      {58, 8, 1013},  {52, 24, 1424},  {C5, 0, 856},  {C5, 20, 850},    {C5, 16, 850},
      {C5, -20, 865}, {80, -120, 301}, {84, -8, 227}, {C7, 0, 214},     {B7, 0, 113},
  };
  for (const Note& n : notes) {
    const auto trace =
        TraceTicks(Song({{n.note, 1}}, 2, {Tone(48, n.finetune)}, false), kFt2Rules, 1);
    EXPECT_EQ(trace[0].period, n.period) << int(n.note) << " finetune " << int(n.finetune);
  }
}

const Case kFinetuneCases[] = {
    {"E5y beside a note sets that note's finetune ((y - 8) x 16, E58 = 0); alone it does "
     "nothing; the sample keeps its 20 (native: E5y writes y into the sample for later notes)",
     {{C5, 1, 0, kExtended, 0x5C},
      {C5},
      {C5, 1, 0, kExtended, 0x58},
      {C5, 1, 0, kExtended, 0x50},
      {0, 0, 0, kExtended, 0x5F},
      {C5, 0, 0, kExtended, 0x57},
      {D5}},
     2,
     {3830, 3830, 3834, 3834, 3834, 3834, 3836, 3836, 3836, 3836, 3833, 3833, 3709, 3709},
     {3808, 3808, 3832, 3832, 3840, 3840, 3904, 3904, 3904, 3904, 3848, 3848, 3704, 3704},
     {Tone(48, 20)}},
    {"E5y beside a porta row's note: the target keeps the finetune playing, later targets take "
     "E5y's",
     {{C5, 1}, {D5, 0, 0xF8, kExtended, 0x5F}, {}, {C5, 0, 0, kTonePorta, 0xFF}},
     2,
     {},
     {3832, 3832, 3832, 3704, 3704, 3704, 3704, 3784},
     {Tone(48, 20)}},
    {"a note that the relative note (+30) takes past FT2's notes is ignored; its instrument is "
     "kept for the next note",
     {{C5, 1}, {B7, 2}, {}, {C5}},
     2,
     {},
     {3840, 3840, 3840, 3840, 3840, 3840, 1952, 1952},
     {Tone(), Tone(20, -64, 30)}},
};

TEST(Ft2NotePeriods, FinetuneAndRange) {
  for (const Case& c : kFinetuneCases) ExpectPlayedPeriods(c);
}

// The ignored note leaves the volume too (its instrument number restores
// the playing sample's 48, not the new sample's 20).
TEST(Ft2NotePeriods, AnIgnoredNoteKeepsTheVolume) {
  const auto trace =
      TraceTicks(Song({{C5, 1}, {B7, 2}}, 2, {Tone(), Tone(20, -64, 30)}), kFt2Rules, 4);
  EXPECT_EQ(Column(trace, &TickTrace::volume), (std::vector<int32_t>{48, 48, 48, 48}));
  EXPECT_TRUE(trace[3].sounding);
}

}  // namespace
