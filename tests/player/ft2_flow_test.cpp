// Under FastTracker 2's rules the song moves and the row's ticks work as in
// FT2: a pattern loop's row becomes the next pattern's first row, Bxx past
// the end and a break on the last order lead to the restart position, F00 is
// ignored, a pattern delay repeats its row without reading notes (a note
// delay and the arpeggio restart with every pass), retrig counts ticks
// across rows, and every command that sets the volume ends a tremor's
// silence.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "player/played_rows.h"
#include "player/sequencer.h"
#include "tests/support/play_module.h"
#include "tests/support/tick_trace.h"
#include "tests/support/xm_writer.h"

namespace {

constexpr uint8_t kJump = 0xB, kVolume = 0xC, kBreak = 0xD, kExt = 0xE, kSpeed = 0xF;
constexpr uint8_t kKeyOff = 20, kRetrig = 27, kTremor = 29;  // K, R, T
constexpr uint8_t C4 = 49, C5 = 61, G5 = 68, kOff = 97;

// ---- Song flow ----------------------------------------------------------------

// A cell on a channel of a row of a pattern.
struct Placed {
  int pattern;
  int row;
  int channel;
  XmCell cell;
};

// Two channels, the given orders over patterns of the given row counts
// (empty apart from the placed cells), at `speed`.
std::vector<uint8_t> FlowSong(std::vector<uint8_t> orders, const std::vector<int>& rows,
                              const std::vector<Placed>& cells, uint16_t restart = 0,
                              uint16_t speed = 1) {
  XmModule m;
  m.channels = 2;
  m.tempo = speed;
  m.restart_position = restart;
  m.orders = std::move(orders);
  m.patterns.assign(rows.size(), XmPattern{});
  for (size_t p = 0; p < rows.size(); ++p) {
    m.patterns[p].rows = static_cast<uint16_t>(rows[p]);
    m.patterns[p].grid.assign(rows[p], std::vector<XmCell>(2));
  }
  for (const Placed& c : cells) m.patterns[c.pattern].grid[c.row][c.channel] = c.cell;
  return WriteXm(m);
}

using Position = std::pair<int, int>;  // order, row

// The order position and row of each of the next `rows` rows whose notes
// are read (a pattern delay's further passes are not row starts).
std::vector<Position> RowStarts(const std::vector<uint8_t>& bytes, const PlaybackRules& rules,
                                int rows) {
  std::vector<Position> played;
  TestPlayer p = PlayBytes(bytes, 0, rules);
  if (!p) return played;
  for (int ticks = 0; static_cast<int>(played.size()) < rows && ticks < 10000; ++ticks) {
    if (AdvanceTick(p->song, false) != TICK_LATER) played.push_back({p->song.order, p->song.row});
  }
  return played;
}

struct FlowCase {
  const char* name;
  std::vector<uint8_t> orders;
  std::vector<int> rows;  // per pattern
  std::vector<Placed> cells;
  uint16_t restart;
  std::vector<Position> ft2;     // the rows started from the song's start
  std::vector<Position> native;  // the same under the native rules; empty = not checked
};

XmCell Fx(uint8_t effect, uint8_t param) { return {0, 0, 0, effect, param}; }

const FlowCase kFlowCases[] = {
    {"a loop that ends at the pattern's end: the next pattern starts at the loop row",
     {0, 1},
     {4, 4},
     {{0, 1, 0, Fx(kExt, 0x60)}, {0, 3, 0, Fx(kExt, 0x61)}},
     0,
     {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 1}, {0, 2}, {0, 3}, {1, 1}, {1, 2}, {1, 3}},
     {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}}},
    {"E60 alone only marks the loop row; E61 in the next pattern loops back to it",
     {0, 1, 2},
     {4, 4, 4},
     {{0, 2, 0, Fx(kExt, 0x60)}, {1, 3, 0, Fx(kExt, 0x61)}},
     0,
     {{0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 2}, {1, 3}, {2, 2}, {2, 3}},
     {}},
    {"two channels' loops on one row: each counts for itself, the later channel's row wins",
     {0, 1},
     {6, 4},
     {{0, 1, 0, Fx(kExt, 0x60)},
      {0, 2, 1, Fx(kExt, 0x60)},
      {0, 4, 0, Fx(kExt, 0x61)},
      {0, 4, 1, Fx(kExt, 0x62)}},
     0,
     {{0, 4}, {0, 2}, {0, 3}, {0, 4}, {0, 2}, {0, 3}, {0, 4}, {0, 1}, {0, 2}, {0, 3},
      {0, 4}, {0, 2}, {0, 3}, {0, 4}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 2}},
     {}},
    {"E61 then D02 on one row: the break leaves for row 2",
     {0, 1},
     {4, 4},
     {{0, 1, 0, Fx(kExt, 0x60)}, {0, 2, 0, Fx(kExt, 0x61)}, {0, 2, 1, Fx(kBreak, 0x02)}},
     0,
     {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {1, 3}},
     {}},
    {"D02 then E61 on one row: the break leads to the loop's row",
     {0, 1},
     {4, 4},
     {{0, 1, 1, Fx(kExt, 0x60)}, {0, 2, 0, Fx(kBreak, 0x02)}, {0, 2, 1, Fx(kExt, 0x61)}},
     0,
     {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {1, 3}},
     {}},
    {"a break beside a loop's first E62 leaves its count: the next E62 repeats once",
     {0, 1, 2},
     {4, 4, 4},
     {{0, 1, 0, Fx(kExt, 0x60)},
      {0, 2, 0, Fx(kExt, 0x62)},
      {0, 2, 1, Fx(kBreak, 0x00)},
      {1, 1, 0, Fx(kExt, 0x60)},
      {1, 2, 0, Fx(kExt, 0x62)}},
     0,
     {{0, 2}, {1, 0}, {1, 1}, {1, 2}, {1, 1}, {1, 2}, {1, 3}, {2, 1}},
     {}},
    {"B02 then D03: order 2, row 3",
     {0, 1, 2},
     {4, 4, 4},
     {{0, 1, 0, Fx(kJump, 0x02)}, {0, 1, 1, Fx(kBreak, 0x03)}},
     0,
     {{0, 0}, {0, 1}, {2, 3}},
     {{0, 0}, {0, 1}, {2, 3}}},
    {"D03 then B02: the jump takes the row back to 0",
     {0, 1, 2},
     {4, 4, 4},
     {{0, 1, 0, Fx(kBreak, 0x03)}, {0, 1, 1, Fx(kJump, 0x02)}},
     0,
     {{0, 0}, {0, 1}, {2, 0}},
     {{0, 0}, {0, 1}, {2, 0}}},
    {"Bxx past the song's end leads to the restart position (native: order 0)",
     {0, 1, 2},
     {2, 2, 2},
     {{0, 1, 0, Fx(kJump, 0x05)}},
     2,
     {{0, 0}, {0, 1}, {2, 0}, {2, 1}, {2, 0}},
     {{0, 0}, {0, 1}, {0, 0}, {0, 1}, {0, 0}}},
    {"a break on the last order leads to the restart position at the break row",
     {0, 1, 2},
     {4, 4, 4},
     {{2, 1, 0, Fx(kBreak, 0x02)}},
     1,
     {{2, 0}, {2, 1}, {1, 2}, {1, 3}, {2, 0}},
     {{2, 0}, {2, 1}, {0, 2}, {0, 3}, {1, 0}}},
    {"E61 beside EE1: the second pass plays at the loop row without its notes",
     {0, 1},
     {6, 4},
     {{0, 1, 0, Fx(kExt, 0x60)}, {0, 3, 0, Fx(kExt, 0x61)}, {0, 3, 1, Fx(kExt, 0xE1)}},
     0,
     {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 1}},
     {}},
};

