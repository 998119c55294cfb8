// The tools' scan finds, without mixing, exactly the length that the render
// of the same song has: to the end of the last row, or to where a jump leads
// back to a row already played; and it notes where each order position
// first begins. The module text reader finds the names and the message that
// the loader skips, in both layouts and in a file cut short.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "player/playback_rules.h"
#include "tests/support/test_paths.h"
#include "tests/support/temp_file.h"
#include "tests/support/xm_writer.h"
#include "tools/module_text.h"
#include "tools/song_engine.h"

namespace {

XmSample Saw() {
  XmSample s;
  s.format = XmFormat::PCM16;
  for (int i = 0; i < 64; ++i) s.values.push_back(static_cast<int16_t>(-8000 + 250 * i));
  s.loop_type = 1;
  s.loop_length = 64;
  return s;
}

// Three orders of one 4-row pattern; `cells` adds effects to the pattern.
XmModule ThreeOrders(std::vector<std::pair<int, XmCell>> cells) {
  XmModule m = OneSampleModule(Saw());
  m.channels = 2;
  m.tempo = 3;
  XmPattern& p = m.patterns[0];
  p.rows = 4;
  p.grid.resize(4);
  for (auto& row : p.grid) row.resize(2);
  for (const auto& [row, cell] : cells) p.grid[row][1] = cell;
  m.orders = {0, 0, 0};
  return m;
}

int64_t RenderedFrames(const char* path, const PlaybackRules& rules) {
  std::unique_ptr<ToolSong> song = OpenSong("test", path, rules, true);
  if (!song) return -1;
  int64_t frames = 0;
  for (int blocks = 0; blocks < 200000; ++blocks) {
    const int16_t* pcm = nullptr;
    const int n = RenderSongBlock(*song, &pcm);
    frames += n;
    if (n < kBlockFrames) break;
  }
  return frames;
}

struct ScanCase {
  const char* name;
  XmModule module;
  int64_t frames;  // the play-once length; -1: the render's, whatever it is
};

TEST(ScanSong, FindsTheLengthTheRenderHas) {
  constexpr int64_t kRow = 3 * 960;
  const ScanCase cases[] = {
      {"to the end of the order list", ThreeOrders({}), 12 * kRow},
      {"a jump back to a played row", ThreeOrders({{3, XmCell{0, 0, 0, 0x0B, 1}}}), 8 * kRow},
      // D03 from the last order leads to order 0, row 3, not yet played.
      {"breaks that wrap round", ThreeOrders({{1, XmCell{0, 0, 0, 0x0D, 3}}}), 9 * kRow},
      {"a pattern loop", ThreeOrders({{0, XmCell{0, 0, 0, 0x0E, 0x60}}, {1, XmCell{0, 0, 0, 0x0E, 0x62}}}),
       -1},
      {"a pattern delay", ThreeOrders({{3, XmCell{0, 0, 0, 0x0E, 0xE2}}}), -1},
      {"speed and BPM changes", ThreeOrders({{1, XmCell{0, 0, 0, 0x0F, 1}}, {2, XmCell{0, 0, 0, 0x0F, 99}}}),
       -1},
  };
  for (const ScanCase& c : cases) {
    const TempFile file(WriteXm(c.module));
    for (const PlaybackRules* rules : {&kNativeRules, &kFt2Rules}) {
      std::unique_ptr<ToolSong> song = OpenSong("test", file.path(), *rules, true);
      ASSERT_TRUE(song) << c.name;
      const SongScan scan = ScanSong(*song, 48000 * 60);
      EXPECT_TRUE(scan.ended) << c.name << ", " << rules->name;
      if (c.frames >= 0) {
        EXPECT_EQ(scan.frames, c.frames) << c.name << ", " << rules->name;
      }
      EXPECT_GT(scan.frames, 0) << c.name;
      EXPECT_EQ(RenderedFrames(file.path(), *rules), scan.frames) << c.name << ", " << rules->name;
      EXPECT_EQ(scan.order_at[0], 0) << c.name;
    }
  }
}

TEST(ScanSong, NotesWhereEachOrderBeginsAndStopsAtTheCap) {
  constexpr int64_t kRow = 3 * 960;
  const TempFile file(WriteXm(ThreeOrders({{1, XmCell{0, 0, 0, 0x0B, 2}}})));  // order 1 skipped
  std::unique_ptr<ToolSong> song = OpenSong("test", file.path(), kNativeRules, true);
  ASSERT_TRUE(song);
  const SongScan scan = ScanSong(*song, 48000 * 60);
  EXPECT_EQ(scan.order_at[0], 0);
  EXPECT_EQ(scan.order_at[1], -1);
  EXPECT_EQ(scan.order_at[2], 2 * kRow);
  EXPECT_EQ(scan.frames, 2 * kRow + 2 * kRow);  // B02 in order 2 leads back to a played row
  // Elapsed time counts from the start of the order last started at; an
  // order never reached counts from the one before it that was.
  EXPECT_EQ(ElapsedFrames(scan, ModulePositionInfo{2, 0, 1, 3, 125, 2, 500}), 2 * kRow + 500);
  EXPECT_EQ(ElapsedFrames(scan, ModulePositionInfo{1, 0, 0, 3, 125, 1, 700}), 700);

  std::unique_ptr<ToolSong> again = OpenSong("test", file.path(), kNativeRules, true);
  ASSERT_TRUE(again);
  const SongScan capped = ScanSong(*again, kRow);
  EXPECT_FALSE(capped.ended);
  EXPECT_EQ(capped.frames, kRow);
}

TEST(ScanSong, FindsTheRenderLengthOfCorpusSongsInBothRuleSets) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus at " << CorpusDir();
  for (const char* name : {"villgust.xm", "t_kxx.xm", "t_patloop_amiga.xm", "roadblast.xm"}) {
    const std::string path = (CorpusDir() / name).string();
    for (const PlaybackRules* rules : {&kNativeRules, &kFt2Rules}) {
      std::unique_ptr<ToolSong> song = OpenSong("test", path.c_str(), *rules, true);
      ASSERT_TRUE(song) << name;
      const SongScan scan = ScanSong(*song, int64_t{48000} * 20 * 60);
      EXPECT_TRUE(scan.ended) << name;
      EXPECT_EQ(scan.frames, RenderedFrames(path.c_str(), *rules)) << name << " " << rules->name;
    }
  }
}

