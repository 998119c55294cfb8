// Every real module of the corpus loads through the file source into a sound
// song model (skipped where the corpus is not present).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "player/module_source.h"
#include "player/playback_rules.h"
#include "tests/support/load_module.h"
#include "tests/support/test_paths.h"

namespace {

std::vector<std::filesystem::path> CorpusModules() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(CorpusDir())) {
    if (entry.path().extension() == ".xm") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// grass.xm has an instrument of 23 samples, more than an instrument holds:
// the native rules refuse it like any such file, the ft2 rules load its first
// 16. Every other module loads under both.
TEST(LoaderCorpus, EveryModuleLoadsOrIsRefusedForTooManySamples) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus at " << CorpusDir();
  auto files = CorpusModules();
  ASSERT_FALSE(files.empty());
  for (const PlaybackRules* rules : {&kNativeRules, &kFt2Rules}) {
    for (const auto& path : files) {
      const std::string what = path.filename().string() + " (" + rules->name + ")";
      bool too_many_samples = path.filename() == "grass.xm" && !rules->extra_samples_skipped;
      LoadedModule l;
      ModuleReader reader;
      InitReader(reader, path.c_str(), 0);
      FileSource.Open(reader);
      ArenaInit(l.arena, ModuleArenaCap(reader.length));
      int result = LoadModule(l.song, l.title, l.arena, FileSource, reader, *rules, &l.status);
      FileSource.Close(reader);
      if (too_many_samples) {
        EXPECT_EQ(result, 0) << what;
        EXPECT_EQ(l.status.error, LOAD_TOO_MANY_SAMPLES) << what << ": " << l.status.message;
        continue;
      }
      EXPECT_NE(result, 0) << what << ": " << l.status.message;
      if (result) {
        EXPECT_TRUE(SongModelIsSound(l.song)) << what;
      }
    }
  }
}

// Under the ft2 rules grass.xm's first instrument keeps 16 of its 23
// samples; the 7 it skips (one of them holds 4103 bytes of data) leave the
// other instruments where they were, so the loader reads exactly up to the
// text the file keeps after its last sample.
TEST(LoaderCorpus, Ft2RulesLoadTheSixteenSamplesOfAnOversizedInstrument) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus at " << CorpusDir();
  const std::vector<uint8_t> bytes = ReadFileBytes((CorpusDir() / "grass.xm").string());
  ASSERT_FALSE(bytes.empty());
  auto l = LoadBytes(bytes, 0, kFt2Rules);
  ASSERT_NE(l->result, 0) << l->status.message;
  ASSERT_EQ(l->end_position, 119555);
  EXPECT_EQ(std::string(bytes.begin() + 119555, bytes.begin() + 119559), "text");
  for (int s = 0; s < 16; ++s) EXPECT_NE(l->song.instruments[0].samples[s], nullptr) << s;
  for (int i = 1; i < l->song.instrument_count; ++i) {
    EXPECT_NE(l->song.instruments[i].samples[0], nullptr) << "instrument " << i + 1;
  }
}

TEST(LoaderCorpus, MemoryAndFileSourcesAgree) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus at " << CorpusDir();
  for (const char* name : {"dans_la_rue.xm", "t_pingpong.xm", "natural.xm"}) {
    std::string path = (CorpusDir() / name).string();
    auto from_memory = LoadBytes(ReadFileBytes(path));
    ASSERT_NE(from_memory->result, 0) << name;
    LoadedModule l;
    ModuleReader reader;
    InitReader(reader, path.c_str(), 0);
    FileSource.Open(reader);
    ArenaInit(l.arena, ModuleArenaCap(reader.length));
    ASSERT_NE(LoadModule(l.song, l.title, l.arena, FileSource, reader, kNativeRules, &l.status), 0)
        << name;
    FileSource.Close(reader);
    EXPECT_STREQ(l.title, from_memory->title);
    EXPECT_EQ(l.song.pattern_count, from_memory->song.pattern_count);
    EXPECT_EQ(l.arena.used, from_memory->arena.used) << name;
    for (int i = 0; i < l.song.instrument_count; ++i) {
      for (int s = 0; s < 16; ++s) {
        const Sample* a = l.song.instruments[i].samples[s];
        const Sample* b = from_memory->song.instruments[i].samples[s];
        ASSERT_EQ(a == nullptr, b == nullptr);
        if (!a) continue;
        ASSERT_EQ(a->length, b->length);
        EXPECT_TRUE(std::equal(a->data, a->data + a->length + 3, b->data)) << name << " " << i << " " << s;
      }
    }
  }
}

TEST(LoaderCorpus, OrdersPastTheStoredPatternsGetEmptyPatterns) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus at " << CorpusDir();
  // Stores 2 patterns, its order table names 17 more; the file ends before
  // its first instrument.
  auto l = LoadBytes(ReadFileBytes((CorpusDir() / "t_orders_missing.xm").string()));
  ASSERT_NE(l->result, 0) << l->status.message;
  EXPECT_GT(l->song.pattern_count, 2);
  for (int p = 2; p < l->song.pattern_count; ++p) EXPECT_EQ(l->song.patterns[p].rows, 64);
}

TEST(LoaderCorpus, OldLayoutModuleFindsItsSamples) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus at " << CorpusDir();
  // Version 0x0102: 21 instruments (one without samples) before the patterns.
  auto l = LoadBytes(ReadFileBytes((CorpusDir() / "dontyou_v0102.xm").string()));
  ASSERT_NE(l->result, 0) << l->status.message;
  int samples = 0;
  for (int i = 0; i < l->song.instrument_count; ++i) samples += l->song.instruments[i].samples[0] != nullptr;
  EXPECT_EQ(samples, 20);
  EXPECT_EQ(l->song.instruments[20].samples[0]->length, 10970);
  for (int p = 0; p < l->song.pattern_count; ++p) EXPECT_EQ(l->song.patterns[p].rows, 64) << p;
}

}  // namespace
