// The mixer ramps volume changes over 139 frames, interpolates linearly and
// ends, wraps or turns voices exactly at their sample and loop boundaries.
#include "player/mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "tests/support/play_module.h"
#include "tests/support/xm_writer.h"

namespace {

// A sample whose data lives in its own heap block of exactly length + 3
// values, so a sanitizer sees any read outside it.
struct OwnedSample {
  std::unique_ptr<int16_t[]> data;
  Sample sample{};
};

std::unique_ptr<OwnedSample> MakeSample(const std::vector<int16_t>& values, int loop_type = 0,
                                        int loop_start = 0, int loop_length = 0) {
  auto s = std::make_unique<OwnedSample>();
  const int length = static_cast<int>(values.size());
  s->data = std::make_unique<int16_t[]>(length + 3);
  for (int i = 0; i < length + 3; ++i) s->data[i] = i < length ? values[i] : 0;
  s->sample.length = length;
  s->sample.loop_type = static_cast<uint8_t>(loop_type);
  if (loop_type == 0) {
    s->sample.loop_start = 0;
    s->sample.loop_length = length;
  } else {
    s->sample.loop_start = loop_start;
    s->sample.loop_length = loop_length;
    const int end = loop_start + loop_length;
    s->data[end] = loop_type == 1 ? values[loop_start] : values[end - 1];
  }
  s->sample.data = s->data.get();
  return s;
}

std::vector<int16_t> Ramp(int length, int scale) {
  std::vector<int16_t> v(length);
  for (int i = 0; i < length; ++i) v[i] = static_cast<int16_t>(i * scale);
  return v;
}

// A voice just triggered on `sample` at `step` samples per frame (whole
// plus 2^-32 parts), ramping toward the given targets.
Voice Triggered(OwnedSample& s, uint32_t step_integer, uint32_t step_fraction, int left,
                int right) {
  Voice v{};
  v.sample = &s.sample;
  v.step_integer = step_integer;
  v.step_fraction = step_fraction;
  v.left_target = left;
  v.right_target = right;
  return v;
}

// A voice already at its volumes (no ramp pending).
Voice Steady(OwnedSample& s, uint32_t step_integer, uint32_t step_fraction, int left, int right) {
  Voice v = Triggered(s, step_integer, step_fraction, left, right);
  v.left_current = left;
  v.right_current = right;
  return v;
}

std::vector<float> Mix(Voice& v, int frames) {
  std::vector<float> out(2 * frames, 0.0f);
  int done = 0;
  while (done < frames) {
    const int n = std::min(kBlockFrames, frames - done);
    MixVoices(&v, 1, out.data() + 2 * done, n);
    done += n;
  }
  return out;
}

int64_t PositionOfVoice(const Voice& v) {
  return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(v.position)) << 32 |
                              v.position_fraction);
}

float Scaled(float y, int volume) { return y * (static_cast<float>(volume) / 255.0f); }

TEST(MixerRamp, TriggerFromSilenceRampsOver139FramesStartingAtZero) {
  auto s = MakeSample(std::vector<int16_t>(1000, 1000));
  Voice v = Triggered(*s, 1, 0, 100, 200);
  const std::vector<float> out = Mix(v, 300);
  EXPECT_EQ(out[0], 0.0f);  // the first frame is mixed at volume 0
  EXPECT_EQ(out[1], 0.0f);
  for (int k = 1; k < kRampFrames; ++k) {
    EXPECT_GT(out[2 * k], out[2 * k - 2]) << "frame " << k;
    EXPECT_LT(out[2 * k], Scaled(1000, 100)) << "frame " << k;
  }
  for (int k = kRampFrames; k < 300; ++k) {
    ASSERT_EQ(out[2 * k], Scaled(1000, 100)) << "frame " << k;
    ASSERT_EQ(out[2 * k + 1], Scaled(1000, 200)) << "frame " << k;
  }
  EXPECT_EQ(v.ramp_frames_left, 0);
  EXPECT_EQ(v.left_current, 100);
  EXPECT_EQ(v.right_current, 200);
  EXPECT_EQ(v.left_ramp_step, 0.0f);
}

