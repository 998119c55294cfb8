// Position jumps, pattern breaks, pattern loops, pattern delays and speed
// changes choose which row plays next and how long it lasts; the row in
// progress always plays to its end, and no row outside a pattern is read.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "player/sequencer.h"
#include "tests/support/play_module.h"
#include "tests/support/xm_writer.h"

namespace {

constexpr uint8_t kJump = 0xB, kBreak = 0xD, kExt = 0xE, kSpeed = 0xF;

// A cell on a channel of a row of a pattern.
struct Placed {
  int pattern;
  int row;
  int channel;
  XmCell cell;
};

// Four channels, the given orders over patterns of the given row counts
// (empty apart from the placed cells), speed 1.
XmModule Module(std::vector<uint8_t> orders, std::vector<int> rows,
                const std::vector<Placed>& cells) {
  XmModule m;
  m.channels = 4;
  m.tempo = 1;
  m.orders = std::move(orders);
  m.patterns.assign(rows.size(), XmPattern{});
  for (size_t p = 0; p < rows.size(); ++p) {
    m.patterns[p].rows = static_cast<uint16_t>(rows[p]);
    m.patterns[p].grid.assign(rows[p], std::vector<XmCell>(4));
  }
  for (const Placed& c : cells) m.patterns[c.pattern].grid[c.row][c.channel] = c.cell;
  return m;
}

using Position = std::pair<int, int>;  // order, row

// The order position and row of each of the next `rows` rows.
std::vector<Position> PlayedRows(PlayerState& p, int rows) {
  std::vector<Position> played;
  while (static_cast<int>(played.size()) < rows) {
    if (AdvanceTick(p.song, false) != TICK_LATER) played.push_back({p.song.order, p.song.row});
  }
  return played;
}

struct FlowCase {
  const char* name;
  std::vector<uint8_t> orders;
  std::vector<int> rows;  // per pattern
  std::vector<Placed> cells;
  std::vector<Position> expected;  // the rows played from the start
};

const FlowCase kFlowCases[] = {
    {"B05 then D10 in a later channel: order 5, row 10",
     {0, 1, 1, 1, 1, 1, 1},
     {2, 16},
     {{0, 0, 0, {0, 0, 0, kJump, 0x05}}, {0, 0, 2, {0, 0, 0, kBreak, 0x10}}},
     {{0, 0}, {5, 10}, {5, 11}}},
    {"D10 then B05 in a later channel: order 5, row 0",
     {0, 1, 1, 1, 1, 1, 1},
     {2, 16},
     {{0, 0, 0, {0, 0, 0, kBreak, 0x10}}, {0, 0, 2, {0, 0, 0, kJump, 0x05}}},
     {{0, 0}, {5, 0}, {5, 1}}},
    {"B00 jumps back to the start of the song",
     {0, 1},
     {4, 4},
     {{0, 1, 0, {0, 0, 0, kJump, 0x00}}},
     {{0, 0}, {0, 1}, {0, 0}, {0, 1}}},
    {"Bxx at or beyond the song length goes to order 0",
     {1, 0, 1},
     {4, 2},
     {{0, 1, 3, {0, 0, 0, kJump, 0x03}}},
     {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1}}},
    {"the jump flag lasts one row: a later D in another channel continues normally",
     {0, 1, 1, 1},
     {2, 8},
     {{0, 0, 0, {0, 0, 0, kJump, 0x02}}, {1, 0, 3, {0, 0, 0, kBreak, 0x03}}},
     {{0, 0}, {2, 0}, {3, 3}}},
    {"D1F takes its digits as they are: row 25",
     {0, 1},
     {2, 32},
     {{0, 0, 1, {0, 0, 0, kBreak, 0x1F}}},
     {{0, 0}, {1, 25}, {1, 26}}},
    {"D on the last order wraps to order 0",
     {0, 1},
     {4, 1},
     {{1, 0, 0, {0, 0, 0, kBreak, 0x02}}},
     {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {0, 2}, {0, 3}}},
    // A break may name a row the pattern it lands in does not have: that
    // pattern plays from row 0.
    {"D70 into a pattern of 4 rows plays its row 0",
     {0, 1},
     {2, 4},
     {{0, 0, 0, {0, 0, 0, kBreak, 0x70}}},
     {{0, 0}, {1, 0}, {1, 1}}},
    {"D04 into a pattern of 4 rows plays its row 0, D03 its last row",
     {0, 1, 1},
     {2, 4},
     {{0, 0, 0, {0, 0, 0, kBreak, 0x04}}, {1, 0, 1, {0, 0, 0, kBreak, 0x03}}},
     {{0, 0}, {1, 0}, {2, 3}, {0, 0}}},
    {"E60 on row 4 and E62 on row 8 play rows 4 to 8 three times",
     {0},
     {12},
     {{0, 4, 1, {0, 0, 0, kExt, 0x60}}, {0, 8, 1, {0, 0, 0, kExt, 0x62}}},
     {{0, 3},
      {0, 4},
      {0, 5},
      {0, 6},
      {0, 7},
      {0, 8},
      {0, 4},
      {0, 5},
      {0, 6},
      {0, 7},
      {0, 8},
      {0, 4},
      {0, 5},
      {0, 6},
      {0, 7},
      {0, 8},
      {0, 9}}},
    {"E6y without E60 loops back to the channel's loop row, row 0 at first",
     {0},
     {6},
     {{0, 2, 0, {0, 0, 0, kExt, 0x61}}},
     {{0, 0}, {0, 1}, {0, 2}, {0, 0}, {0, 1}, {0, 2}, {0, 3}}},
    // The loop row stays with the channel across patterns, and may lie past
    // the end of a shorter pattern: that pattern then plays from row 0.
    {"E6y toward a loop row the pattern does not have plays its row 0",
     {0, 1},
     {12, 4},
     {{0, 10, 2, {0, 0, 0, kExt, 0x60}}, {1, 2, 2, {0, 0, 0, kExt, 0x61}}},
     {{0, 10}, {0, 11}, {1, 0}, {1, 1}, {1, 2}, {1, 0}, {1, 1}, {1, 2}, {1, 3}}},
};

