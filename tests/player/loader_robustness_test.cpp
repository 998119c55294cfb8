// Any input either loads into a sound song model or is refused cleanly: no
// truncation, random or hostile file makes the loader read or write outside
// its buffers (these tests also run under ASan and UBSan) or claim more
// memory than its arena's cap.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "player/module_source.h"
#include "player/playback_rules.h"
#include "tests/support/load_module.h"
#include "tests/support/test_paths.h"
#include "tests/support/xm_writer.h"

namespace {

// A bit of everything: masked and unpacked patterns, an empty pattern, an
// order past the stored patterns, instruments with and without samples, 8-bit,
// 16-bit and 4-bit data, loops of each type, envelopes.
XmModule RichModule() {
  XmModule m;
  m.title = "rich";
  m.channels = 3;
  m.orders = {0, 1, 2, 4};
  m.patterns.resize(3);
  m.patterns[0].rows = 4;
  m.patterns[0].grid = {{XmCell{49, 1, 0x40, 0xC, 0x20}, XmCell{97}}, {}, {XmCell{}, XmCell{}, XmCell{50, 3}}};
  m.patterns[1].rows = 2;
  m.patterns[1].masked = false;
  m.patterns[1].grid = {{XmCell{60, 2}}};
  m.patterns[2].rows = 16;
  XmInstrument a;
  XmSample s8{{0, 10, 20, 30, 20, 10, 0, -10}};
  s8.loop_start = 2;
  s8.loop_length = 4;
  s8.loop_type = 1;
  XmSample s16{{1000, -1000, 2000, -2000, 0}};
  s16.format = XmFormat::PCM16;
  s16.loop_start = 1;
  s16.loop_length = 3;
  s16.loop_type = 2;
  a.samples = {s8, s16};
  a.volume_envelope = {{{0, 64}, {4, 32}, {8, 0}}, 1, 0, 2, 3};
  a.fadeout = 100;
  XmInstrument empty;
  XmInstrument b;
  XmSample s4{{1, 2, 3, 2, 1, 0, -1}};
  s4.format = XmFormat::PACKED4;
  b.samples = {s4};
  b.header_size = 280;
  m.instruments = {a, empty, b};
  return m;
}

std::vector<std::vector<uint8_t>> Fixtures() {
  std::vector<std::vector<uint8_t>> fixtures = {WriteXm(RichModule())};
  XmSample looped{{5, 4, 3, 2, 1}};
  looped.loop_type = 1;
  looped.loop_start = 1;
  looped.loop_length = 3;
  fixtures.push_back(WriteXm(OneSampleModule(looped)));
  if (HaveCorpus()) fixtures.push_back(ReadFileBytes((CorpusDir() / "t_pitch_slides.xm").string()));
  return fixtures;
}

// Loads through the file source, which handles short reads its own way.
std::unique_ptr<LoadedModule> LoadThroughFile(const std::vector<uint8_t>& bytes, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  auto loaded = std::make_unique<LoadedModule>();
  ModuleReader reader;
  InitReader(reader, path.c_str(), 0);
  FileSource.Open(reader);
  ArenaInit(loaded->arena, ModuleArenaCap(reader.length));
  loaded->result = LoadModule(loaded->song, loaded->title, loaded->arena, FileSource, reader,
                              kNativeRules, &loaded->status);
  FileSource.Close(reader);
  return loaded;
}

void ExpectLoadedOrRefused(const LoadedModule& l, const std::string& what) {
  if (l.result) {
    EXPECT_TRUE(SongModelIsSound(l.song)) << what;
  } else {
    EXPECT_NE(l.status.error, LOAD_OK) << what;
    EXPECT_NE(l.status.message[0], 0) << what;
  }
  EXPECT_LE(l.arena.used, l.arena.cap) << what;
}

TEST(LoaderRobustness, EveryTruncationLoadsOrIsRefused) {
  for (const std::vector<uint8_t>& full : Fixtures()) {
    ASSERT_FALSE(full.empty());
    int loaded = 0;
    for (size_t n = 0; n <= full.size(); ++n) {
      std::vector<uint8_t> cut(full.begin(), full.begin() + n);
      auto l = LoadBytes(cut);
      ExpectLoadedOrRefused(*l, "cut at " + std::to_string(n));
      loaded += l->result != 0;
    }
    // Past the header and the patterns' start, truncated files load (with
    // zeros where data is missing); the whole file certainly does.
    EXPECT_GT(loaded, 0);
    EXPECT_NE(LoadBytes(full)->result, 0);
  }
}

TEST(LoaderRobustness, EveryTruncationThroughTheFileSource) {
  std::string path = (std::filesystem::temp_directory_path() / ("loader_trunc_" + std::to_string(getpid()))).string();
  std::vector<uint8_t> full = WriteXm(RichModule());
  for (size_t n = 0; n <= full.size(); n += 1) {
    std::vector<uint8_t> cut(full.begin(), full.begin() + n);
    ExpectLoadedOrRefused(*LoadThroughFile(cut, path), "file cut at " + std::to_string(n));
  }
  std::remove(path.c_str());
}

TEST(LoaderRobustness, TruncatedSampleDataLeavesZeroDeltas) {
  // The data ends after 2 of 6 samples: the rest decode as "no change".
  XmModule m = OneSampleModule(XmSample{{10, 20, 30, 40, 50, 60}});
  std::vector<uint8_t> bytes = WriteXm(m);
  bytes.erase(bytes.end() - 4, bytes.end());
  auto l = LoadBytes(bytes);
  ASSERT_NE(l->result, 0);
  const Sample* s = l->song.instruments[0].samples[0];
  ASSERT_EQ(s->length, 6);
  for (int i = 2; i < 6; ++i) EXPECT_EQ(s->data[i], 20 * 256) << i;
}

TEST(LoaderRobustness, RandomBytesNeverBreakTheLoader) {
  std::mt19937 rng(20240601);
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bytes(rng() % 2000);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    ExpectLoadedOrRefused(*LoadBytes(bytes), "random round " + std::to_string(round));
  }
}