TEST(MixerRamp, RampUsesTheSinglePrecisionStepPerFrame) {
  auto s = MakeSample(std::vector<int16_t>(1000, 255));
  Voice v = Triggered(*s, 1, 0, 255, 0);
  const std::vector<float> out = Mix(v, 10);
  float volume = 0.0f;
  const float step = 255.0f * kRampScale;
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(out[2 * k], 255.0f * volume) << "frame " << k;
    volume += step;
  }
  EXPECT_EQ(v.ramp_frames_left, kRampFrames - 10);
  EXPECT_EQ(v.left_current, static_cast<int32_t>(std::lrint(volume * 255.0f)));
}

TEST(MixerRamp, TargetChangeMidRampRestartsFromTheVolumeReached) {
  auto s = MakeSample(std::vector<int16_t>(2000, 1000));
  Voice v = Triggered(*s, 1, 0, 200, 200);
  Mix(v, 70);
  const int reached = v.left_current;
  EXPECT_GT(reached, 90);
  EXPECT_LT(reached, 110);
  EXPECT_EQ(v.ramp_frames_left, kRampFrames - 70);

  v.left_target = 0;  // the note is cut while it still fades in
  v.right_target = 0;
  std::vector<float> out = Mix(v, 1);
  EXPECT_EQ(v.ramp_frames_left, kRampFrames - 1);
  EXPECT_EQ(v.left_ramp_step, static_cast<float>(0 - reached) * kRampScale);
  EXPECT_EQ(out[0], Scaled(1000, reached));

  out = Mix(v, kRampFrames);
  EXPECT_GT(out[0], 0.0f);
  EXPECT_EQ(out[2 * (kRampFrames - 1)], 0.0f);  // silent once the new ramp has run
  EXPECT_EQ(v.left_current, 0);
  EXPECT_EQ(v.ramp_frames_left, 0);
}

TEST(MixerRamp, UnchangedTargetsLetARunningRampContinue) {
  auto s = MakeSample(std::vector<int16_t>(2000, 1000));
  Voice a = Triggered(*s, 1, 0, 200, 50);
  Voice b = a;
  const std::vector<float> whole = Mix(a, 200);
  std::vector<float> parts = Mix(b, 50);
  const std::vector<float> rest = Mix(b, 150);
  parts.insert(parts.end(), rest.begin(), rest.end());
  // Split calls store the volumes rounded between calls; the ramp still
  // ends on the same frame at the same targets.
  EXPECT_EQ(b.ramp_frames_left, 0);
  EXPECT_EQ(parts[2 * kRampFrames], whole[2 * kRampFrames]);
  for (int k = 0; k < 200; ++k) EXPECT_NEAR(parts[2 * k], whole[2 * k], 0.5f) << k;
}

TEST(MixerPanning, OneSidedVoiceKeepsTheSilentSideAtExactlyZero) {
  auto s = MakeSample(Ramp(1000, 30));
  Voice v = Triggered(*s, 1, 0x40000000, 0, 128);
  const std::vector<float> out = Mix(v, 600);
  bool right_sounds = false;
  for (int k = 0; k < 600; ++k) {
    ASSERT_EQ(out[2 * k], 0.0f) << "frame " << k;
    right_sounds = right_sounds || out[2 * k + 1] != 0.0f;
  }
  EXPECT_TRUE(right_sounds);
  EXPECT_EQ(v.left_current, 0);
}

TEST(MixerInterpolation, ValuesBetweenSamplesAreLinear) {
  auto s = MakeSample({0, 1000, -1000, 500});
  Voice v = Steady(*s, 0, 0x40000000, 255, 255);  // a quarter sample per frame
  const std::vector<float> out = Mix(v, 8);
  const float expected[8] = {0, 250, 500, 750, 1000, 500, 0, -500};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(out[2 * k], expected[k]) << "frame " << k;
}