TEST(Flow, JumpsBreaksAndLoopsChooseTheNextRow) {
  for (const FlowCase& c : kFlowCases) {
    TestPlayer p = PlayBytes(WriteXm(Module(c.orders, c.rows, c.cells)));
    ASSERT_TRUE(p) << c.name;
    std::vector<Position> played = PlayedRows(*p, 64);
    // Cases about a later part of the song: from their first expected row.
    size_t first = 0;
    while (first < played.size() && played[first] != c.expected.front()) ++first;
    ASSERT_LE(first + c.expected.size(), played.size()) << c.name;
    played.erase(played.begin(), played.begin() + first);
    played.resize(c.expected.size());
    EXPECT_EQ(played, c.expected) << c.name;
  }
}

// The number of ticks of the song's first row.
int FirstRowTicks(PlayerState& p) {
  AdvanceTick(p.song, false);
  int ticks = 1;
  while (AdvanceTick(p.song, false) == TICK_LATER) ++ticks;
  return ticks;
}

TEST(Flow, PatternDelayLengthensTheRowByYTimesTheSpeed) {
  struct Case {
    const char* name;
    std::vector<Placed> cells;
    int ticks;
  };
  const Case cases[] = {
      {"EE2 at speed 6 lasts 18 ticks", {{0, 0, 0, {0, 0, 0, kExt, 0xE2}}}, 18},
      {"EE0 in a later channel cancels it",
       {{0, 0, 0, {0, 0, 0, kExt, 0xE2}}, {0, 0, 3, {0, 0, 0, kExt, 0xE0}}},
       6},
      {"the speed at that moment counts: F03 before EE2",
       {{0, 0, 0, {0, 0, 0, kSpeed, 0x03}}, {0, 0, 1, {0, 0, 0, kExt, 0xE2}}},
       9},
  };
  for (const Case& c : cases) {
    XmModule m = Module({0}, {4}, c.cells);
    m.tempo = 6;
    TestPlayer p = PlayBytes(WriteXm(m));
    ASSERT_TRUE(p) << c.name;
    EXPECT_EQ(FirstRowTicks(*p), c.ticks) << c.name;
    EXPECT_EQ(p->song.pattern_delay, 0) << c.name;
  }
}

TEST(Flow, FxxSetsSpeedBelow32AndBpmFrom32) {
  struct Case {
    uint8_t param;
    int speed;
    int frames_per_tick;  // of the row's own first tick
  };
  const Case cases[] = {
      {0x1F, 31, 960}, {0x01, 1, 960}, {0x20, 6, 3750}, {0xFF, 6, 470}, {0x00, 0, 960}};
  for (const Case& c : cases) {
    XmModule m = Module({0}, {4}, {{0, 0, 0, {0, 0, 0, kSpeed, c.param}}});
    m.tempo = 6;
    TestPlayer p = PlayBytes(WriteXm(m));
    ASSERT_TRUE(p);
    AdvanceTick(p->song, false);
    EXPECT_EQ(p->song.speed, c.speed) << "F" << std::hex << int{c.param};
    EXPECT_EQ(p->song.frames_left, c.frames_per_tick) << "F" << std::hex << int{c.param};
  }
  // F00: every tick starts a row.
  XmModule m = Module({0}, {4}, {{0, 0, 0, {0, 0, 0, kSpeed, 0x00}}});
  m.tempo = 6;
  TestPlayer p = PlayBytes(WriteXm(m));
  ASSERT_TRUE(p);
  EXPECT_EQ(PlayedRows(*p, 4), (std::vector<Position>{{0, 0}, {0, 1}, {0, 2}, {0, 3}}));
  EXPECT_EQ(p->song.tick, 0);
}

}  // namespace