TEST(LoaderRobustness, RandomBodyAfterAValidHeader) {
  // A plausible header lets the random bytes reach the pattern and
  // instrument code instead of being refused at once.
  std::mt19937 rng(77);
  XmModule m;
  m.channels = 8;
  m.instrument_count = 4;
  m.pattern_count = 3;
  m.patterns.clear();
  std::vector<uint8_t> header = WriteXm(m);
  int loaded = 0;
  for (int round = 0; round < 1000; ++round) {
    std::vector<uint8_t> bytes = header;
    size_t body = rng() % 3000;
    for (size_t i = 0; i < body; ++i) bytes.push_back(static_cast<uint8_t>(rng() % 4 ? rng() : 0));
    auto l = LoadBytes(bytes);
    ExpectLoadedOrRefused(*l, "body round " + std::to_string(round));
    loaded += l->result != 0;
  }
  EXPECT_GT(loaded, 0);
}

TEST(LoaderRobustness, FlippedBytesInARealModule) {
  std::mt19937 rng(4242);
  for (const std::vector<uint8_t>& full : Fixtures()) {
    for (int round = 0; round < 1000; ++round) {
      std::vector<uint8_t> bytes = full;
      for (int flips = 1 + rng() % 4; flips > 0; --flips) bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
      ExpectLoadedOrRefused(*LoadBytes(bytes), "flip round " + std::to_string(round));
    }
  }
}