// Long steady runs in both directions give, frame for frame, the value of
// the interpolation formula at the position reached by adding the step.
TEST(MixerInterpolation, LongRunsMatchTheFormulaFrameByFrame) {
  std::vector<int16_t> values(5000);
  for (size_t i = 0; i < values.size(); ++i) {
    values[i] = static_cast<int16_t>((i * 7919 + i * i * 31) % 65536 - 32768);
  }
  auto s = MakeSample(values);
  for (const bool backward : {false, true}) {
    Voice v = Steady(*s, 1, 0x9E3779B9, 77, 201);
    v.position = backward ? 4900 : 10;
    v.position_fraction = 0x12345678;
    v.backward = backward;
    s->sample.loop_type = backward ? 2 : 0;  // backward only happens in ping-pong loops
    const std::vector<float> out = Mix(v, 1000);
    int64_t p = int64_t{backward ? 4900 : 10} << 32 | 0x12345678;
    const int64_t step = (int64_t{1} << 32) + 0x9E3779B9;
    for (int k = 0; k < 1000; ++k) {
      const int64_t i = p >> 32;
      const float t = static_cast<float>(static_cast<uint32_t>(p) >> 1) * 0x1p-31f;
      const float s0 = values[i];
      const float s1 = values[i + 1];
      const float y = s0 + t * (s1 - s0);
      ASSERT_EQ(out[2 * k], y * (77 / 255.0f)) << "frame " << k << " backward " << backward;
      ASSERT_EQ(out[2 * k + 1], y * (201 / 255.0f)) << "frame " << k;
      p = backward ? p - step : p + step;
    }
    EXPECT_EQ(PositionOfVoice(v), p);
  }
}

// A ramp in either direction gives, frame for frame, the interpolated value
// times volumes that grow by the single-precision step after every frame,
// then the targets once its 139 frames have run.
TEST(MixerRamp, RampRunsMatchTheFormulaFrameByFrame) {
  std::vector<int16_t> values(5000);
  for (size_t i = 0; i < values.size(); ++i) {
    values[i] = static_cast<int16_t>((i * 4099 + i * i * 17) % 65536 - 32768);
  }
  auto s = MakeSample(values, 2, 0, 4999);  // backward only happens in ping-pong loops
  struct Case {
    bool backward;
    int left_from, left_to, right_from, right_to;
  };
  const Case cases[] = {{false, 0, 93, 0, 177}, {true, 0, 93, 0, 177},
                        {false, 120, 7, 30, 255}, {true, 200, -31, 64, 64}};
  for (const Case& c : cases) {
    Voice v = Triggered(*s, 0, 0xC0FFEE00, c.left_to, c.right_to);  // about 0.75 per frame
    v.left_current = c.left_from;
    v.right_current = c.right_from;
    v.position = c.backward ? 4000 : 10;
    v.position_fraction = 0x0BADF00D;
    v.backward = c.backward;
    const int frames = 600;
    const std::vector<float> out = Mix(v, frames);
    const uint64_t step = 0xC0FFEE00;
    uint64_t p = (uint64_t{c.backward ? 4000u : 10u} << 32) | 0x0BADF00D;
    float left = static_cast<float>(c.left_from) / 255.0f;
    float right = static_cast<float>(c.right_from) / 255.0f;
    const float left_step = static_cast<float>(c.left_to - c.left_from) * kRampScale;
    const float right_step = static_cast<float>(c.right_to - c.right_from) * kRampScale;
    for (int k = 0; k < frames; ++k) {
      if (k == kRampFrames) {
        left = static_cast<float>(c.left_to) / 255.0f;
        right = static_cast<float>(c.right_to) / 255.0f;
      }
      const int64_t i = static_cast<int64_t>(p >> 32);
      const float t = static_cast<float>(static_cast<uint32_t>(p) >> 1) * 0x1p-31f;
      const float s0 = values[i];
      const float s1 = values[i + 1];
      const float y = s0 + t * (s1 - s0);
      ASSERT_EQ(out[2 * k], y * left) << "frame " << k << " backward " << c.backward;
      ASSERT_EQ(out[2 * k + 1], y * right) << "frame " << k << " backward " << c.backward;
      if (k < kRampFrames) {
        left += left_step;
        right += right_step;
      }
      p = c.backward ? p - step : p + step;
    }
    EXPECT_EQ(v.ramp_frames_left, 0);
    EXPECT_EQ(v.left_current, c.left_to);
    EXPECT_EQ(v.right_current, c.right_to);
    EXPECT_EQ(static_cast<uint64_t>(PositionOfVoice(v)), p);
  }
}

