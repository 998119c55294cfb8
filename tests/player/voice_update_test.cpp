// Periods become frequencies and steps as the frequency tables say, envelopes
// hold, loop and finish at their points, and UpdateVoice writes volume,
// panning and pitch into the channel's voice pair.
#include "player/voice_update.h"

#include <gtest/gtest.h>

#include <vector>

#include "player/playback_rules.h"

namespace {

constexpr uint16_t kLinear = 1;
constexpr uint16_t kAmiga = 0;

struct OneChannel {
  Song song{};
  Voice voices[2]{};
  Channel channel{};
  Instrument instrument{};
  Sample sample{};
  int16_t data[8]{};

  explicit OneChannel(uint16_t flags = kLinear) {
    song.flags = flags;
    song.channel_count = 1;
    song.global_volume = 64;
    AttachPlaybackTables(song, voices, &channel);
    sample.length = 5;
    sample.loop_length = 5;
    sample.data = data;
    channel.volume_envelope.output = 64;
    channel.panning_envelope.output = 32;
    channel.fadeout_volume = 65536;
  }
  void Update(uint8_t flags) {
    channel.flags = flags;
    UpdateVoice(song, channel, sample, instrument);
  }
};

TEST(Periods, LinearAndAmigaValues) {
  Sample s{};
  EXPECT_EQ(LinearPeriod(48, s), 4608);
  EXPECT_EQ(LinearPeriod(60, s), 3840);
  EXPECT_EQ(LinearPeriod(36, s), 5376);
  EXPECT_EQ(LinearPeriod(-1, s), 7744);
  EXPECT_EQ(AmigaPeriod(48, s), 1712);
  EXPECT_EQ(AmigaPeriod(49, s), 1616);
  s.finetune = 64;
  EXPECT_EQ(LinearPeriod(48, s), 4608 - 32);  // half a semitone up
  EXPECT_EQ(AmigaPeriod(48, s), 1712 + 64 * (1616 - 1712) / 128);  // toward the semitone above
  s.finetune = -3;
  EXPECT_EQ(LinearPeriod(48, s), 4608 + 1);  // -3 / 2 truncates toward zero
  s.finetune = -128;
  EXPECT_EQ(AmigaPeriod(48, s), 1712 - 128 * (1712 - 1814) / 128);  // a whole semitone down
}

TEST(Periods, AmigaSemitoneTable) {
  Sample s{};
  // k = 132 - r; P(k) = 13.375 x 2^(k/12) rounded.
  EXPECT_EQ(AmigaPeriod(132 - 24, s), 54);   // 53.5
  EXPECT_EQ(AmigaPeriod(132 - 12, s), 27);   // 26.75
  EXPECT_EQ(AmigaPeriod(132 - 96, s), 3424);
  EXPECT_EQ(AmigaPeriod(132 - 133, s), 29021);  // r = -1, the lowest note
}

struct FrequencyCase {
  uint16_t mode;
  int32_t period;
  int32_t offset;
  int32_t hz;
};

TEST(Periods, FrequenciesAndTheirClamp) {
  const FrequencyCase cases[] = {
      {kLinear, 4608, 0, 8363},
      {kLinear, 3840, 0, 16726},
      {kLinear, 5376, 0, 4182},
      {kLinear, 4608, 64, 8860},    // a positive offset raises the pitch in linear mode
      {kLinear, 4608 - 768 * 7, 0, 100},  // 1070464 Hz is too high: 100, not 768000
      {kLinear, 4608 + 768 * 7, 0, 100},  // 65 Hz is too low
      {kLinear, -2000000000, 0, 100},
      {kLinear, 2000000000, 0, 100},
      {kLinear, -2000000000, -2000000000, 535232},  // only period - offset counts: 4608
      {kAmiga, 1712, 0, 8362},
      {kAmiga, 1712, 100, 7901},    // a positive offset lowers the pitch in Amiga mode
      {kAmiga, 18, 0, 100},         // 795392 Hz
      {kAmiga, 19, 0, 753529},
      {kAmiga, -5, 0, 100},
      {kLinear, 100, -100, 0},      // period + offset 0: the voice keeps its step
      {kAmiga, 0, 0, 0},
  };
  for (const FrequencyCase& c : cases) {
    Song song{};
    song.flags = c.mode;
    EXPECT_EQ(PeriodFrequency(song, c.period, c.offset), c.hz)
        << "mode " << c.mode << " period " << c.period << " offset " << c.offset;
  }
}

TEST(Periods, StepIsTheFrequencyOver48000In32Point32) {
  OneChannel t;
  t.channel.period = 4608;  // 8363 Hz
  t.Update(UPDATE_PITCH);
  EXPECT_EQ(t.voices[0].step_integer, 0u);
  EXPECT_EQ(t.voices[0].step_fraction, static_cast<uint32_t>((uint64_t{8363} << 32) / 48000));
  t.channel.period = 4608 - 768 * 3;  // 66904 Hz
  t.Update(UPDATE_PITCH);
  EXPECT_EQ(t.voices[0].step_integer, 1u);
  EXPECT_EQ(t.voices[0].step_fraction,
            static_cast<uint32_t>(((uint64_t{66904 - 48000} << 32) + 1) / 48000));
  t.channel.period = 0;  // no pitch: the step stays
  t.Update(UPDATE_PITCH);
  EXPECT_EQ(t.voices[0].step_integer, 1u);
}

// The frequency kept from the tick before is used only while neither the
// period nor its offset has changed.
TEST(Periods, StepFollowsEveryChangeOfPeriodOrOffset) {
  OneChannel t;
  struct Tick {
    int32_t period;
    int32_t offset;
    int32_t hz;
  };
  const Tick ticks[] = {
      {4608, 0, 8363}, {4608, 0, 8363},  // the same again
      {4608, 768, 16726},                // the offset raises it an octave
      {4608, 0, 8363},
      {3840, 0, 16726},
      {3840, -768, 8363},
      {0, 0, 8363},  // no pitch: the step stays
      {4608, 0, 8363},
  };
  for (const Tick& k : ticks) {
    t.channel.period = k.period;
    t.channel.period_offset = k.offset;
    t.Update(UPDATE_PITCH);
    const uint64_t hz = static_cast<uint64_t>(k.hz);  // below 48000: no whole part
    EXPECT_EQ(t.voices[0].step_fraction, static_cast<uint32_t>((hz << 32) / 48000))
        << "period " << k.period << " offset " << k.offset;
  }
}

// Envelope y values along the ticks, from a restart.
std::vector<int> Outputs(Channel& ch, const Instrument& ins, int ticks, int release_at = -1) {
  std::vector<int> out;
  for (int t = 0; t < ticks; ++t) {
    if (t == release_at) ch.released = 1;
    StepEnvelope(ch, ins, VOLUME_ENVELOPE);
    out.push_back(ch.volume_envelope.output);
  }
  return out;
}

Instrument WithEnvelope(std::vector<EnvelopePoint> points, uint8_t type, uint8_t sustain = 0,
                        uint8_t loop_start = 0, uint8_t loop_end = 0) {
  Instrument ins{};
  Envelope& e = ins.volume_envelope;
  for (size_t i = 0; i < points.size(); ++i) e.points[i] = points[i];
  e.count = static_cast<uint8_t>(points.size());
  e.type = type;
  e.sustain = sustain;
  e.loop_start = loop_start;
  e.loop_end = loop_end;
  return ins;
}

TEST(Envelopes, SlopesBetweenPointsAndFinishesAtTheLast) {
  const Instrument ins = WithEnvelope({{0, 64}, {4, 32}, {6, 0}}, ENVELOPE_ON);
  Channel ch{};
  EXPECT_EQ(Outputs(ch, ins, 9), (std::vector<int>{64, 56, 48, 40, 32, 16, 0, 0, 0}));
  EXPECT_TRUE(ch.volume_envelope.finished);
  EXPECT_EQ(ch.flags & UPDATE_VOLUME, UPDATE_VOLUME);
}

TEST(Envelopes, SustainHoldsUntilTheKeyOff) {
  const Instrument ins =
      WithEnvelope({{0, 0}, {2, 64}, {4, 0}}, ENVELOPE_ON | ENVELOPE_SUSTAIN, 1);
  Channel ch{};
  // Held at 64 from tick 2; the key-off on tick 6 moves it on that tick.
  EXPECT_EQ(Outputs(ch, ins, 9, 6), (std::vector<int>{0, 32, 64, 64, 64, 64, 64, 32, 0}));
}

TEST(Envelopes, LoopJumpsBackWhenItsEndIsReached) {
  const Instrument ins =
      WithEnvelope({{0, 0}, {2, 40}, {4, 20}}, ENVELOPE_ON | ENVELOPE_LOOP, 0, 1, 2);
  Channel ch{};
  EXPECT_EQ(Outputs(ch, ins, 10), (std::vector<int>{0, 20, 40, 30, 40, 30, 40, 30, 40, 30}));
  EXPECT_FALSE(ch.volume_envelope.finished);
}

TEST(Envelopes, LoopOnOnePointDoesNotHold) {
  const Instrument ins =
      WithEnvelope({{0, 0}, {2, 40}, {4, 20}}, ENVELOPE_ON | ENVELOPE_LOOP, 0, 1, 1);
  Channel ch{};
  EXPECT_EQ(Outputs(ch, ins, 6), (std::vector<int>{0, 20, 40, 30, 20, 20}));
  EXPECT_TRUE(ch.volume_envelope.finished);
}

TEST(Envelopes, SustainAfterALoopJumpHolds) {
  const Instrument ins = WithEnvelope({{0, 0}, {2, 40}, {4, 20}, {8, 60}},
                                      ENVELOPE_ON | ENVELOPE_LOOP | ENVELOPE_SUSTAIN, 1, 1, 2);
  Channel ch{};
  EXPECT_EQ(Outputs(ch, ins, 6), (std::vector<int>{0, 20, 40, 40, 40, 40}));
}

TEST(Envelopes, PointCountAboveTwelveStaysInsideThePoints) {
  Instrument ins = WithEnvelope({{0, 10}, {1, 20}}, ENVELOPE_ON | ENVELOPE_LOOP, 0, 200, 1);
  ins.volume_envelope.count = 255;
  ins.volume_envelope.sustain = 250;
  Channel ch{};
  const std::vector<int> out = Outputs(ch, ins, 30);
  EXPECT_EQ(out[0], 10);
  EXPECT_EQ(out[1], 20);
}

// Found by the fuzzer: y above 32767 overflowed y x 65536. The 16.16 value
// now wraps in 32 bits, as a register would, and the voice volume stays
// defined.
TEST(Envelopes, PointValuesBeyond16BitsWrapInsteadOfOverflowing) {
  const Instrument ins = WithEnvelope({{0, 65535}, {4, 0}}, ENVELOPE_ON);
  Channel ch{};
  const std::vector<int> out = Outputs(ch, ins, 2);
  EXPECT_EQ(out[0], -1);  // 0xFFFF0000 >> 16
  EXPECT_EQ(ch.volume_envelope.slope, -1073725440);  // -65535 x 65536 / 4
  OneChannel t;
  t.channel.volume = 64;
  t.channel.volume_envelope.output = 65535;
  t.Update(UPDATE_VOLUME);
  EXPECT_EQ(t.voices[0].volume, 130558);  // 64 x 65535 x 65536 x 64 x 255 / 2^35, rounded
}

TEST(VoiceUpdate, VolumeIsClampedAndRoundedHalfToEven) {
  OneChannel t;
  t.channel.panning = 128;
  t.channel.volume = 70;
  t.Update(UPDATE_VOLUME | UPDATE_PANNING);
  EXPECT_EQ(t.channel.volume, 64);
  EXPECT_EQ(t.voices[0].volume, 128);  // 127.5, ties to even
  t.channel.volume = 64;
  t.channel.volume_offset = 128;       // 382.5 stays 382
  t.Update(UPDATE_VOLUME);
  EXPECT_EQ(t.voices[0].volume, 382);
  t.channel.volume = -3;
  t.channel.volume_offset = 0;
  t.Update(UPDATE_VOLUME);
  EXPECT_EQ(t.channel.volume, 0);
  EXPECT_EQ(t.voices[0].volume, 0);
  // Tremolo below zero: negative targets, inverted output.
  t.channel.volume = 10;
  t.channel.volume_offset = -30;
  t.Update(UPDATE_VOLUME);
  EXPECT_LT(t.voices[0].volume, 0);
  EXPECT_LT(t.voices[0].left_target, 0);
  EXPECT_EQ(t.channel.volume, 10);
}

TEST(VoiceUpdate, VolumeWithoutItsFlagLeavesTheVoiceButClampsTheChannel) {
  OneChannel t;
  t.channel.volume = 99;
  t.Update(0);
  EXPECT_EQ(t.channel.volume, 64);
  EXPECT_EQ(t.voices[0].volume, 0);
}

struct PanCase {
  int32_t panning;
  int32_t envelope;
  int32_t voice_panning;
  int32_t right;
  int32_t left;
};

TEST(VoiceUpdate, PanningLawIsLinearAndTheEnvelopeSwingsNearTheCentre) {
  const PanCase cases[] = {
      {0, 32, 0, 0, 128},
      {255, 32, 255, 128, 0},
      {128, 32, 128, 64, 63},   // 128 x 128 / 255 and 128 x 127 / 255
      {128, 64, 255, 128, 0},   // 128 + 32 x 4 = 256: right only
      {128, 0, 0, 0, 128},      // 128 - 32 x 4 = 0
      {250, 0, 250, 125, 2},    // (128 - 122) >> 5 = 0: no swing at the edge
      {64, 40, 80, 40, 87},     // (128 - 64) >> 5 = 2
  };
  for (const PanCase& c : cases) {
    OneChannel t;
    t.channel.volume = 64;
    t.channel.panning = c.panning;
    t.channel.panning_envelope.output = c.envelope;
    t.Update(UPDATE_VOLUME | UPDATE_PANNING);
    EXPECT_EQ(t.voices[0].panning, c.voice_panning) << c.panning << "/" << c.envelope;
    EXPECT_EQ(t.voices[0].right_target, c.right) << c.panning << "/" << c.envelope;
    EXPECT_EQ(t.voices[0].left_target, c.left) << c.panning << "/" << c.envelope;
  }
}

TEST(VoiceUpdate, TriggerOnASilentVoiceStartsItInPlace) {
  OneChannel t;
  t.voices[0].start_offset = 3;
  t.voices[0].right_current = 50;
  t.Update(UPDATE_TRIGGER);
  EXPECT_EQ(t.channel.voice, &t.voices[0]);
  EXPECT_EQ(t.voices[0].sample, &t.sample);
  EXPECT_EQ(t.voices[0].position, 3);
  EXPECT_EQ(t.voices[0].start_offset, 0);
  EXPECT_EQ(t.voices[0].right_current, 0);
}

TEST(VoiceUpdate, TriggerOnASoundingVoiceHandsOverToTheOtherVoice) {
  OneChannel t;
  Sample old_sample = t.sample;
  Voice& old_voice = t.voices[0];
  old_voice.sample = &old_sample;
  old_voice.volume = 100;
  old_voice.panning = 128;
  old_voice.right_target = old_voice.right_current = 50;
  old_voice.left_target = old_voice.left_current = 49;
  old_voice.position = 4;
  old_voice.position_fraction = 77;
  old_voice.step_integer = 2;
  old_voice.start_offset = 1;
  t.channel.volume = 64;
  t.channel.panning = 128;
  t.channel.period = 4608;
  t.Update(UPDATE_TRIGGER | UPDATE_VOLUME | UPDATE_PITCH);

  EXPECT_EQ(t.channel.voice, &t.voices[1]);
  // The old voice keeps its sample and position and ramps to silence.
  EXPECT_EQ(old_voice.sample, &old_sample);
  EXPECT_EQ(old_voice.position, 4);
  EXPECT_EQ(old_voice.position_fraction, 77u);
  EXPECT_EQ(old_voice.volume, 0);
  EXPECT_EQ(old_voice.right_target, 0);
  EXPECT_EQ(old_voice.left_target, 0);
  EXPECT_EQ(old_voice.right_current, 50);
  // The new voice starts the new note from silence at the start offset.
  const Voice& v = t.voices[1];
  EXPECT_EQ(v.sample, &t.sample);
  EXPECT_EQ(v.position, 1);
  EXPECT_EQ(v.start_offset, 0);
  EXPECT_EQ(v.position_fraction, 0u);
  EXPECT_EQ(v.right_current, 0);
  EXPECT_EQ(v.ramp_frames_left, 0);
  EXPECT_EQ(v.volume, 128);
  EXPECT_EQ(v.panning, 128);
  EXPECT_EQ(v.right_target, 64);

  // The next trigger goes back to the first voice.
  t.Update(UPDATE_TRIGGER);
  EXPECT_EQ(t.channel.voice, &t.voices[0]);
}

// Under the ft2 rules the voice left behind is released (the mixer stops it
// once it has faded out); the native rules keep it running.
TEST(VoiceUpdate, AHandOverReleasesTheOldVoiceWhereTheRulesStopReplacedNotes) {
  for (const PlaybackRules* rules : {&kNativeRules, &kFt2Rules}) {
    OneChannel t;
    t.song.rules = rules;
    t.voices[0].sample = &t.sample;
    t.Update(UPDATE_TRIGGER);
    ASSERT_EQ(t.channel.voice, &t.voices[1]);
    EXPECT_EQ(t.voices[0].released, rules->replaced_notes_stop ? 1 : 0) << rules->name;
    EXPECT_EQ(t.voices[1].released, 0) << rules->name;
    t.Update(UPDATE_TRIGGER);  // back to the first voice: the channel's again
    ASSERT_EQ(t.channel.voice, &t.voices[0]);
    EXPECT_EQ(t.voices[0].released, 0) << rules->name;
    EXPECT_EQ(t.voices[1].released, rules->replaced_notes_stop ? 1 : 0) << rules->name;
  }
  EXPECT_TRUE(kFt2Rules.replaced_notes_stop);
  EXPECT_FALSE(kNativeRules.replaced_notes_stop);
}

TEST(AutoVibrato, WaveformsAtTheirTellingPositions) {
  struct Case {
    uint8_t type;
    uint32_t position;
    int32_t offset;  // depth 64: the waveform value itself
  };
  const Case cases[] = {
      {0, 64, 64},   {0, 192, -64}, {0, 0, 0},    {1, 0, 64},    {1, 128, -64},
      {2, 0, 0},     {2, 1, -1},    {2, 127, -64}, {2, 128, 64}, {2, 255, 0},
      {3, 1, 0},     {3, 2, 1},     {3, 128, 64}, {3, 129, -64}, {3, 255, -1},
      {7, 128, 64},
  };
  for (const Case& c : cases) {
    OneChannel t;
    t.instrument.vibrato_type = c.type;
    t.instrument.vibrato_depth = 64;
    t.channel.auto_vibrato_position = c.position;
    t.Update(0);
    EXPECT_EQ(t.channel.period_offset, c.offset) << int(c.type) << " at " << c.position;
    EXPECT_TRUE(t.channel.flags & UPDATE_PITCH);
  }
}

TEST(AutoVibrato, SweepGrowsTheDepthAndThePositionWraps) {
  OneChannel t;
  t.instrument.vibrato_type = 1;  // square: +64 while below 128
  t.instrument.vibrato_depth = 16;
  t.instrument.vibrato_sweep = 4;
  t.instrument.vibrato_rate = 100;
  std::vector<int> offsets;
  std::vector<uint32_t> positions;
  for (int tick = 0; tick < 6; ++tick) {
    t.channel.period_offset = 0;
    t.Update(0);
    offsets.push_back(t.channel.period_offset);
    positions.push_back(t.channel.auto_vibrato_position);
  }
  // a = 16 x w x sweep counter / 4, then >> 6 (arithmetic).
  EXPECT_EQ(offsets, (std::vector<int>{0, 4, -8, 12, -16, -16}));
  EXPECT_EQ(positions, (std::vector<uint32_t>{100, 200, 44, 144, 244, 88}));
  EXPECT_EQ(t.channel.auto_vibrato_sweep, 4u);
}

}  // namespace
