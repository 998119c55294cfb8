// An instrument with more than 16 samples refuses the file under the native
// rules; under the ft2 rules its first 16 samples load and the headers and
// data of the rest are stepped over, so everything after them lines up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/playback_rules.h"
#include "tests/support/load_module.h"
#include "tests/support/xm_writer.h"

namespace {

// Sample k of the big instrument: one to three values that name it.
XmSample Numbered(int k) {
  std::vector<int16_t> values(1 + k % 3, static_cast<int16_t>(k % 100));
  return XmSample{values};
}

// Instrument 1 holds `count` samples, the ones past the 16th shaped by
// `extra`; instrument 2 holds one sample; a pattern names both.
XmModule BigInstrumentModule(int count, void (*extra)(XmSample&), uint32_t sample_header_size) {
  XmModule m;
  m.channels = 2;
  m.patterns[0].grid = {{XmCell{49, 1}, XmCell{50, 2, 0x40, 0xC, 0x20}}};
  XmInstrument big;
  big.sample_header_size = sample_header_size;
  for (int k = 0; k < count; ++k) {
    big.samples.push_back(Numbered(k));
    if (k >= 16) extra(big.samples.back());
  }
  big.keymap.fill(15);
  big.fadeout = 0x123;
  XmInstrument next;
  next.samples = {XmSample{{77, 78}}};
  next.samples[0].loop_type = 1;
  next.samples[0].loop_length = 2;
  next.samples[0].volume = 33;
  m.instruments = {big, next};
  return m;
}

struct ExtraCase {
  const char* what;
  int count;                  // samples of instrument 1
  void (*extra)(XmSample&);   // shapes the samples past the 16th
  uint32_t sample_header_size;
};

const ExtraCase kCases[] = {
    {"17 samples", 17, [](XmSample&) {}, 40},
    {"20 samples, the extra ones 16-bit and looped",
     20,
     [](XmSample& s) {
       s.format = XmFormat::PCM16;
       s.values.assign(5, -1234);
       s.loop_type = 2;
       s.loop_length = 3;
     },
     40},
    {"20 samples, the extra ones 4-bit packed and odd", 20,
     [](XmSample& s) {
       s.format = XmFormat::PACKED4;
       s.values = {1, 2, 3, 4, 5};
     },
     40},
    {"23 samples with 30-byte sample headers", 23, [](XmSample& s) { s.values.assign(300, 9); }, 30},
    {"255 samples", 255, [](XmSample&) {}, 40},
};

TEST(LoaderExtraSamples, Ft2RulesLoadTheFirstSixteenAndStepOverTheRest) {
  for (const bool old_layout : {false, true}) {
    for (const ExtraCase& c : kCases) {
      const std::string what = std::string(c.what) + (old_layout ? ", old layout" : "");
      XmModule m = BigInstrumentModule(c.count, c.extra, c.sample_header_size);
      m.version = old_layout ? 0x0103 : 0x0104;
      const std::vector<uint8_t> bytes = WriteXm(m);
      auto l = LoadBytes(bytes, 0, kFt2Rules);
      ASSERT_NE(l->result, 0) << what << ": " << l->status.message;
      EXPECT_TRUE(SongModelIsSound(l->song)) << what;
      EXPECT_EQ(l->end_position, static_cast<int64_t>(bytes.size())) << what;

      const Instrument& big = l->song.instruments[0];
      EXPECT_EQ(big.keymap[0], 15) << what;
      EXPECT_EQ(big.fadeout, 0x246) << what;
      for (int k = 0; k < 16; ++k) {
        const Sample* s = big.samples[k];
        ASSERT_NE(s, nullptr) << what << ", sample " << k;
        ASSERT_EQ(s->length, 1 + k % 3) << what << ", sample " << k;
        EXPECT_EQ(s->data[s->length - 1], k % 100 * 256) << what << ", sample " << k;
      }
      const Sample* next = l->song.instruments[1].samples[0];
      ASSERT_NE(next, nullptr) << what;
      EXPECT_EQ(next->length, 2) << what;
      EXPECT_EQ(next->data[0], 77 * 256) << what;
      EXPECT_EQ(next->data[1], 78 * 256) << what;
      EXPECT_EQ(next->data[2], 77 * 256) << what;  // the forward loop's continuation value
      EXPECT_EQ(next->volume, 33) << what;
      EXPECT_EQ(l->song.patterns[0].cells[1].instrument, 2) << what;
      EXPECT_EQ(l->song.patterns[0].cells[1].param, 0x20) << what;
    }
  }
}

TEST(LoaderExtraSamples, NativeRulesRefuseTheFile) {
  for (const bool old_layout : {false, true}) {
    XmModule m = BigInstrumentModule(20, [](XmSample&) {}, 40);
    m.version = old_layout ? 0x0103 : 0x0104;
    auto l = LoadBytes(WriteXm(m), 0, kNativeRules);
    EXPECT_EQ(l->result, 0) << old_layout;
    EXPECT_EQ(l->status.error, LOAD_TOO_MANY_SAMPLES) << old_layout;
    EXPECT_STREQ(l->status.message, "instrument 1 has 20 samples (at most 16)");
  }
}

// The other checks still hold for every sample, skipped or not.
TEST(LoaderExtraSamples, Ft2RulesKeepTheOtherChecks) {
  XmModule m = BigInstrumentModule(18, [](XmSample&) {}, 41);
  auto l = LoadBytes(WriteXm(m), 0, kFt2Rules);
  EXPECT_EQ(l->result, 0);
  EXPECT_EQ(l->status.error, LOAD_SAMPLE_HEADER_TOO_BIG);
}

}  // namespace
