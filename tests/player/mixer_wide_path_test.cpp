// The mixer's 8-frame AVX2 pass adds exactly the same floats to the
// accumulator as its 4-frame pass, for every loop kind, direction and ramp.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "player/mixer.h"
#include "player/output_stream.h"
#include "tests/support/play_module.h"
#include "tests/support/xm_writer.h"

namespace {

// Turns the wide pass back on (the default) when a test ends.
struct WidePathRestorer {
  ~WidePathRestorer() { SetMixerWidePath(true); }
};

// The index of the first float whose bits differ, or -1.
int FirstDifference(const float* a, const float* b, int count) {
  for (int i = 0; i < count; ++i) {
    if (std::bit_cast<uint32_t>(a[i]) != std::bit_cast<uint32_t>(b[i])) return i;
  }
  return -1;
}

// Sample data of length + 3 values, loop continuation set as the loader
// does; the values wander widely so interpolation sums have many bits.
struct OwnedSample {
  std::vector<int16_t> data;
  Sample sample{};
};

std::unique_ptr<OwnedSample> MakeSample(int length, int loop_type, int loop_start,
                                        int loop_length) {
  auto s = std::make_unique<OwnedSample>();
  s->data.resize(length + 3, 0);
  uint32_t x = 12345;
  for (int i = 0; i < length; ++i) {
    x = x * 1103515245u + 12345u;
    s->data[i] = static_cast<int16_t>(x >> 16);
  }
  s->sample.length = length;
  s->sample.loop_type = static_cast<uint8_t>(loop_type);
  s->sample.loop_start = loop_type == 0 ? 0 : loop_start;
  s->sample.loop_length = loop_type == 0 ? length : loop_length;
  if (loop_type != 0) {
    const int end = loop_start + loop_length;
    s->data[end] = loop_type == 1 ? s->data[loop_start] : s->data[end - 1];
  }
  s->sample.data = s->data.data();
  return s;
}

struct VoiceCase {
  int sample;              // index into the test's samples
  uint32_t step_integer;   // samples per frame
  uint32_t step_fraction;  // 2^-32 samples per frame
  uint16_t ramp_length;    // 0: the engine's 139-frame ramps; else long ramps of this length
  uint8_t backward;        // starts moving backward (ping-pong samples only)
  int32_t position;        // start position, samples
};

// Mixes the voices through a run of calls of uneven lengths, changing the
// volume targets now and then (ramps restart, or run on unchanged), and
// returns the accumulator.
std::vector<float> MixCalls(std::vector<OwnedSample*> samples, const std::vector<VoiceCase>& cases,
                            const std::vector<int>& calls) {
  std::vector<Voice> voices(cases.size());
  for (size_t j = 0; j < cases.size(); ++j) {
    const VoiceCase& c = cases[j];
    Voice& v = voices[j];
    v = Voice{};
    v.sample = &samples[c.sample]->sample;
    v.step_integer = c.step_integer;
    v.step_fraction = c.step_fraction;
    v.position = c.position;
    v.backward = c.backward;
    v.ramp_length = c.ramp_length;
    if (c.ramp_length != 0) v.ramp_scale = 1.0f / (255.0f * static_cast<float>(c.ramp_length));
  }
  int total = 0;
  for (int n : calls) total += n;
  std::vector<float> out(2 * total, 0.0f);
  int done = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    for (size_t j = 0; j < voices.size(); ++j) {
      if (i % 3 == 0) {
        voices[j].left_target = static_cast<int32_t>((i * 37 + j * 53) % 129);
        voices[j].right_target = static_cast<int32_t>((i * 71 + j * 29 + 40) % 129);
      }
    }
    MixVoices(voices.data(), static_cast<int>(voices.size()), out.data() + 2 * done, calls[i]);
    done += calls[i];
  }
  return out;
}