XmModule NamedModule(uint16_t version) {
  XmModule m = OneSampleModule(Saw());
  m.version = version;
  m.tracker = "Tracker 1.0";
  m.instruments[0].name = "Lead \x01\xC4 saw";
  m.instruments[0].samples[0].name = "saw wave";
  XmInstrument second;
  second.name = "second";
  XmSample a = Saw();
  a.name = "first sample";
  XmSample b = Saw();
  b.format = XmFormat::PACKED4;
  b.values.assign(9, 0);
  b.name = "packed";
  second.samples = {a, b};
  m.instruments.push_back(second);
  XmInstrument named_only;
  named_only.name = "just a name";
  m.instruments.push_back(named_only);
  const std::string message = "line one\rline two";
  m.trailer = {'t', 'e', 'x', 't', static_cast<uint8_t>(message.size()), 0, 0, 0};
  m.trailer.insert(m.trailer.end(), message.begin(), message.end());
  return m;
}

TEST(ModuleText, ReadsTheNamesAndTheMessageInBothLayouts) {
  for (uint16_t version : {0x0104, 0x0102}) {
    const ModuleText text = ReadModuleText(WriteXm(NamedModule(version)));
    EXPECT_EQ(text.tracker, "Tracker 1.0");
    EXPECT_EQ(text.version, version);
    ASSERT_EQ(text.instruments.size(), 3u) << version;
    EXPECT_EQ(text.instruments[0].name, "Lead    saw") << "bytes outside ASCII print as spaces";
    EXPECT_EQ(text.instruments[0].samples, std::vector<std::string>{"saw wave"});
    EXPECT_EQ(text.instruments[1].samples, (std::vector<std::string>{"first sample", "packed"}));
    EXPECT_EQ(text.instruments[2].name, "just a name");
    EXPECT_TRUE(text.instruments[2].samples.empty());
    EXPECT_EQ(text.message, "line one\nline two\n") << version;
  }
}

TEST(ModuleText, AFileCutShortKeepsTheNamesBeforeTheCut) {
  std::vector<uint8_t> bytes = WriteXm(NamedModule(0x0104));
  const std::string last_name = "packed";
  const auto at = std::search(bytes.begin(), bytes.end(), last_name.begin(), last_name.end());
  ASSERT_NE(at, bytes.end());
  bytes.resize(static_cast<size_t>(at - bytes.begin()) + 22 + 10);  // into the sample data
  const ModuleText text = ReadModuleText(bytes);
  ASSERT_GE(text.instruments.size(), 2u);
  EXPECT_EQ(text.instruments[1].name, "second");
  EXPECT_EQ(text.message, "");
  for (size_t size : {0, 1, 60, 64, 300, 400}) {
    bytes.resize(size);
    ReadModuleText(bytes);  // reads nothing outside the bytes (the sanitizers watch)
  }
}

}  // namespace