TEST(MixerLoops, UnloopedSampleStopsExactlyAtItsEnd) {
  auto s = MakeSample(std::vector<int16_t>(100, 1000));
  Voice v = Steady(*s, 1, 0, 255, 255);
  const std::vector<float> out = Mix(v, 200);
  EXPECT_EQ(out[2 * 99], 1000.0f);
  for (int k = 100; k < 200; ++k) ASSERT_EQ(out[2 * k], 0.0f) << "frame " << k;
  EXPECT_EQ(v.sample, nullptr);
  EXPECT_EQ(v.position, 0);
  EXPECT_EQ(v.position_fraction, 0u);
}

TEST(MixerLoops, LoopTypeThreeStopsAtItsLoopEnd) {
  auto s = MakeSample(std::vector<int16_t>(100, 1000));
  s->sample.loop_type = 3;
  s->sample.loop_start = 10;
  s->sample.loop_length = 30;
  Voice v = Steady(*s, 1, 0, 255, 255);
  const std::vector<float> out = Mix(v, 100);
  EXPECT_EQ(out[2 * 39], 1000.0f);
  EXPECT_EQ(out[2 * 40], 0.0f);
  EXPECT_EQ(v.sample, nullptr);
}

TEST(MixerLoops, EmptySampleStopsAtOnceWithoutSound) {
  Voice v{};
  v.sample = &EmptySample;
  v.step_integer = 1;
  v.left_target = v.right_target = 255;
  std::vector<float> out(2 * 64, 0.0f);
  MixVoices(&v, 1, out.data(), 64);
  for (float x : out) ASSERT_EQ(x, 0.0f);
  EXPECT_EQ(v.sample, nullptr);
}

TEST(MixerLoops, ForwardLoopWrapsToLoopStart) {
  auto s = MakeSample(Ramp(20, 100), 1, 10, 10);
  Voice v = Steady(*s, 1, 0, 255, 255);
  const std::vector<float> out = Mix(v, 45);
  // 0..19, then 10..19 again and again.
  for (int k = 0; k < 45; ++k) {
    const int index = k < 20 ? k : 10 + (k - 20) % 10;
    ASSERT_EQ(out[2 * k], index * 100.0f) << "frame " << k;
  }
}

TEST(MixerLoops, ForwardLoopWithAStepBeyondTheLoopLengthWrapsByModulo) {
  auto s = MakeSample(Ramp(40, 10), 1, 30, 3);
  Voice v = Steady(*s, 7, 0x80000000, 255, 255);  // 7.5 samples per frame
  for (int block = 0; block < 50; ++block) {
    Mix(v, 13);
    ASSERT_GE(v.position, 30);
    ASSERT_LT(v.position, 33);
  }
  ASSERT_NE(v.sample, nullptr);
  // From 33.5 after a boundary: 30 + (33 - 33) mod 3 keeps the fraction.
  Voice w = Steady(*s, 7, 0x80000000, 255, 255);
  w.position = 32;
  w.position_fraction = 0;
  Mix(w, 1);  // 32 -> 39.5: past the loop end by 6.5
  EXPECT_EQ(w.position, 30 + (39 - 33) % 3);
  EXPECT_EQ(w.position_fraction, 0x80000000u);
}

// Positions of a ping-pong voice frame by frame: the turn mirrors the
// position at the loop's edge, and a voice that reaches an edge exactly
// (fraction 0) turns on that very sample.
TEST(MixerLoops, PingPongTurnsAtBothEndsOnTheMirroredPosition) {
  auto s = MakeSample(Ramp(12, 100), 2, 4, 4);  // loop 4..8
  Voice v = Steady(*s, 1, 0, 255, 255);
  struct Expect {
    int frames;          // mixed so far
    int32_t position;
    uint32_t fraction;
    uint8_t backward;
  };
  const Expect table[] = {
      {8, 8, 0x00000000u, 1},   // reached 8.0 exactly: 2E - p, the edge itself
      {12, 4, 0x00000000u, 0},  // 8, 7, 6, 5 down to 4.0: 2L - p, the edge itself
      {13, 5, 0x00000000u, 0},  // forward again
      {16, 8, 0x00000000u, 1},  // 5, 6, 7 then the end turn again
  };
  int done = 0;
  for (const Expect& e : table) {
    Mix(v, e.frames - done);
    done = e.frames;
    EXPECT_EQ(v.position, e.position) << "after " << e.frames;
    EXPECT_EQ(v.position_fraction, e.fraction) << "after " << e.frames;
    EXPECT_EQ(v.backward, e.backward) << "after " << e.frames;
  }
}

