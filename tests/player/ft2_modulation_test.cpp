// Under FastTracker 2's rules, vibrato swings the period by depth x 255 / 32
// at most and raises it first, plays on a row's first tick where it stands
// (moving on only on later ticks), and stops with its row; tremolo does the
// same to the volume; arpeggio counts ticks down from the speed. The native
// rules keep their own (quarter-depth, pitch-up-first) vibrato and
// up-counting arpeggio.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/tick_trace.h"
#include "tests/support/xm_writer.h"

namespace {

constexpr uint8_t C5 = 61;
constexpr uint8_t kArp = 0, kVibrato = 4, kVibratoSlide = 6, kTremolo = 7;

// One channel playing the rows at the given speed: a looped tone at volume
// `volume`, linear frequencies.
std::vector<uint8_t> Song(const std::vector<XmCell>& rows, int speed, uint8_t volume = 64) {
  XmSample s;
  for (int i = 0; i < 32; ++i) s.values.push_back(static_cast<int16_t>(i * 4 - 64));
  s.loop_type = 1;
  s.loop_length = 32;
  s.volume = volume;
  XmModule m = OneSampleModule(s);
  m.channels = 1;
  m.tempo = static_cast<uint16_t>(speed);
  m.patterns[0].rows = static_cast<uint16_t>(rows.size() < 2 ? 2 : rows.size());
  m.patterns[0].grid.clear();
  for (const XmCell& cell : rows) m.patterns[0].grid.push_back({cell});
  return WriteXm(m);
}

struct Case {
  const char* name;
  std::vector<XmCell> rows;
  int speed;
  std::vector<int32_t> native;  // expected per tick under the native rules
  std::vector<int32_t> ft2;     // and under FT2's
};

// Period offsets in linear units (64 per semitone), positive = higher
// pitch, read from the voice's frequency against the note's: 4 x log2(f / f0) x 768.
int32_t PitchOffset(int32_t hz, int32_t base) {
  return static_cast<int32_t>(std::lround(768.0 * std::log2(static_cast<double>(hz) / base)));
}

void ExpectPitch(const Case& c, const PlaybackRules& rules, const std::vector<int32_t>& expected) {
  const auto trace = TraceTicks(Song(c.rows, c.speed), rules, static_cast<int>(expected.size()));
  ASSERT_EQ(trace.size(), expected.size());
  const int32_t base = trace[0].frequency;
  std::vector<int32_t> got;
  for (const TickTrace& t : trace) got.push_back(PitchOffset(t.frequency, base));
  EXPECT_EQ(got, expected) << c.name << " (" << rules.name << ")";
}

const Case kPitchCases[] = {
    {"037 at speed 6: FT2 plays 0, +7, +3; native 0, +3, +7",
     {{C5, 1, 0, kArp, 0x37}},
     6,
     {0, 192, 448, 0, 192, 448},
     {0, 448, 192, 0, 448, 192}},
    {"037 at speed 3: FT2 plays 0, +7, +3",
     {{C5, 1, 0, kArp, 0x37}},
     3,
     {0, 192, 448},
     {0, 448, 192}},
    {"447: FT2 lowers the pitch first, 55 units deep; native raises it, 13 deep",
     {{C5, 1, 0, kVibrato, 0x47}, {0, 0, 0, kVibrato, 0x47}, {}},
     6,
     {0, 5, 9, 12, 13, 12, 9, 5, 0, -6, -10, -13, 0, 0},
     {0, 0, -21, -39, -51, -55, -51, -51, -39, -21, 0, 21, 0, 0}},
    {"6xy and the volume column's Vx (depth 4) play the vibrato where it stands on the first "
     "tick",
     {{C5, 1, 0, kVibrato, 0x47}, {0, 0, 0, kVibratoSlide, 0x00}, {0, 0, 0xB4, 0, 0}, {}},
     6,
     {0, 5, 9, 12, 13, 12, 9, 5, 0, -6, -10, -13, 0, -8, -8, -6, -4, 0, 0},
     {0, 0, -21, -39, -51, -55, -51, -51, -39, -21, 0, 21, 22, 22, 29, 31, 29, 22, 0}},
};

TEST(Ft2Modulation, PitchPerTickInBothRuleSets) {
  for (const Case& c : kPitchCases) {
    ExpectPitch(c, kNativeRules, c.native);
    ExpectPitch(c, kFt2Rules, c.ft2);
  }
}

const Case kVolumeCases[] = {
    {"748 from volume 32: tremolo from the first later tick; FT2 plays it where it stands on "
     "the next row's first tick and drops it with its row, native keeps the last offset",
     {{C5, 1, 0, kTremolo, 0x48}, {0, 0, 0, kTremolo, 0x48}, {}},
     6,
     {32, 32, 44, 54, 61, 63, 32, 61, 54, 44, 32, 19, 19, 19},
     {32, 32, 44, 54, 61, 63, 61, 61, 54, 44, 32, 20, 32, 32}},
};

TEST(Ft2Modulation, TremoloVolumePerTick) {
  for (const Case& c : kVolumeCases) {
    for (const PlaybackRules* rules : {&kNativeRules, &kFt2Rules}) {
      const auto& expected = rules == &kFt2Rules ? c.ft2 : c.native;
      const auto trace =
          TraceTicks(Song(c.rows, c.speed, 32), *rules, static_cast<int>(expected.size()));
      EXPECT_EQ(Column(trace, &TickTrace::volume), expected) << c.name << " (" << rules->name << ")";
    }
  }
}

}  // namespace