TEST(Ft2Flow, JumpsBreaksAndLoopsChooseTheNextRow) {
  for (const FlowCase& c : kFlowCases) {
    const std::vector<uint8_t> bytes = FlowSong(c.orders, c.rows, c.cells, c.restart);
    for (const PlaybackRules* rules : {&kFt2Rules, &kNativeRules}) {
      const auto& expected = rules == &kFt2Rules ? c.ft2 : c.native;
      if (expected.empty()) continue;
      std::vector<Position> played = RowStarts(bytes, *rules, 64);
      // Cases about a later part of the song: from their first expected row.
      size_t first = 0;
      while (first < played.size() && played[first] != expected.front()) ++first;
      ASSERT_LE(first + expected.size(), played.size()) << c.name << " (" << rules->name << ")";
      played.erase(played.begin(), played.begin() + first);
      played.resize(expected.size());
      EXPECT_EQ(played, expected) << c.name << " (" << rules->name << ")";
    }
  }
}

// The length in ticks of each of the song's first `rows` rows.
std::vector<int> RowTicks(const std::vector<uint8_t>& bytes, const PlaybackRules& rules,
                          int rows) {
  std::vector<int> ticks;
  TestPlayer p = PlayBytes(bytes, 0, rules);
  if (!p) return ticks;
  for (int n = 0; n < 1000; ++n) {
    if (AdvanceTick(p->song, false) != TICK_LATER) {
      if (static_cast<int>(ticks.size()) == rows) break;
      ticks.push_back(0);
    }
    ++ticks.back();
  }
  return ticks;
}