TEST(MixerLoops, PingPongOutputFollowsTheTurns) {
  auto s = MakeSample(Ramp(12, 100), 2, 4, 4);
  Voice v = Steady(*s, 1, 0, 255, 255);
  const std::vector<float> out = Mix(v, 18);
  // Frames 0..7 read 0..7; the turn at 8.0 reads the continuation value 7
  // at index 8, then 7, 6, 5; the turn at 4.0 reads 4, then 5, 6, 7 forward.
  const int expected[18] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 7, 6, 5, 4, 5, 6, 7, 7, 7};
  for (int k = 0; k < 18; ++k) EXPECT_EQ(out[2 * k], expected[k] * 100.0f) << "frame " << k;
}

// The value at a position of 32.32 that a forward voice started at 0 would
// have reached without the loop: folded back and forth between the loop's
// edges (each turn an exact mirror), then interpolated as the mixer does.
float FoldedValue(const OwnedSample& s, int64_t unfolded) {
  const int64_t start = int64_t{s.sample.loop_start} << 32;
  const int64_t length = int64_t{s.sample.loop_length} << 32;
  const int64_t end = start + length;
  int64_t x = unfolded;
  if (x >= end) {
    const int64_t r = (x - end) % (2 * length);
    x = r <= length ? end - r : start + (r - length);
  }
  const int64_t i = x >> 32;
  const float t = static_cast<float>(static_cast<uint32_t>(x) >> 1) * 0x1p-31f;
  const float s0 = s.data[i];
  const float s1 = s.data[i + 1];
  return s0 + t * (s1 - s0);
}

// Steps that meet the loop's edges on whole samples (1/16 and 1.0) turn
// exactly there: frame for frame the output is the loop's data read back and
// forth, never the padding past a loop that ends at the sample's end (which
// used to pull it toward 0 at every end turn) nor the data past one that ends
// earlier, and never anything before a loop that starts at sample 0.
TEST(MixerLoops, PingPongTurnsOnWholeSamplesReadOnlyTheLoop) {
  struct Case {
    uint32_t step_integer, step_fraction;
    int length, loop_start, loop_length;
  };
  const Case cases[] = {
      {0, 0x10000000, 24, 8, 16},  // 1/16, loop to the sample's end
      {1, 0, 24, 8, 16},           // 1.0, loop to the sample's end
      {0, 0x10000000, 20, 0, 12},  // 1/16, loop from sample 0 to inside the sample
      {1, 0, 20, 0, 12},           // 1.0, the same
  };
  for (const Case& c : cases) {
    std::vector<int16_t> values(c.length);
    for (int i = 0; i < c.length; ++i) values[i] = static_cast<int16_t>(6000 + 250 * (i % 7));
    auto s = MakeSample(values, 2, c.loop_start, c.loop_length);
    Voice v = Steady(*s, c.step_integer, c.step_fraction, 255, 255);
    const int frames = 1500;  // several turns at both edges
    const std::vector<float> out = Mix(v, frames);
    const int64_t step = int64_t{c.step_integer} << 32 | c.step_fraction;
    for (int k = 0; k < frames; ++k) {
      ASSERT_EQ(out[2 * k], FoldedValue(*s, k * step))
          << "frame " << k << ", step " << c.step_integer << "+" << c.step_fraction
          << ", loop " << c.loop_start << ".." << c.loop_start + c.loop_length;
    }
  }
}

// A step longer than the loop overshoots one end so far that the turn
// lands beyond the other end, which turns it once more.
TEST(MixerLoops, PingPongStepBeyondTheLoopTurnsTwice) {
  auto s = MakeSample(Ramp(20, 100), 2, 4, 4);  // loop 4..8
  Voice v = Steady(*s, 7, 0x80000000, 255, 255);  // 7.5 samples per frame
  Mix(v, 2);  // 0 -> 15.0: turned to 16 - 15 = 1.0, below 4: turned again to 8 - 1 = 7.0
  EXPECT_EQ(v.position, 7);
  EXPECT_EQ(v.position_fraction, 0u);
  EXPECT_EQ(v.backward, 0);
  Mix(v, 1);  // 14.5: turned to 16 - 14.5 = 1.5, below 4: turned again to 8 - 1.5 = 6.5
  EXPECT_EQ(v.position, 6);
  EXPECT_EQ(v.position_fraction, 0x80000000u);
  EXPECT_EQ(v.backward, 0);
}