TEST(MixerWidePath, VoicesOfEveryKindSumBitForBitAsFourFramesAtATime) {
  WidePathRestorer restore;
  if (!SetMixerWidePath(true)) GTEST_SKIP() << "this CPU has no AVX2";

  auto one_shot = MakeSample(5000, 0, 0, 0);
  auto forward = MakeSample(3000, 1, 700, 2000);
  auto pingpong = MakeSample(400, 2, 100, 300);
  auto short_pingpong = MakeSample(40, 2, 30, 7);
  auto from_zero = MakeSample(300, 2, 0, 300);  // reads clamp a hair below sample 0
  std::vector<OwnedSample*> samples = {one_shot.get(), forward.get(), pingpong.get(),
                                       short_pingpong.get(), from_zero.get()};
  const std::vector<VoiceCase> cases = {
      {0, 0, 0xB504F333u, 0, 0, 0},       // slow, engine ramps
      {0, 1, 0x5EB851EBu, 960, 0, 10},    // long ramps
      {1, 2, 0x3C0FFEE1u, 0, 0, 0},       // forward loop, many wraps
      {1, 0, 0x2468ACE0u, 480, 0, 2600},  // forward loop, long ramps
      {2, 1, 0x10000001u, 0, 1, 350},     // ping-pong, starting backward
      {2, 3, 0x0F0F0F0Fu, 960, 0, 150},   // ping-pong, long ramps
      {3, 0, 0xF0000000u, 0, 0, 31},      // a loop of 7 samples: short segments
      {4, 1, 0x9E3779B9u, 882, 0, 290},   // ping-pong to sample 0
      {4, 0, 0x55555555u, 0, 1, 5},       // backward to sample 0 at once
  };
  // Uneven calls leave every remainder of 8 frames, and ramps end inside them.
  const std::vector<int> calls = {1,   3,  4,  5,   7,   8,   9,   12,  13,  15,  16, 17,
                                  100, 31, 64, 139, 960, 333, 1024, 250, 6,   2,   11, 1000,
                                  517, 77, 20, 19,  18,  500, 1024, 1023};

  const std::vector<float> wide = MixCalls(samples, cases, calls);
  ASSERT_FALSE(SetMixerWidePath(false));
  const std::vector<float> narrow = MixCalls(samples, cases, calls);

  ASSERT_EQ(wide.size(), narrow.size());
  const int at = FirstDifference(wide.data(), narrow.data(), static_cast<int>(wide.size()));
  EXPECT_EQ(at, -1) << "frame " << at / 2 << ": " << wide[at < 0 ? 0 : at] << " vs "
                    << narrow[at < 0 ? 0 : at];
}

// A module of four channels: a looped, a ping-pong and a one-shot
// instrument at several pitches, with volume and panning slides (long
// ramps under the ft2 rules), cuts and new notes (short ramps).
XmModule SlidingModule() {
  std::vector<int16_t> wave(2000);
  uint32_t x = 99;
  for (int16_t& value : wave) {
    x = x * 1103515245u + 12345u;
    value = static_cast<int16_t>(x >> 16);
  }
  XmModule m;
  m.channels = 4;
  m.tempo = 5;
  m.bpm = 131;
  XmSample looped{wave, XmFormat::PCM16, 500, 1200, 1};
  XmSample pingpong{std::vector<int16_t>(wave.begin(), wave.begin() + 300), XmFormat::PCM16, 40,
                    9, 2};
  XmSample one_shot{wave, XmFormat::PCM16};
  m.instruments = {XmInstrument{"looped", {looped}}, XmInstrument{"pingpong", {pingpong}},
                   XmInstrument{"one shot", {one_shot}}};
  XmPattern p;
  p.rows = 16;
  p.grid.assign(16, std::vector<XmCell>(4));
  for (int row = 0; row < 16; row += 4) {
    p.grid[row][0] = {static_cast<uint8_t>(49 + row), 1, 0, 0x0A, 0x0F};      // slide down
    p.grid[row][1] = {static_cast<uint8_t>(61 - row), 2, 0, 0x19, 0x0E};      // panning slide
    p.grid[row][2] = {static_cast<uint8_t>(37 + 2 * row), 3, 0x30, 0x0A, 0xF0};  // slide up
    p.grid[row + 2][3] = {static_cast<uint8_t>(73 + row), 1, 0, 0x0E, 0xC3};  // cut on tick 3
  }
  m.patterns = {p};
  return m;
}

TEST(MixerWidePath, ModuleRendersBitForBitAsFourFramesAtATimeUnderBothRules) {
  WidePathRestorer restore;
  if (!SetMixerWidePath(true)) GTEST_SKIP() << "this CPU has no AVX2";
  const std::vector<uint8_t> bytes = WriteXm(SlidingModule());
  for (const PlaybackRules* rules : {&kFt2Rules, &kNativeRules}) {
    SCOPED_TRACE(rules == &kFt2Rules ? "ft2 rules" : "native rules");
    TestPlayer wide = PlayBytes(bytes, 0, *rules);
    TestPlayer narrow = PlayBytes(bytes, 0, *rules);
    ASSERT_TRUE(wide && narrow);
    // Block by block, each player's accumulator holds the block it mixed.
    for (int block = 0; block < 72; ++block) {  // the whole pattern
      const int16_t* frames = nullptr;
      SetMixerWidePath(true);
      const int n = RenderNextBlock(*wide, &frames);
      SetMixerWidePath(false);
      ASSERT_EQ(RenderNextBlock(*narrow, &frames), n);
      const int at = FirstDifference(wide->accumulator, narrow->accumulator, 2 * n);
      ASSERT_EQ(at, -1) << "block " << block << ", frame " << at / 2;
    }
  }
}

}  // namespace