struct SpeedCase {
  const char* name;
  uint16_t speed;  // the header's
  std::vector<Placed> cells;
  std::vector<int> ft2;     // ticks of the first rows
  std::vector<int> native;  // empty = not checked
};

const SpeedCase kSpeedCases[] = {
    {"F00 is ignored (native: a row per tick from then on)",
     3,
     {{0, 1, 1, Fx(kSpeed, 0x00)}},
     {3, 3, 3, 3},
     {3, 1, 1, 1}},
    {"a header speed of 0 plays at 6 (native: a row per tick)", 0, {}, {6, 6, 6}, {1, 1, 1}},
    {"F02 beside EE1: two passes at the new speed",
     4,
     {{0, 1, 0, Fx(kExt, 0xE1)}, {0, 1, 1, Fx(kSpeed, 0x02)}},
     {4, 4, 2},
     {}},
    {"EE1 then EE3 on one row: the rightmost counts", 2,
     {{0, 1, 0, Fx(kExt, 0xE1)}, {0, 1, 1, Fx(kExt, 0xE3)}},
     {2, 8, 2},
     {}},
    {"EE3 then EE1 on one row: the rightmost counts", 2,
     {{0, 1, 0, Fx(kExt, 0xE3)}, {0, 1, 1, Fx(kExt, 0xE1)}},
     {2, 4, 2},
     {}},
};

TEST(Ft2Flow, SpeedAndPatternDelaySetTheRowLength) {
  for (const SpeedCase& c : kSpeedCases) {
    const std::vector<uint8_t> bytes = FlowSong({0}, {8}, c.cells, 0, c.speed);
    EXPECT_EQ(RowTicks(bytes, kFt2Rules, static_cast<int>(c.ft2.size())), c.ft2) << c.name;
    if (!c.native.empty()) {
      EXPECT_EQ(RowTicks(bytes, kNativeRules, static_cast<int>(c.native.size())), c.native)
          << c.name << " (native)";
    }
  }
}

// Frames an offline render gives the song before the played-rows watch ends it.
size_t RenderedFrames(const std::vector<uint8_t>& bytes) {
  TestPlayer p = PlayBytes(bytes, 0, kFt2Rules);
  if (!p) return 0;
  PlayedRows rows;
  StartPlayedRows(rows, p->song);
  p->played_rows = &rows;
  const size_t frames = RenderFrames(*p, 200 * 960).size() / 2;
  p->played_rows = nullptr;
  return frames;
}

TEST(Ft2Flow, OfflineRenderEndsWhereFt2SongsEnd) {
  constexpr size_t kTick = 960;  // frames per tick at the default 125 BPM
  // Closing with B00: all 3 + 3 rows play once, the jump back ends the song.
  EXPECT_EQ(RenderedFrames(FlowSong({0, 1}, {3, 3}, {{1, 2, 0, Fx(kJump, 0)}}, 0, 2)),
            6 * 2 * kTick);
  // F00 on the last order's second row: the pattern plays on at speed 2.
  EXPECT_EQ(RenderedFrames(FlowSong({0, 1}, {3, 4}, {{1, 1, 1, Fx(kSpeed, 0)}}, 0, 2)),
            7 * 2 * kTick);
  // A loop to row 1 at the end of order 0 (rows 0..3, 1..3), then order 1
  // from the loop row (rows 1..3), then the wrap to the start ends it.
  EXPECT_EQ(RenderedFrames(FlowSong(
                {0, 1}, {4, 4}, {{0, 1, 0, Fx(kExt, 0x60)}, {0, 3, 0, Fx(kExt, 0x61)}}, 0, 2)),
            10 * 2 * kTick);
}

// Frames the player gives a song started to play once.
size_t PlayOnceFrames(const std::vector<uint8_t>& bytes, const PlaybackRules& rules) {
  TestPlayer p = PlayBytes(bytes, PLAY_ONCE, rules);
  return p ? RenderFrames(*p, 200 * 960).size() / 2 : 0;
}

