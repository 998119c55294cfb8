// The tick clock runs rows of `speed` ticks through the order list (restart
// position, play-once end), and each row applies notes, instruments,
// key-offs, envelopes and fadeout to its channels.
#include "player/sequencer.h"

#include <gtest/gtest.h>

#include <vector>

#include "player/mixer.h"
#include "player/voice_update.h"
#include "tests/support/play_module.h"
#include "tests/support/xm_writer.h"

namespace {

// The waveform is a 32-sample ramp from -96 (i = 0) to 90 (i = 31), repeated. Any nonzero
// loop_type loops the whole sample; 0 leaves it unlooped.
XmSample Tone(int length = 2000, int loop_type = 1) {
  XmSample s;
  s.values.resize(length);
  for (int i = 0; i < length; ++i) s.values[i] = static_cast<int16_t>((i % 32) * 6 - 96);
  if (loop_type != 0) {
    s.loop_type = static_cast<uint8_t>(loop_type);
    s.loop_start = 0;
    s.loop_length = static_cast<uint32_t>(length);
  }
  return s;
}

// A module of `orders` order positions over patterns of `rows` empty rows.
XmModule Rows(int orders, int rows, int tempo = 3) {
  XmModule m;
  m.channels = 2;
  m.tempo = static_cast<uint16_t>(tempo);
  m.patterns.assign(1, XmPattern{});
  m.patterns[0].rows = static_cast<uint16_t>(rows);
  m.orders.assign(orders, 0);
  return m;
}

// Cells of channel 0 by row.
XmModule Cells(std::vector<XmCell> rows, XmModule m) {
  // Each row vector holds just channel 0's cell.
  m.patterns[0].grid.clear();
  for (const XmCell& c : rows) m.patterns[0].grid.push_back({c});
  return m;
}

struct Position {
  int order;
  int row;
  int tick;  // the tick counter after the call
};

// Each AdvanceTick plays one tick and leaves the counter on the next one. After tick 2 of a
// speed-3 row, the counter reads 0 and the following call plays the next row. Every tick at the
// default BPM is 960 frames long.
TEST(TickClock, FirstTickPlaysRowZeroOfOrderZeroAndRowsLastSpeedTicks) {
  TestPlayer p = PlayBytes(WriteXm(Rows(2, 2, 3)));
  ASSERT_TRUE(p);
  const Position expected[] = {
      {0, 0, 1}, {0, 0, 2}, {0, 0, 0},  // row 0: ticks 0, 1, 2
      {0, 1, 1}, {0, 1, 2}, {0, 1, 0},  // row 1
      {1, 0, 1}, {1, 0, 2}, {1, 0, 0},  // next order position
  };
  for (const Position& e : expected) {
    AdvanceTick(p->song, false);
    EXPECT_EQ(p->song.order, e.order);
    EXPECT_EQ(p->song.row, e.row);
    EXPECT_EQ(p->song.tick, e.tick);
    EXPECT_EQ(p->song.frames_left, 960);
  }
}

TEST(TickClock, SpeedZeroMakesEveryTickARow) {
  TestPlayer p = PlayBytes(WriteXm(Rows(1, 8, 0)));
  ASSERT_TRUE(p);
  for (int row = 0; row < 8; ++row) {
    // With one order, row 7 is the end of the order list, so it reports the wrap instead of a
    // plain row.
    EXPECT_EQ(AdvanceTick(p->song, false), row < 7 ? TICK_ROW : TICK_ROW_WRAP);
    EXPECT_EQ(p->song.row, row);
    EXPECT_EQ(p->song.tick, 0);
  }
}

// After tick 0 at speed 2, row 0 has one tick left; the delay of 4 adds four more. That makes five
// TICK_LATER events, and only the sixth call plays row 1.
TEST(TickClock, PatternDelayLengthensTheRowAndIsClearedAfterIt) {
  TestPlayer p = PlayBytes(WriteXm(Rows(1, 4, 2)));
  ASSERT_TRUE(p);
  AdvanceTick(p->song, false);  // row 0, tick 0
  p->song.pattern_delay = 4;    // as EE2 at speed 2 sets it
  std::vector<int> events;
  for (int i = 0; i < 6; ++i) events.push_back(AdvanceTick(p->song, false));
  EXPECT_EQ(events, (std::vector<int>{TICK_LATER, TICK_LATER, TICK_LATER, TICK_LATER, TICK_LATER,
                                      TICK_ROW}));
  EXPECT_EQ(p->song.row, 1);
  EXPECT_EQ(p->song.pattern_delay, 0);
}

TEST(TickClock, BpmSetsTheTickLength) {
  // Frames per tick are 120000 / BPM truncated: 120000 / 32 = 3750, and 120000 / 255 = 470.6,
  // which becomes 470. BPM 0 gives the same as BPM 1.
  const int cases[][2] = {{125, 960}, {32, 3750}, {255, 470}, {0, 120000}, {1, 120000}};
  for (const auto& c : cases) {
    Song song{};
    SetBpm(song, c[0]);
    EXPECT_EQ(song.frames_per_tick, c[1]) << "BPM " << c[0];
  }
}

struct EndCase {
  const char* name;
  int restart;
  bool play_once;
  int next_order;  // after the last row; -1: the song ends
};

TEST(TickClock, EndOfTheOrderListRestartsOrEndsTheSong) {
  const EndCase cases[] = {
      {"restart position 1", 1, false, 1},
      {"restart position 0", 0, false, 0},
      {"restart equal to the length", 3, false, 0},
      {"restart beyond the length", 200, false, 0},
      {"play once", 1, true, -1},
  };
  for (const EndCase& c : cases) {
    // Three orders of two rows at speed 1 make every tick a row. Five ticks reach order 2, row 0,
    // and the sixth plays the last row.
    XmModule m = Rows(3, 2, 1);
    m.restart_position = static_cast<uint16_t>(c.restart);
    TestPlayer p = PlayBytes(WriteXm(m));
    ASSERT_TRUE(p);
    for (int tick = 0; tick < 5; ++tick) {
      ASSERT_EQ(AdvanceTick(p->song, c.play_once), TICK_ROW) << c.name;
    }
    const TickEvent last = AdvanceTick(p->song, c.play_once);  // order 2, row 1
    EXPECT_EQ(p->song.order, 2) << c.name;
    EXPECT_EQ(p->song.row, 1) << c.name;
    if (c.next_order < 0) {
      EXPECT_EQ(last, TICK_SONG_END) << c.name;
      continue;
    }
    EXPECT_EQ(last, TICK_ROW_WRAP) << c.name;
    AdvanceTick(p->song, c.play_once);
    EXPECT_EQ(p->song.order, c.next_order) << c.name;
    EXPECT_EQ(p->song.row, 0) << c.name;
  }
}

// A break target past the pattern's 4 rows falls back to row 0, so the row after it is 1.
TEST(TickClock, ARowPastThePatternEndPlaysRowZero) {
  TestPlayer p = PlayBytes(WriteXm(Rows(2, 4, 1)));
  ASSERT_TRUE(p);
  p->song.next_order = 1;
  p->song.next_row = 70;  // as a break to row 70 of a 4-row pattern
  AdvanceTick(p->song, false);
  EXPECT_EQ(p->song.order, 1);
  EXPECT_EQ(p->song.row, 0);
  EXPECT_EQ(p->song.next_row, 1);
}

TEST(Rows, NoteAndInstrumentStartTheSampleAtItsDefaults) {
  XmSample s = Tone();
  s.volume = 40;
  s.panning = 200;
  s.relative_note = 12;
  s.finetune = -16;
  TestPlayer p = PlayBytes(WriteXm(OneSampleModule(s)));
  ASSERT_TRUE(p);
  AdvanceTick(p->song, false);
  const Channel& ch = p->song.channels[0];
  EXPECT_EQ(ch.note, 48);
  EXPECT_EQ(ch.instrument, 0);
  EXPECT_EQ(ch.volume, 40);
  EXPECT_EQ(ch.panning, 200);
  // The note byte is 49 and the relative note is 12, so real_note is 60. The period is 7680 - 64 x
  // 60 = 3840, plus 8 for the finetune, which gives 3848.
  EXPECT_EQ(ch.real_note, 49 + 12 - 1);
  EXPECT_EQ(ch.period, 7680 - 64 * 60 + 8);  // finetune -16 / 2 = -8
  EXPECT_EQ(ch.note_period, ch.period);
  EXPECT_EQ(ch.fadeout_volume, 65536);
  const Voice& v = *ch.voice;
  EXPECT_EQ(&v, &p->song.voices[0]);
  EXPECT_NE(v.sample, nullptr);
  EXPECT_EQ(v.sample->volume, 40);
  EXPECT_EQ(v.volume, 80);  // 40 x 64 x 65536 x 64 x 255 / 2^35 = 79.69
  EXPECT_EQ(v.panning, 200);
  // The targets split volume 80 by panning 200: right is 16000 / 255 = 62, left is 4400 / 255 =
  // 17.
  EXPECT_EQ(v.right_target, 80 * 200 / 255);
  EXPECT_EQ(v.left_target, 80 * 55 / 255);
  EXPECT_EQ(v.step_integer, 0u);  // 16726 Hz minus the finetune: about 0.35 per frame
  EXPECT_GT(v.step_fraction, 0x58000000u);
}

TEST(Rows, ASecondNoteMovesToTheOtherVoiceAndFadesTheFirst) {
  XmModule m = Cells({{49, 1}, {61, 1}}, OneSampleModule(Tone()));
  // At speed 1 each row lasts one 960-frame tick, so the second note starts inside the first
  // block.
  m.tempo = 1;
  TestPlayer p = PlayBytes(WriteXm(m));
  ASSERT_TRUE(p);
  RenderFrames(*p, kBlockFrames);  // row 0 (960 frames), then 64 frames of row 1
  const Channel& ch = p->song.channels[0];
  const Voice& first = p->song.voices[0];
  const Voice& second = p->song.voices[1];
  EXPECT_EQ(ch.voice, &second);
  EXPECT_NE(first.sample, nullptr);  // still sounding, fading out
  EXPECT_EQ(first.right_target, 0);
  EXPECT_EQ(first.left_target, 0);
  EXPECT_GT(first.right_current, 0);
  // Both voices ramp over the same 64 frames: the old voice down to 0, the new one up to its
  // target.
  EXPECT_EQ(first.ramp_frames_left, kRampFrames - 64);
  EXPECT_GT(second.right_current, 0);
  EXPECT_LT(second.right_current, second.right_target);
  EXPECT_EQ(second.ramp_frames_left, kRampFrames - 64);
  RenderFrames(*p, kBlockFrames);
  EXPECT_EQ(first.right_current, 0);
  EXPECT_NE(first.sample, nullptr);  // faded out, still running at volume 0
  EXPECT_EQ(second.right_current, second.right_target);
}

TEST(Rows, TonePortamentoRowKeepsNoteInstrumentAndPeriod) {
  XmModule m = OneSampleModule(Tone());
  XmSample other = Tone();
  other.relative_note = -12;
  m.instruments.push_back(m.instruments[0]);
  m.instruments[1].samples[0] = other;
  m.instruments[0].samples[0].relative_note = 5;
  // Row 1 carries effect 3 with parameter 0x10 and names instrument 2, whose sample has relative
  // note -12. The target instead uses instrument 1's +5.
  m = Cells({{49, 1}, {53, 2, 0, 3, 0x10}}, m);
  m.tempo = 1;
  TestPlayer p = PlayBytes(WriteXm(m));
  ASSERT_TRUE(p);
  AdvanceTick(p->song, false);
  const Channel& ch = p->song.channels[0];
  const int32_t first_period = ch.period;
  AdvanceTick(p->song, false);
  EXPECT_EQ(ch.note, 48);
  EXPECT_EQ(ch.instrument, 0);
  EXPECT_EQ(ch.period, first_period);
  // The target is the new note with the previous sample's relative note.
  EXPECT_EQ(ch.note_period, 7680 - 64 * (53 + 5 - 1));
}

TEST(Rows, InstrumentAloneResetsVolumeWithoutRestartingTheSample) {
  XmSample s = Tone();
  s.volume = 50;
  XmModule m = Cells({{49, 1}, {0, 0, 0x20}, {0, 1}}, OneSampleModule(s));
  m.tempo = 1;
  TestPlayer p = PlayBytes(WriteXm(m));
  ASSERT_TRUE(p);
  // Two ticks play rows 0 and 1; the test then overwrites the channel volume directly.
  PlayTicks(*p, 2);
  Channel& ch = p->song.channels[0];
  ch.volume = 10;  // as a volume command would leave it
  const Voice* voice = ch.voice;
  const int32_t position = voice->position;
  PlayTicks(*p, 1);  // row 2: instrument only
  EXPECT_EQ(ch.volume, 50);
  EXPECT_EQ(ch.voice, voice);
  EXPECT_EQ(voice->ramp_frames_left, 0);  // 10 -> 50 ramped over this tick
  EXPECT_GT(voice->position, position);   // the sample went on, not restarted
}

TEST(Rows, KeyOffWithoutVolumeEnvelopeSilencesAtOnceAndNotesStayReleased) {
  // 97 is a key-off. The note on row 2 carries no instrument number, and row 3 carries instrument
  // 1.
  XmModule m = Cells({{49, 1}, {97}, {49}, {49, 1}}, OneSampleModule(Tone()));
  m.tempo = 1;
  TestPlayer p = PlayBytes(WriteXm(m));
  ASSERT_TRUE(p);
  const Channel& ch = p->song.channels[0];
  AdvanceTick(p->song, false);
  EXPECT_GT(ch.voice->volume, 0);
  AdvanceTick(p->song, false);  // key-off
  EXPECT_TRUE(ch.released);
  EXPECT_EQ(ch.voice->volume, 0);
  AdvanceTick(p->song, false);  // a note without instrument: still released, silent
  EXPECT_TRUE(ch.released);
  EXPECT_EQ(ch.voice->volume, 0);
  AdvanceTick(p->song, false);  // the instrument number clears it
  EXPECT_FALSE(ch.released);
  EXPECT_GT(ch.voice->volume, 0);
}

TEST(Rows, KeyOffWithAnInstrumentNumberResetsThenReleasesOnTheSameTick) {
  XmModule m = Cells({{49, 1}, {97, 1}}, OneSampleModule(Tone()));
  m.tempo = 1;
  // With the volume envelope on and flat at 64, the key-off leaves the envelope output at 64, and
  // fadeout alone lowers the level.
  m.instruments[0].fadeout = 1000;
  m.instruments[0].volume_envelope = {{{0, 64}, {10, 64}}, 0, 0, 0, ENVELOPE_ON};
  TestPlayer p = PlayBytes(WriteXm(m));
  ASSERT_TRUE(p);
  AdvanceTick(p->song, false);
  AdvanceTick(p->song, false);
  const Channel& ch = p->song.channels[0];
  EXPECT_TRUE(ch.released);
  EXPECT_EQ(ch.fadeout_volume, 65536 - 2000);  // fadeout stored doubled, applied on tick 0
  EXPECT_EQ(ch.volume_envelope.output, 64);
}

TEST(Rows, SustainedEnvelopeHoldsUntilKeyOffThenFadesOutEveryTick) {
  XmModule m = Cells({{49, 1}, {}, {97}, {}}, OneSampleModule(Tone()));
  m.tempo = 3;
  m.instruments[0].fadeout = 4000;
  // Sustain is point 1 (x = 2, y = 32). At speed 3, the key-off on row 2 lands on tick 6.
  m.instruments[0].volume_envelope = {{{0, 64}, {2, 32}, {4, 0}}, 1, 0, 0,
                                      ENVELOPE_ON | ENVELOPE_SUSTAIN};
  TestPlayer p = PlayBytes(WriteXm(m));
  ASSERT_TRUE(p);
  const Channel& ch = p->song.channels[0];
  std::vector<int> envelope;
  std::vector<int> fadeout;
  for (int tick = 0; tick < 12; ++tick) {
    AdvanceTick(p->song, false);
    envelope.push_back(ch.volume_envelope.output);
    fadeout.push_back(ch.fadeout_volume);
  }
  // From tick 2 the envelope holds at 32. Tick 7 moves it halfway to point 2, and tick 8 reaches 0
  // and ends it.
  EXPECT_EQ(envelope, (std::vector<int>{64, 48, 32, 32, 32, 32, 32, 16, 0, 0, 0, 0}));
  // Fadeout starts on the key-off tick and takes 8000, twice the instrument's 4000, on every tick:
  // 65536 - 8000 = 57536.
  EXPECT_EQ(fadeout, (std::vector<int>{65536, 65536, 65536, 65536, 65536, 65536, 57536, 49536,
                                       41536, 33536, 25536, 17536}));
  EXPECT_TRUE(ch.volume_envelope.finished);
}

TEST(Rows, KeymapNamingAnEmptySlotPlaysTheEmptySampleSilently) {
  XmModule m = OneSampleModule(Tone());
  m.instruments[0].keymap.fill(0);
  // The keymap is zero-based, so index 48 is the key for note byte 49.
  m.instruments[0].keymap[48] = 5;  // C-4 names slot 5, which holds nothing
  TestPlayer p = PlayBytes(WriteXm(m));
  ASSERT_TRUE(p);
  AdvanceTick(p->song, false);
  EXPECT_EQ(p->song.channels[0].voice->sample, &EmptySample);
  const std::vector<int16_t> out = RenderFrames(*p, 4000);
  for (int16_t x : out) ASSERT_EQ(x, 0);
  // After 4000 frames of zeros, the voice has dropped its sample.
  EXPECT_EQ(p->song.channels[0].voice->sample, nullptr);
}

TEST(Rows, SongWithoutInstrumentsPlaysSilence) {
  // The cells name instruments 1 and 3, but the module defines none.
  XmModule m = Cells({{49, 1}, {50, 3}, {97}}, Rows(2, 4, 1));
  TestPlayer p = PlayBytes(WriteXm(m));
  ASSERT_TRUE(p);
  ASSERT_EQ(p->song.instrument_count, 0);
  const std::vector<int16_t> out = RenderFrames(*p, 48000);
  // 48000 frames at two values each.
  ASSERT_EQ(out.size(), 96000u);
  for (int16_t x : out) ASSERT_EQ(x, 0);
}

TEST(Rows, NoteAndRelativeNoteWrapModulo256) {
  XmSample s = Tone();
  s.relative_note = -1;
  XmModule m = Cells({{1, 1}}, OneSampleModule(s));
  TestPlayer p = PlayBytes(WriteXm(m));
  ASSERT_TRUE(p);
  AdvanceTick(p->song, false);
  const Channel& ch = p->song.channels[0];
  EXPECT_EQ(ch.real_note, 255);  // (1 - 1) mod 256 - 1 = -1
  // Period 7680 - 64 x (-1) = 7744.
  EXPECT_EQ(ch.period, 7680 + 64);
}

}  // namespace