// A ping-pong loop from sample 0 that turns at exactly 0.0 stays on 0.0. A
// voice a hair below sample 0 (where a segment's rounded frame count can
// leave one) reads sample 0 for every index below 0 and stays inside the data.
TEST(MixerLoops, LoopFromSampleZeroNeverReadsBeforeTheData) {
  auto s = MakeSample({1000, 2000, 3000, 4000, 5000}, 2, 0, 4);
  Voice v = Steady(*s, 1, 0, 255, 255);
  v.position = 3;
  v.backward = 1;
  const std::vector<float> out = Mix(v, 3);
  EXPECT_EQ(out[0], 4000.0f);
  EXPECT_EQ(out[4], 2000.0f);
  EXPECT_EQ(v.position, 0);
  EXPECT_EQ(v.position_fraction, 0u);
  EXPECT_EQ(v.backward, 0);
  const std::vector<float> next = Mix(v, 4);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(next[2 * k], 1000.0f * (k + 1)) << "frame " << k;

  Voice w = Steady(*s, 0, 0x40000000, 255, 255);  // a quarter sample per frame
  w.position = -1;
  w.position_fraction = 0xC0000000;  // -0.25
  const std::vector<float> hair = Mix(w, 3);
  EXPECT_EQ(hair[0], 1000.0f);  // at -0.25: indices -1 and 0 read sample 0
  EXPECT_EQ(hair[2], 1000.0f);  // at 0.0
  EXPECT_EQ(hair[4], 1250.0f);  // at 0.25
  // It keeps playing inside the loop afterwards.
  Mix(w, 100);
  EXPECT_NE(w.sample, nullptr);
  EXPECT_GE(w.position, 0);
  EXPECT_LE(w.position, 4);
}

TEST(MixerLoops, ForwardLoopFromSampleZeroReadsNoIndexBelowIt) {
  auto s = MakeSample({100, 200, 300, 400}, 1, 0, 4);
  Voice v = Steady(*s, 1, 0x5555, 255, 255);  // 1 + a hair: lands just short of 4.0 at times
  for (int i = 0; i < 200; ++i) {
    Mix(v, 37);
    ASSERT_GE(v.position, -1);
    ASSERT_LE(v.position, 4);
  }
}

TEST(MixerLoops, VoiceOutsideItsDirectionIsLeftUntouchedAndSilent) {
  auto s = MakeSample(std::vector<int16_t>(100, 1000));
  Voice v = Steady(*s, 1, 0, 255, 255);
  v.position = 150;  // past the end, moving forward
  const std::vector<float> out = Mix(v, 64);
  for (float x : out) ASSERT_EQ(x, 0.0f);
  EXPECT_EQ(v.sample, &s->sample);
  EXPECT_EQ(v.position, 150);
}

TEST(MixerLoops, TinyStepUsesTheFixedDivisorAndStillAdvances) {
  auto s = MakeSample(std::vector<int16_t>(100, 1000));
  Voice v = Steady(*s, 0, 200, 255, 255);
  Mix(v, 1000);
  EXPECT_EQ(v.position, 0);
  EXPECT_EQ(v.position_fraction, 200000u);
}

// A silent, steady voice is only advanced, but along exactly the same path
// as a voice that is mixed.
TEST(MixerSilentVoice, AdvancesExactlyLikeAMixedVoice) {
  auto s = MakeSample(Ramp(300, 50), 2, 37, 211);
  Voice loud = Steady(*s, 2, 0x9E3779B9, 100, 100);
  Voice silent = Steady(*s, 2, 0x9E3779B9, 0, 0);
  std::vector<float> out(2 * kBlockFrames, 0.0f);
  for (int block = 0; block < 40; ++block) {
    const int n = 1 + (block * 97) % kBlockFrames;
    MixVoices(&loud, 1, out.data(), n);
    std::vector<float> quiet(2 * kBlockFrames, 0.0f);
    MixVoices(&silent, 1, quiet.data(), n);
    for (float x : quiet) ASSERT_EQ(x, 0.0f);
    ASSERT_EQ(silent.position, loud.position) << "block " << block;
    ASSERT_EQ(silent.position_fraction, loud.position_fraction);
    ASSERT_EQ(silent.backward, loud.backward);
  }
}