TEST(Ft2Flow, PlayOnceEndsAfterTheLastRow) {
  constexpr size_t kTick = 960;
  // Two orders of 3 rows at speed 2; the last row holds EE1 (two passes).
  const std::vector<uint8_t> bytes = FlowSong({0, 1}, {3, 3}, {{1, 2, 1, Fx(kExt, 0xE1)}}, 0, 2);
  // The song is heard to its end, as in other players, the last row's two
  // passes included, under either rules.
  EXPECT_EQ(PlayOnceFrames(bytes, kFt2Rules), 7 * 2 * kTick);
  EXPECT_EQ(PlayOnceFrames(bytes, kNativeRules), 7 * 2 * kTick);
}

// ---- Per-tick traces -------------------------------------------------------------

// A sample of 100s: looped (volumes) or a long one-shot (its position shows
// every retrigger).
XmSample Dc(bool looped, uint8_t volume = 64) {
  XmSample s;
  s.values.assign(looped ? 64 : 8000, 100);
  if (looped) {
    s.loop_type = 1;
    s.loop_length = 64;
  }
  s.volume = volume;
  return s;
}

// The rows ([row][channel], at most two channels) at `speed`, instrument 1
// holding the sample (and the volume envelope and fadeout, if given).
std::vector<uint8_t> TickSong(const std::vector<std::vector<XmCell>>& rows, int speed,
                              XmSample sample, const XmEnvelope& envelope = {},
                              uint16_t fadeout = 0) {
  XmModule m = OneSampleModule(std::move(sample));
  m.tempo = static_cast<uint16_t>(speed);
  m.instruments[0].volume_envelope = envelope;
  m.instruments[0].fadeout = fadeout;
  m.patterns[0].rows = static_cast<uint16_t>(rows.size() + 1);
  m.patterns[0].grid = rows;
  return WriteXm(m);
}

XmCell Cell(uint8_t note, uint8_t instrument, uint8_t volume, uint8_t effect = 0,
            uint8_t param = 0) {
  return {note, instrument, volume, effect, param};
}

// 1 on each tick whose voice starts its sample anew (position 0), else 0.
std::vector<int32_t> Triggers(const std::vector<TickTrace>& trace) {
  std::vector<int32_t> out;
  for (const TickTrace& t : trace) out.push_back(t.sounding && t.position == 0 ? 1 : 0);
  return out;
}

struct TickCase {
  const char* name;
  std::vector<std::vector<XmCell>> rows;
  int speed;
  std::vector<int32_t> expected;  // per tick from the song's start
};

void ExpectVolumes(const TickCase& c, const PlaybackRules& rules, uint8_t sample_volume = 64) {
  const auto trace = TraceTicks(TickSong(c.rows, c.speed, Dc(true, sample_volume)), rules,
                                static_cast<int>(c.expected.size()));
  EXPECT_EQ(Column(trace, &TickTrace::volume), c.expected) << c.name << " (" << rules.name << ")";
}

void ExpectTriggers(const TickCase& c) {
  const auto trace = TraceTicks(TickSong(c.rows, c.speed, Dc(false)), kFt2Rules,
                                static_cast<int>(c.expected.size()));
  EXPECT_EQ(Triggers(trace), c.expected) << c.name;
}

// ---- Pattern delay ----

