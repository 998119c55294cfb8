// Every loadable module of the corpus plays, effects and all, from its start
// to the end a renderer finds (or ten minutes), with every channel's volume,
// panning and voice in range after every block, and makes sound; the
// sanitizer build runs this too (skipped where the corpus is not present).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "player/output_stream.h"
#include "player/played_rows.h"
#include "player/sequencer.h"
#include "tests/support/load_module.h"
#include "tests/support/play_module.h"
#include "tests/support/test_paths.h"

namespace {

constexpr int kMaxBlocks = 10 * 60 * 48000 / kBlockFrames;

TEST(PlaybackCorpus, EveryModulePlaysToItsEndInRange) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus at " << CorpusDir();
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(CorpusDir())) {
    if (entry.path().extension() == ".xm") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  for (const auto& path : files) {
    if (path.filename() == "grass.xm") continue;  // refused: 23 samples in an instrument
    const std::string name = path.filename().string();
    TestPlayer p = PlayBytes(ReadFileBytes(path.string()));
    ASSERT_TRUE(p) << name;
    PlayedRows watch;
    StartPlayedRows(watch, p->song);
    p->played_rows = &watch;
    bool sound = false;
    int blocks = 0;
    for (; blocks < kMaxBlocks && !p->song_ended; ++blocks) {
      FillBlock(*p);
      sound = sound || p->level_ring[(p->write_block + kRingBlocks - 1) % kRingBlocks].level != 0;
      for (int c = 0; c < p->song.channel_count; ++c) {
        const Channel& ch = p->song.channels[c];
        ASSERT_GE(ch.volume, 0) << name;
        ASSERT_LE(ch.volume, 64) << name;
        ASSERT_TRUE(ch.voice == &p->song.voices[2 * c] || ch.voice == &p->song.voices[2 * c + 1])
            << name;
      }
      for (int v = 0; v < 2 * p->song.channel_count; ++v) {
        ASSERT_GE(p->song.voices[v].panning, 0) << name;
        ASSERT_LE(p->song.voices[v].panning, 255) << name;
      }
    }
    p->played_rows = nullptr;
    // t_orders_missing.xm ends before its first instrument: it is silent.
    if (name != "t_orders_missing.xm") {
      EXPECT_TRUE(sound) << name;
    }
    EXPECT_GT(blocks, 0) << name;
  }
}

}  // namespace