// A voice whose channel moved on (released) plays its fade-out to the end,
// frame for frame as before, and only then goes idle; a silent voice that
// still belongs to its channel keeps moving through its loop, since a
// volume command may make it heard again at its place.
TEST(MixerSilentVoice, AReleasedVoiceGoesIdleOnlyOnceItsFadeIsDone) {
  auto s = MakeSample(Ramp(64, 300), 1, 16, 48);
  Voice fading = Steady(*s, 1, 0x40000000, 200, 120);
  fading.left_target = 0;
  fading.right_target = 0;
  Voice released = fading;
  released.released = 1;
  // The fade (139 frames) ends in the middle of the first call.
  const std::vector<float> kept = Mix(fading, 100);
  const std::vector<float> let_go = Mix(released, 100);
  EXPECT_EQ(let_go, kept);
  EXPECT_NE(let_go[2 * 99], 0.0f) << "the fade still sounds";
  ASSERT_EQ(released.sample, &s->sample);
  EXPECT_EQ(Mix(released, 100), Mix(fading, 100)) << "the fade's last frames, then silence";
  EXPECT_EQ(released.sample, nullptr) << "silent and released: idle";
  ASSERT_EQ(fading.sample, &s->sample) << "silent but its channel's: it plays on";
  const int64_t before = PositionOfVoice(fading);
  Mix(fading, 1000);
  EXPECT_NE(PositionOfVoice(fading), before);
}

TEST(MixVoices, AddsVoicesInOrderAndSkipsIdleOnes) {
  auto s = MakeSample(std::vector<int16_t>(500, 1000));
  Voice voices[3] = {Steady(*s, 1, 0, 255, 0), Voice{}, Steady(*s, 1, 0, 0, 51)};
  std::vector<float> out(2 * 16, 5.0f);
  MixVoices(voices, 3, out.data(), 16);
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(out[2 * k], 5.0f + 1000.0f);
    EXPECT_EQ(out[2 * k + 1], 5.0f + Scaled(1000, 51));
  }
  EXPECT_EQ(voices[1].position, 0);
}

// Through the whole player: note 31 with finetune +32 steps exactly 1/16 of a
// sample per frame, so every turn of a ping-pong loop that ends at the
// sample's end falls on a whole sample. A sample of one value then holds one
// steady level; it used to drop to 0 and back at each end turn (46 times a
// second).
TEST(MixerThroughThePlayer, PingPongLoopAtTheSampleEndHoldsASteadyTone) {
  XmSample sample;
  sample.values.assign(64, 24);  // 6144 in 16 bits
  sample.loop_type = 2;
  sample.loop_start = 32;
  sample.loop_length = 32;
  sample.finetune = 32;
  XmModule m = OneSampleModule(sample);
  m.patterns[0].grid = {{XmCell{31, 1}}};
  TestPlayer p = PlayBytes(WriteXm(m));
  ASSERT_TRUE(p);
  const std::vector<int16_t> pcm = RenderFrames(*p, 24000);  // half a second
  ASSERT_EQ(pcm.size(), 2u * 24000);
  const Voice* voice = nullptr;
  for (int i = 0; i < 2 * p->song.channel_count; ++i) {
    if (p->song.voices[i].sample != nullptr) voice = &p->song.voices[i];
  }
  ASSERT_NE(voice, nullptr);
  ASSERT_EQ(voice->step_integer, 0u);
  ASSERT_EQ(voice->step_fraction, 0x10000000u);  // the premise: exactly 1/16
  const int16_t left = pcm[2 * 200];
  const int16_t right = pcm[2 * 200 + 1];
  EXPECT_GT(left, 1000);
  for (int k = 200; k < 24000; ++k) {  // past the fade-in
    ASSERT_EQ(pcm[2 * k], left) << "frame " << k;
    ASSERT_EQ(pcm[2 * k + 1], right) << "frame " << k;
  }
}

}  // namespace