TEST(Ft2PatternDelay, FurtherPassesRunAsLaterTicks) {
  // From volume 40 FT2's volume-column slide of 2 acts on every tick but the
  // row's very first, the second pass's first tick included; the native
  // rules slide on every tick of the row's six.
  const std::vector<std::vector<XmCell>> rows = {{Cell(C5, 1, 0)},
                                                 {Cell(C5, 1, 0x62, kExt, 0xE1)}};
  ExpectVolumes({"EE1 with the volume column's 62 at speed 3", rows, 3,
                 {40, 40, 40, 40, 38, 36, 34, 32, 30, 30}},
                kFt2Rules, 40);
  ExpectVolumes({"EE1 with the volume column's 62 at speed 3", rows, 3,
                 {40, 40, 40, 38, 36, 34, 32, 30, 28, 28}},
                kNativeRules, 40);

  // The row's note is not read again; ED1 beside it starts its note on tick
  // 1 of every pass.
  const TickCase triggers[] = {
      {"EE1 beside a note: one start",
       {{Cell(C4, 1, 0, kExt, 0xE1)}, {}},
       3,
       {1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"ED1 beside EE1: the note starts on tick 1 of both passes",
       {{Cell(C4, 1, 0)}, {}, {Cell(C4, 1, 0, kExt, 0xD1), Fx(kExt, 0xE1)}, {}},
       3,
       {1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0}},
      {"ED2 at speed 2 beside EE1: never, the delay is weighed against the speed alone",
       {{Cell(C4, 1, 0)}, {Cell(C4, 1, 0, kExt, 0xD2), Fx(kExt, 0xE1)}, {}},
       2,
       {1, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const TickCase& c : triggers) ExpectTriggers(c);
}

TEST(Ft2PatternDelay, ArpeggioCountsTheTicksOfEachPass) {
  // 037 beside EE1 at speed 4: +7 and +3 on ticks 2 and 3, and the second
  // pass's first tick, counted down from the speed again, plays +3.
  XmSample s;
  for (int i = 0; i < 32; ++i) s.values.push_back(static_cast<int16_t>(i * 4 - 64));
  s.loop_type = 1;
  s.loop_length = 32;
  const auto trace =
      TraceTicks(TickSong({{Cell(C5, 1, 0)}, {Cell(0, 0, 0, 0, 0x37), Fx(kExt, 0xE1)}}, 4, s),
                 kFt2Rules, 12);
  ASSERT_EQ(trace.size(), 12u);
  std::vector<int32_t> semitones;
  for (size_t t = 4; t < trace.size(); ++t) {
    const double ratio = static_cast<double>(trace[t].frequency) / trace[0].frequency;
    semitones.push_back(static_cast<int32_t>(std::lround(12 * std::log2(ratio))));
  }
  EXPECT_EQ(semitones, (std::vector<int32_t>{0, 0, 7, 3, 3, 0, 7, 3}));
}

// ---- Note delay and note cut ----

TEST(Ft2NoteDelay, TheDelayedCellActsOnItsTick) {
  const TickCase triggers[] = {
      {"ED2 without a note starts the last note again; ED0 does nothing",
       {{Cell(C4, 1, 0)}, {Fx(kExt, 0xD2)}, {Fx(kExt, 0xD0)}},
       4,
       {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
      {"ED4 at speed 4 drops the note",
       {{Cell(C4, 1, 0)}, {Cell(C4, 1, 0, kExt, 0xD4)}, {}},
       4,
       {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const TickCase& c : triggers) ExpectTriggers(c);

  const TickCase volumes[] = {
      {"the volume column's 20 sets volume 16 on the delay's tick",
       {{Cell(C5, 1, 0)}, {Cell(C5, 1, 0x20, kExt, 0xD2)}},
       4,
       {64, 64, 64, 64, 64, 64, 16, 16}},
      {"its slide acts on every later tick; the delayed instrument resets the volume",
       {{Cell(C5, 1, 0)}, {Cell(C5, 1, 0x62, kExt, 0xD2)}},
       4,
       {64, 64, 64, 64, 64, 62, 64, 62}},
      {"without an instrument the slide runs on",
       {{Cell(C5, 1, 0)}, {Cell(C5, 0, 0x62, kExt, 0xD2)}},
       4,
       {64, 64, 64, 64, 64, 62, 60, 58}},
      {"its fine slide does nothing",
       {{Cell(C5, 1, 0)}, {Cell(C5, 1, 0x82, kExt, 0xD2)}},
       4,
       {64, 64, 64, 64, 64, 64, 64, 64}},
      {"an instrument number alone resets the volume on the delay's tick",
       {{Cell(C5, 1, 0x20)}, {Cell(0, 1, 0, kExt, 0xD2)}},
       4,
       {16, 16, 16, 16, 16, 16, 64, 64}},
      {"EC0 cuts on the first tick, after the volume column; EC2 on tick 2",
       {{Cell(C5, 1, 0x30, kExt, 0xC0)}, {Cell(C5, 1, 0, kExt, 0xC2)}},
       4,
       {0, 0, 0, 0, 64, 64, 0, 0}},
  };
  for (const TickCase& c : volumes) ExpectVolumes(c, kFt2Rules);

  // The volume column's panning is set on the delay's tick.
  const auto pan = TraceTicks(TickSong({{Cell(C5, 1, 0)}, {Cell(C5, 1, 0xC0, kExt, 0xD2)}}, 4,
                                       Dc(true)),
                              kFt2Rules, 8);
  EXPECT_EQ(Column(pan, &TickTrace::panning),
            (std::vector<int32_t>{128, 128, 128, 128, 128, 128, 0, 0}));
}

TEST(Ft2NoteDelay, DelayedNotesRestartEnvelopesAndUndoTheKeyOff) {
  // A volume envelope from 64 down to 0 over 8 ticks: ED2 without a note on
  // row 2 starts it again on tick 10.
  XmEnvelope down;
  down.points = {{0, 64}, {8, 0}};
  down.type = 1;
  const auto env = TraceTicks(
      TickSong({{Cell(C5, 1, 0)}, {}, {Fx(kExt, 0xD2)}, {}}, 4, Dc(true), down), kFt2Rules, 14);
  ASSERT_EQ(env.size(), 14u);
  EXPECT_GT(env[0].voice_volume, env[7].voice_volume);
  for (int t = 0; t < 4; ++t) EXPECT_EQ(env[10 + t].voice_volume, env[t].voice_volume) << t;

  // Without a volume envelope a key-off silences the note; a delayed one
  // then undoes the release, so after the volume column sets 64 again no
  // fadeout runs, where it does after a key-off on the row's first tick.
  for (const bool delayed : {true, false}) {
    const XmCell off = delayed ? Cell(kOff, 0, 0, kExt, 0xD2) : Cell(kOff, 0, 0);
    const auto trace = TraceTicks(
        TickSong({{Cell(C5, 1, 0)}, {off}, {Cell(0, 0, 0x50)}}, 4, Dc(true), {}, 4096),
        kFt2Rules, 12);
    ASSERT_EQ(trace.size(), 12u);
    EXPECT_EQ(trace[7].volume, 0) << delayed;
    EXPECT_EQ(trace[8].volume, 64) << delayed;
    if (delayed) {
      EXPECT_EQ(trace[11].voice_volume, trace[8].voice_volume);
    } else {
      EXPECT_LT(trace[11].voice_volume, trace[8].voice_volume);
    }
  }
}

// ---- Retrig ----

TEST(Ft2Retrig, RxyCountsTicksAcrossRows) {
  // R03 at speed 5 from a note on row 0: every third tick, counting on over
  // the rows; what row 2 holds beside R03 changes the count.
  const auto rows = [](XmCell third) {
    return std::vector<std::vector<XmCell>>{
        {Cell(C4, 1, 0, kRetrig, 0x03)}, {Fx(kRetrig, 0x03)}, {third}, {}};
  };
  const std::vector<int32_t> first_rows = {1, 0, 1, 0, 0, 1, 0, 0, 1, 0};
  const struct {
    const char* name;
    XmCell third;
    std::vector<int32_t> row2;
  } cases[] = {
      {"R03 alone: counts on", Fx(kRetrig, 0x03), {0, 1, 0, 0, 1}},
      {"beside a volume: its first tick is not counted", Cell(0, 0, 0x50, kRetrig, 0x03),
       {0, 0, 1, 0, 0}},
      {"an instrument number starts the count again", Cell(0, 1, 0, kRetrig, 0x03),
       {0, 0, 1, 0, 0}},
      {"a note alone keeps the count", Cell(C4, 0, 0, kRetrig, 0x03), {1, 1, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    std::vector<int32_t> expected = first_rows;
    expected.insert(expected.end(), c.row2.begin(), c.row2.end());
    ExpectTriggers({c.name, rows(c.third), 5, expected});
  }
  // Each digit keeps its own memory: R00 and R80 retrigger every third tick.
  ExpectTriggers({"R03, R00, R80 at speed 4",
                  {{Cell(C4, 1, 0, kRetrig, 0x03)}, {Fx(kRetrig, 0x00)}, {Fx(kRetrig, 0x80)}},
                  4,
                  {1, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}});
}

TEST(Ft2Retrig, RxyChangesTheVolumeAtEachRetrigger) {
  // Rx2 beside a note of volume 32 at speed 4: retriggers on ticks 1 and 3.
  const struct {
    uint8_t x;
    int32_t once;
    int32_t twice;
  } changes[] = {
      {0x1, 31, 30}, {0x2, 30, 28}, {0x3, 28, 24}, {0x4, 24, 16}, {0x5, 16, 0},
      {0x7, 16, 8},  {0x8, 32, 32}, {0x9, 33, 34}, {0xA, 34, 36}, {0xE, 48, 64},
      {0xF, 64, 64},
  };
  for (const auto& c : changes) {
    const TickCase tc = {"Rx2",
                         {{Cell(C5, 1, 0, kRetrig, static_cast<uint8_t>(c.x << 4 | 2))}},
                         4,
                         {32, c.once, c.once, c.twice}};
    SCOPED_TRACE(testing::Message() << "x = " << static_cast<int>(c.x));
    ExpectVolumes(tc, kFt2Rules, 32);
  }
}

TEST(Ft2Retrig, E9xRetriggersWithinItsRow) {
  const TickCase cases[] = {
      {"E93 at speed 5: tick 3 of each row",
       {{Cell(C4, 1, 0)}, {Fx(kExt, 0x93)}, {Fx(kExt, 0x93)}},
       5,
       {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}},
      {"E90 retriggers on the first tick only, with no memory of E93",
       {{Cell(C4, 1, 0, kExt, 0x93)}, {Fx(kExt, 0x90)}, {}},
       4,
       {1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const TickCase& c : cases) ExpectTriggers(c);

  // E90 beside the volume column's Mx: the note starts, it is no target.
  XmSample s;
  for (int i = 0; i < 32; ++i) s.values.push_back(static_cast<int16_t>(i * 4 - 64));
  s.loop_type = 1;
  s.loop_length = 32;
  const auto trace =
      TraceTicks(TickSong({{Cell(C5, 1, 0)}, {Cell(G5, 0, 0xF1, kExt, 0x90)}}, 4, s), kFt2Rules, 8);
  ASSERT_EQ(trace.size(), 8u);
  for (int t = 4; t < 8; ++t) {
    const double ratio = static_cast<double>(trace[t].frequency) / trace[0].frequency;
    EXPECT_EQ(std::lround(12 * std::log2(ratio)), 7) << t;
  }
}

// ---- Tremor ----

// What libxmp's FT2 test of tremor resets spells out with note cuts and
// delays: T01 (one tick on, two off) from volume 64, counted on later
// ticks only; its silence lasts past its rows until a command sets the
// volume; an instrument number with a note or alone restarts its count.
TEST(Ft2Tremor, TheSilenceLastsUntilAVolumeIsSet) {
  const auto rows = [](XmCell second) {
    return std::vector<std::vector<XmCell>>{
        {Cell(C4, 1, 0x50, kTremor, 0x01)}, {second}, {Fx(kTremor, 0x01)}, {}};
  };
  const TickCase cases[] = {
      {"T01 with the volume column's 30 beside it",
       rows(Cell(0, 0, 0x30, kTremor, 0x01)),
       3,
       {64, 64, 0, 32, 0, 32, 32, 0, 0, 0, 0, 0}},
      {"an instrument number restarts the count",
       rows(Cell(0, 1, 0, kTremor, 0x01)),
       3,
       {64, 64, 0, 32, 32, 0, 0, 0, 32, 32, 32, 32}},
      {"a key-off with an instrument number keeps it",
       rows(Cell(kOff, 1, 0, kTremor, 0x01)),
       3,
       {64, 64, 0, 32, 0, 32, 32, 0, 0, 0, 0, 0}},
      {"K00 beside the volume column's 30 sets the volume",
       rows(Cell(0, 0, 0x30, kKeyOff, 0x00)),
       3,
       {64, 64, 0, 32, 32, 32, 32, 0, 32, 32, 32, 32}},
      {"C20 ends the silence",
       rows(Fx(kVolume, 0x20)),
       3,
       {64, 64, 0, 32, 32, 32, 32, 0, 32, 32, 32, 32}},
      {"a delayed note's volume ends it and restarts the count",
       rows(Cell(0, 0, 0x30, kExt, 0xD1)),
       3,
       {64, 64, 0, 0, 32, 32, 32, 32, 0, 0, 0, 0}},
      {"T12, then T00 twice: the parameter's memory",
       {{Cell(C4, 1, 0x50, kTremor, 0x12)}, {Fx(kTremor, 0x00)}, {Fx(kTremor, 0x00)}},
       6,
       {64, 64, 64, 0, 0, 0, 0, 64, 64, 0, 0, 0, 0, 64, 64, 0, 0, 0}},
  };
  for (const TickCase& c : cases) ExpectVolumes(c, kFt2Rules, 32);
}

}  // namespace