// Hostile headers: a few hundred bytes that claim gigabytes hit the cap and
// fail as an allocation failure, without reserving the memory.
TEST(LoaderRobustness, ManyHugePatternsHitTheCap) {
  XmModule m;
  m.channels = 64;
  m.patterns.assign(200, XmPattern{});
  for (XmPattern& p : m.patterns) p.rows = 65535;  // 21 MB each, 9 bytes in the file
  std::vector<uint8_t> bytes = WriteXm(m);
  ASSERT_LT(bytes.size(), 3000u);
  auto l = LoadBytes(bytes);
  EXPECT_EQ(l->result, 0);
  EXPECT_EQ(l->status.error, LOAD_OUT_OF_MEMORY);
  EXPECT_LE(l->arena.used, ModuleArenaCap(static_cast<int64_t>(bytes.size())));
}

TEST(LoaderRobustness, ManyLongSamplesHitTheCap) {
  XmModule m;
  XmInstrument in;
  in.samples.assign(16, XmSample{});
  for (XmSample& s : in.samples) s.length_field = kSampleLengthLimit - 1;  // 8 MB each, no data
  m.instruments.assign(8, in);
  std::vector<uint8_t> bytes = WriteXm(m);
  ASSERT_LT(bytes.size(), 10000u);
  auto l = LoadBytes(bytes);
  EXPECT_EQ(l->result, 0);
  EXPECT_EQ(l->status.error, LOAD_OUT_OF_MEMORY);
  EXPECT_LE(l->arena.used, ModuleArenaCap(static_cast<int64_t>(bytes.size())));
}

TEST(LoaderRobustness, ZeroRowPatternWithDataIsSteppedOver) {
  XmModule m;
  m.channels = 2;
  m.orders = {0, 1};
  m.patterns.resize(2);
  m.patterns[0].rows = 0;
  m.patterns[0].data = std::vector<uint8_t>{0x81, 49, 0x81, 50, 0x80};
  m.patterns[1].rows = 1;
  m.patterns[1].grid = {{XmCell{}, XmCell{61}}};
  auto l = LoadBytes(WriteXm(m));
  ASSERT_NE(l->result, 0) << l->status.message;
  EXPECT_EQ(l->song.patterns[0].rows, 0);
  EXPECT_EQ(l->song.patterns[0].packed_size, 5);
  EXPECT_NE(l->song.patterns[0].cells, nullptr);
  ASSERT_EQ(l->song.patterns[1].rows, 1);
  EXPECT_EQ(l->song.patterns[1].cells[1].note, 61);
}

TEST(LoaderRobustness, ShortSampleHeadersLeaveTheRestZero) {
  struct Case { uint32_t size; int32_t length; uint8_t volume; int8_t relative_note; };
  const Case cases[] = {{40, 4, 50, 3}, {17, 4, 50, 3}, {13, 4, 50, 0}, {4, 4, 0, 0}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    XmModule m;
    XmInstrument in;
    in.sample_header_size = c.size;
    XmSample s{{1, 2, 3, 4}};
    s.volume = 50;
    s.relative_note = 3;
    in.samples = {s, s};
    m.instruments = {in};
    auto l = LoadBytes(WriteXm(m));
    ASSERT_NE(l->result, 0) << c.size;
    ASSERT_TRUE(SongModelIsSound(l->song)) << c.size;
    const Sample* got = l->song.instruments[0].samples[1];
    EXPECT_EQ(got->length, c.length) << c.size;
    EXPECT_EQ(got->volume, c.volume) << c.size;
    EXPECT_EQ(got->relative_note, c.relative_note) << c.size;
  }
}

TEST(LoaderRobustness, TinyHeaderSizesSeekBackwardsSafely) {
  // Header sizes smaller than what was read make the reader step back into
  // bytes already read; it must stay within the source.
  for (uint32_t header : {0u, 1u, 20u}) {
    XmModule m = OneSampleModule(XmSample{{1, 2}});
    m.header_size = header;
    m.instruments[0].header_size = 0;
    ExpectLoadedOrRefused(*LoadBytes(WriteXm(m)), "module header " + std::to_string(header));
  }
}

}  // namespace
