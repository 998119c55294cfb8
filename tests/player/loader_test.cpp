// The loader turns an XM file into the song model: header fields, title,
// pattern cells, instruments, and samples converted to 16-bit with their loops.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "tests/support/load_module.h"
#include "tests/support/xm_writer.h"

namespace {

// Writes the module, loads it with LoadBytes' defaults and records a failed load as a non-fatal
// failure carrying the loader's message; the result is returned either way, so the calling test
// goes on.
std::unique_ptr<LoadedModule> Load(const XmModule& m) {
  auto loaded = LoadBytes(WriteXm(m));
  EXPECT_NE(loaded->result, 0) << loaded->status.message;
  return loaded;
}

// Copies the first `count` values; tests pass a count past the sample's length to read the padding
// values that follow its data.
std::vector<int16_t> Data(const Sample* s, int count) {
  return std::vector<int16_t>(s->data, s->data + count);
}

TEST(Loader, HeaderFieldsReachTheSong) {
  XmModule m;
  m.channels = 22;
  m.restart_position = 3;
  m.flags = 1;
  m.tempo = 3;
  m.bpm = 125;
  m.orders = {0, 1, 0, 1, 1};
  m.patterns.resize(2);
  auto l = Load(m);
  const Song& s = l->song;
  EXPECT_EQ(s.song_length, 5);
  EXPECT_EQ(s.restart_position, 3);
  EXPECT_EQ(s.channel_count, 22);
  EXPECT_EQ(s.file_channels, 22);
  EXPECT_EQ(s.pattern_count, 2);
  EXPECT_EQ(s.instrument_count, 0);
  EXPECT_EQ(s.flags, 1);
  EXPECT_EQ(s.default_tempo, 3);
  EXPECT_EQ(s.default_bpm, 125);
  EXPECT_EQ(s.speed, 3);
  EXPECT_EQ(s.global_volume, 64);
  // frames_per_tick is 120000 divided by the bpm, rounded down; speed starts at the file's tempo,
  // global volume at 64, and every playback position field at zero.
  EXPECT_EQ(s.frames_per_tick, 960);  // 120000 / 125
  EXPECT_EQ(s.order_table[3], 1);
  EXPECT_EQ(s.frames_left, 0);
  EXPECT_EQ(s.next_order, 0);
  EXPECT_EQ(s.next_row, 0);
  EXPECT_EQ(s.song_time, 0);
  EXPECT_EQ(s.voices, nullptr);  // allocated by the playback set-up
}

TEST(Loader, FramesPerTickFollowTheBpm) {
  struct Case { uint16_t bpm; int32_t frames; };
  // 120000/32 = 3750 and 120000/255 = 470.6, which rounds down to 470; bpm 0 gives the same 120000
  // as bpm 1.
  for (Case c : {Case{125, 960}, Case{32, 3750}, Case{255, 470}, Case{0, 120000}, Case{1, 120000}}) {
    XmModule m;
    m.bpm = c.bpm;
    EXPECT_EQ(Load(m)->song.frames_per_tick, c.frames) << "bpm " << c.bpm;
  }
}

TEST(Loader, ChannelCountUsesTheLowByteOnly) {
  XmModule m;
  m.channels = 0x0304;  // high byte 3: kept as the global volume slide memory
  auto l = Load(m);
  // The low byte 0x04 becomes both the channel count and file_channels.
  EXPECT_EQ(l->song.channel_count, 4);
  EXPECT_EQ(l->song.file_channels, 4);
  EXPECT_EQ(l->song.global_slide_memory, 3);
}

TEST(Loader, InstrumentCountUsesTheLowByteOnly) {
  XmModule m;
  m.instruments.resize(2);
  m.instrument_count = 0x0102;
  m.patterns[0].grid = {{XmCell{49, 2}, XmCell{49, 3}}};
  auto l = Load(m);
  EXPECT_EQ(l->song.instrument_count, 2);
  EXPECT_EQ(l->song.patterns[0].cells[0].instrument, 2);
  // 0x0102 reads as 2 instruments, so instrument 3 in a cell lies above the count and is cleared
  // to 0 under the default rules.
  EXPECT_EQ(l->song.patterns[0].cells[1].instrument, 0);  // 3 > 2 instruments
}

TEST(Loader, TitleDropsControlAndHighBytes) {
  struct Case { std::string name; const char* title; };
  const Case cases[] = {
      {"Plain title", "Plain title"},
      {"a\x01" "b\x1f" "c\x7f" "d\x80" "e\xff" "f", "abc\x7f" "def"},  // 0x7F stays
      {"exactly twenty chars", "exactly twenty chars"},
      {std::string("\x00x", 2), "x"},  // a zero byte is dropped like any control byte
  };
  for (const Case& c : cases) {
    XmModule m;
    m.title = c.name;
    auto l = Load(m);
    EXPECT_STREQ(l->title, c.title);
    // The title buffer is terminated at index 20 even when all 20 characters are used.
    EXPECT_EQ(l->title[20], 0);
  }
}

TEST(Loader, PatternsBeginAfterTheHeaderSize) {
  // A larger header: the bytes past the order table are skipped.
  XmModule m;
  m.header_size = 300;
  m.patterns[0].rows = 2;
  m.patterns[0].grid = {{}, {XmCell{}, XmCell{13, 0, 0x40, 0xF, 3}}};
  auto l = Load(m);
  ASSERT_EQ(l->song.patterns[0].rows, 2);
  // The default module has 4 channels, so row 1, channel 1 is cell 1 * 4 + 1 = 5.
  const Cell& c = l->song.patterns[0].cells[1 * 4 + 1];
  EXPECT_EQ(c.note, 13);
  EXPECT_EQ(c.volume, 0x40);
  EXPECT_EQ(c.effect, 0xF);
  EXPECT_EQ(c.param, 3);
}

TEST(Loader, CellsDecodeMaskedAndUnpacked) {
  for (bool masked : {true, false}) {
    XmModule m;
    m.channels = 3;
    m.instruments.resize(5);
    XmPattern& p = m.patterns[0];
    p.rows = 3;
    p.masked = masked;
    p.grid = {{XmCell{1, 2, 3, 4, 5}, XmCell{0, 0, 0, 0xE, 0}, XmCell{97}},
              {},
              {XmCell{}, XmCell{}, XmCell{96, 5, 0x10, 0x0C, 0x20}}};
    auto l = Load(m);
    const Pattern& pat = l->song.patterns[0];
    ASSERT_EQ(pat.rows, 3);
    // Both encodings decode to the same cells, and packed_size records how many bytes the pattern
    // occupied, which here equals the byte count PackPattern produces for 3 channels.
    EXPECT_EQ(pat.packed_size, PackPattern(p, 3).size());
    auto cell = [&](int row, int ch) { return pat.cells[row * 3 + ch]; };
    EXPECT_EQ(cell(0, 0).note, 1);
    EXPECT_EQ(cell(0, 0).instrument, 2);
    EXPECT_EQ(cell(0, 0).volume, 3);
    EXPECT_EQ(cell(0, 0).effect, 4);
    EXPECT_EQ(cell(0, 0).param, 5);
    // A cell holding only effect 0xE with param 0 still keeps its effect.
    EXPECT_EQ(cell(0, 1).effect, 0xE);
    EXPECT_EQ(cell(0, 2).note, 97);
    EXPECT_EQ(cell(1, 1).note, 0);
    EXPECT_EQ(cell(2, 2).note, 96);
    EXPECT_EQ(cell(2, 2).instrument, 5);
    EXPECT_EQ(cell(2, 2).param, 0x20);
  }
}

TEST(Loader, MaskBitsFiveAndSixAreIgnored) {
  XmModule m;
  m.channels = 1;
  m.patterns[0].rows = 2;
  // 0xE1 has the pack bit, bits 5 and 6, and bit 0, yet only one note byte (40) is read; 0xFF
  // reads all five fields 41, 0, 0, 0x0A, 0x33. Had bits 5 or 6 consumed bytes, the second cell
  // would come out shifted.
  m.patterns[0].data = std::vector<uint8_t>{0xE1, 40, 0xFF, 41, 0, 0, 0x0A, 0x33};
  auto l = Load(m);
  const Cell* c = l->song.patterns[0].cells;
  EXPECT_EQ(c[0].note, 40);
  EXPECT_EQ(c[1].note, 41);
  EXPECT_EQ(c[1].effect, 0x0A);
  EXPECT_EQ(c[1].param, 0x33);
}

// Native reads an instrument number above the count as none; the ft2 rules
// keep it (a note with it then plays nothing, as in FT2).
TEST(Loader, InstrumentNumbersAboveTheCountAreClearedOrKeptByTheRules) {
  XmModule m;
  m.channels = 3;
  m.instruments.resize(2);
  m.patterns[0].grid = {{XmCell{49, 2}, XmCell{49, 3}, XmCell{49, 255}}};
  auto l = Load(m);
  const Cell* c = l->song.patterns[0].cells;
  EXPECT_EQ(c[0].instrument, 2);
  EXPECT_EQ(c[1].instrument, 0);
  EXPECT_EQ(c[2].instrument, 0);
  EXPECT_EQ(c[1].note, 49);  // the note stays

  // The same bytes under the ft2 rules keep instruments 3 and 255, although only 2 exist.
  auto kept = LoadBytes(WriteXm(m), 0, kFt2Rules);
  ASSERT_NE(kept->result, 0) << kept->status.message;
  const Cell* k = kept->song.patterns[0].cells;
  EXPECT_EQ(k[0].instrument, 2);
  EXPECT_EQ(k[1].instrument, 3);
  EXPECT_EQ(k[2].instrument, 255);
}

TEST(Loader, EmptyPatternHasZeroCells) {
  XmModule m;
  m.patterns[0].rows = 32;
  auto l = Load(m);
  const Pattern& p = l->song.patterns[0];
  EXPECT_EQ(p.rows, 32);
  EXPECT_EQ(p.packed_size, 0);
  // A pattern stored with no cell data still gets all 32 * 4 cells allocated and zeroed.
  ASSERT_NE(p.cells, nullptr);
  for (int i = 0; i < 32 * 4; ++i) EXPECT_EQ(p.cells[i].note, 0);
}

TEST(Loader, OrdersBeyondTheStoredPatternsGetEmpty64RowPatterns) {
  XmModule m;
  m.patterns.resize(2);
  m.patterns[1].rows = 8;
  m.orders = {0, 1, 5, 0};
  auto l = Load(m);
  // Order 5 with only 2 stored patterns makes pattern_count 6, one past the highest order;
  // patterns 3 and 4, named by no order, are filled in too.
  ASSERT_EQ(l->song.pattern_count, 6);
  EXPECT_EQ(l->song.patterns[1].rows, 8);
  for (int p = 2; p <= 5; ++p) {
    EXPECT_EQ(l->song.patterns[p].rows, 64) << p;
    EXPECT_EQ(l->song.patterns[p].packed_size, 0);
    ASSERT_NE(l->song.patterns[p].cells, nullptr);
    // Cell 64 * 4 - 1, the last one, shows each filled-in pattern is allocated at full size.
    EXPECT_EQ(l->song.patterns[p].cells[64 * 4 - 1].note, 0);
  }
}

TEST(Loader, OnlyOrdersWithinTheSongLengthCount) {
  XmModule m;
  m.orders = {0, 9};
  m.song_length = 1;  // entry 1 (pattern 9) lies past the song's end
  // Only the first song_length orders set pattern_count: pattern 9 lies past the end, so the count
  // stays 1.
  EXPECT_EQ(Load(m)->song.pattern_count, 1);
}

TEST(Loader, InstrumentWithoutSamplesStepsBackToTheNextHeader) {
  XmModule m;
  m.instruments.resize(3);
  m.instruments[1].samples.push_back(XmSample{{1, 2, 3}});
  m.instruments[1].fadeout = 0x100;
  m.instruments[2].samples.push_back(XmSample{{-5}});
  auto l = Load(m);
  const Instrument* in = l->song.instruments;
  // The sampleless first instrument has no sample and fadeout 0; if its shorter header were
  // misread, the two instruments after it would not land where they do.
  EXPECT_EQ(in[0].samples[0], nullptr);
  EXPECT_EQ(in[0].fadeout, 0);
  ASSERT_NE(in[1].samples[0], nullptr);
  EXPECT_EQ(in[1].samples[0]->length, 3);
  // Fadeout is stored doubled: 0x100 becomes 0x200.
  EXPECT_EQ(in[1].fadeout, 0x200);
  ASSERT_NE(in[2].samples[0], nullptr);
  EXPECT_EQ(in[2].samples[0]->data[0], -5 * 256);
}

TEST(Loader, InstrumentHeaderSizeDecidesWhereSamplesBegin) {
  // Larger headers skip their rest; a header shorter than its fields is read
  // whole and then stepped back to its declared end.
  for (uint32_t size : {263u, 300u, 241u, 250u}) {
    XmModule m;
    XmInstrument in;
    in.header_size = size;
    in.samples.push_back(XmSample{{10, 20}});
    in.samples[0].volume = 33;
    m.instruments = {in, in};
    auto l = Load(m);
    for (int i = 0; i < 2; ++i) {
      const Sample* s = l->song.instruments[i].samples[0];
      ASSERT_NE(s, nullptr) << size;
      EXPECT_EQ(s->volume, 33) << size;
      EXPECT_EQ(Data(s, 2), (std::vector<int16_t>{10 * 256, 20 * 256})) << size;
    }
  }
}

TEST(Loader, InstrumentBodyIsStoredWithDoubledFadeout) {
  XmModule m;
  XmInstrument in;
  in.samples.resize(2, XmSample{{0}});
  for (int n = 0; n < 96; ++n) in.keymap[n] = n < 48 ? 0 : 1;
  // The brace order is points, sustain, loop start, loop end, type, as the expected values below
  // confirm: sustain 1, loop 0..2, type 7.
  in.volume_envelope = {{{0, 64}, {10, 32}, {20, 0}}, 1, 0, 2, 7};
  in.panning_envelope = {{{0, 32}, {5, 60}}, 0, 1, 1, 5};
  in.vibrato_type = 2;
  in.vibrato_sweep = 3;
  in.vibrato_depth = 4;
  in.vibrato_rate = 5;
  // 0x9000 * 2 = 0x12000, and its low 16 bits are 0x2000.
  in.fadeout = 0x9000;  // doubled and kept to 16 bits: 0x2000
  m.instruments.push_back(in);
  auto l = Load(m);
  const Instrument& got = l->song.instruments[0];
  EXPECT_EQ(got.keymap[47], 0);
  EXPECT_EQ(got.keymap[48], 1);
  EXPECT_EQ(got.volume_envelope.count, 3);
  EXPECT_EQ(got.volume_envelope.points[1].x, 10);
  EXPECT_EQ(got.volume_envelope.points[1].y, 32);
  EXPECT_EQ(got.volume_envelope.sustain, 1);
  EXPECT_EQ(got.volume_envelope.loop_start, 0);
  EXPECT_EQ(got.volume_envelope.loop_end, 2);
  EXPECT_EQ(got.volume_envelope.type, 7);
  EXPECT_EQ(got.panning_envelope.count, 2);
  EXPECT_EQ(got.panning_envelope.points[1].y, 60);
  EXPECT_EQ(got.panning_envelope.loop_start, 1);
  EXPECT_EQ(got.panning_envelope.type, 5);
  EXPECT_EQ(got.vibrato_type, 2);
  EXPECT_EQ(got.vibrato_sweep, 3);
  EXPECT_EQ(got.vibrato_depth, 4);
  EXPECT_EQ(got.vibrato_rate, 5);
  EXPECT_EQ(got.fadeout, 0x2000);
  EXPECT_NE(got.samples[1], nullptr);
  // Only two samples were written, so slot 2 stays null.
  EXPECT_EQ(got.samples[2], nullptr);
}

TEST(Loader, EnvelopesWithFewerThanTwoPointsAreOff) {
  struct Case { int points; uint8_t type; };
  for (Case c : {Case{0, 0}, Case{1, 0}, Case{2, 5}}) {
    XmModule m;
    XmInstrument in;
    in.samples.push_back(XmSample{{0}});
    in.volume_envelope.points.assign(c.points, {0, 64});
    in.volume_envelope.type = 5;
    in.panning_envelope = in.volume_envelope;
    m.instruments.push_back(in);
    auto l = Load(m);
    // With 0 or 1 point the envelope type is cleared to 0; two points keep type 5, for both the
    // volume and the panning envelope.
    EXPECT_EQ(l->song.instruments[0].volume_envelope.type, c.type) << c.points;
    EXPECT_EQ(l->song.instruments[0].panning_envelope.type, c.type) << c.points;
  }
}

TEST(Loader, EnvelopePointCountIsLimitedToTheTwelvePointsStored) {
  XmModule m;
  XmInstrument in;
  in.samples.push_back(XmSample{{0}});
  in.volume_envelope.points.assign(12, {0, 64});
  in.volume_envelope.count_field = 200;
  in.volume_envelope.type = 1;
  m.instruments.push_back(in);
  auto l = Load(m);
  // The point count field claims 200, more than the 12 points stored, so it is limited to 12 and
  // the envelope stays on.
  EXPECT_EQ(l->song.instruments[0].volume_envelope.count, 12);
  EXPECT_EQ(l->song.instruments[0].volume_envelope.type, 1);
}

TEST(Loader, SampleHeaderFieldsAreKept) {
  XmSample s{{1, 2, 3, 4}};
  s.volume = 48;
  s.finetune = -16;
  s.panning = 200;
  s.relative_note = -12;
  auto l = Load(OneSampleModule(s));
  const Sample* got = l->song.instruments[0].samples[0];
  EXPECT_EQ(got->volume, 48);
  EXPECT_EQ(got->finetune, -16);
  EXPECT_EQ(got->panning, 200);
  EXPECT_EQ(got->relative_note, -12);
  // A plain 8-bit sample reports packing 0 and is16bit 0.
  EXPECT_EQ(got->packing, 0);
  EXPECT_EQ(got->is16bit, 0);
}

// Loop normalisation: the loop is cut to the sample; no type or no length
// means no loop, which covers the whole sample.
TEST(Loader, SampleLoopsAreNormalised) {
  struct Case {
    const char* what;
    uint32_t start, length;
    uint8_t type;
    int32_t want_start, want_length;
    uint8_t want_type;
  };
  const Case cases[] = {
      {"forward loop inside", 2, 4, 1, 2, 4, 1},
      {"ping-pong loop to the end", 6, 4, 2, 6, 4, 2},
      {"loop running past the end is cut", 6, 9, 1, 6, 4, 1},
      {"loop start past the end leaves no loop", 20, 4, 1, 0, 10, 0},
      {"loop of length 0 is no loop", 3, 0, 1, 0, 10, 0},
      {"loop type 0 with loop points is no loop", 2, 4, 0, 0, 10, 0},
      {"loop type 3 survives", 2, 4, 3, 2, 4, 3},
      {"huge loop length does not wrap", 2, 0xFFFFFFFF, 1, 2, 8, 1},
  };
  // All cases use a 10-value sample. Start 6 with length 9 is cut to 10 - 6 = 4; length 0xFFFFFFFF
  // from start 2 becomes 8 instead of wrapping; a start of 20 leaves no loop, reported as start 0,
  // length 10, type 0.
  for (const Case& c : cases) {
    XmSample s{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}};
    s.loop_start = c.start;
    s.loop_length = c.length;
    s.loop_type = c.type;
    auto l = Load(OneSampleModule(s));
    const Sample* got = l->song.instruments[0].samples[0];
    EXPECT_EQ(got->length, 10) << c.what;
    EXPECT_EQ(got->loop_start, c.want_start) << c.what;
    EXPECT_EQ(got->loop_length, c.want_length) << c.what;
    EXPECT_EQ(got->loop_type, c.want_type) << c.what;
  }
}

TEST(Loader, SixteenBitLengthsAreHalvedBeforeAnyCheck) {
  XmSample s{{100, -100, 3000, -32768, 32767, 0}};
  s.format = XmFormat::PCM16;
  s.loop_start = 1;
  s.loop_length = 5;
  s.loop_type = 1;
  auto l = Load(OneSampleModule(s));
  const Sample* got = l->song.instruments[0].samples[0];
  EXPECT_EQ(got->is16bit, 1);
  EXPECT_EQ(got->length, 6);
  EXPECT_EQ(got->loop_start, 1);
  EXPECT_EQ(got->loop_length, 5);
  // The extremes -32768 and 32767 come back exactly, so 16-bit deltas are decoded without loss.
  EXPECT_EQ(Data(got, 6), (std::vector<int16_t>{100, -100, 3000, -32768, 32767, 0}));
}

TEST(Loader, OddSixteenBitByteCountsRoundDown) {
  XmSample s{{1000, 2000, 3000}};
  s.format = XmFormat::PCM16;
  s.length_field = 5;  // two and a half samples
  s.loop_start = 0;
  s.loop_length = 0;
  auto l = Load(OneSampleModule(s));
  // 5 bytes hold two and a half 16-bit samples, and 5 / 2 rounds down to 2.
  EXPECT_EQ(l->song.instruments[0].samples[0]->length, 2);
}

TEST(Loader, EightBitDataIsWidenedAndDeltaDecoded) {
  XmSample s{{0, 1, -1, 127, -128, 5}};
  auto l = Load(OneSampleModule(s));
  const Sample* got = l->song.instruments[0].samples[0];
  // 8-bit values are scaled by 256; with no loop, the three values after the six samples are zero
  // padding.
  EXPECT_EQ(Data(got, 9), (std::vector<int16_t>{0, 256, -256, 127 * 256, -128 * 256, 5 * 256, 0, 0, 0}));
}

TEST(Loader, DeltasWrapAround) {
  // 8-bit deltas wrap modulo 256 (as 8-bit decoding would), 16-bit modulo 65536.
  XmSample s8;
  // 100 then -100 is stored as the delta -200, which wraps to +56 in a byte; 100 + 56 = 156 wraps
  // back to -100. For 16-bit data, -60000 wraps to 5536, and 30000 + 5536 = 35536, which wraps to
  // -30000.
  s8.values = {100, -100};  // stored delta -200 wraps to +56
  auto l8 = Load(OneSampleModule(s8));
  EXPECT_EQ(Data(l8->song.instruments[0].samples[0], 2), (std::vector<int16_t>{100 * 256, -100 * 256}));
  XmSample s16;
  s16.format = XmFormat::PCM16;
  s16.values = {30000, -30000};
  auto l16 = Load(OneSampleModule(s16));
  EXPECT_EQ(Data(l16->song.instruments[0].samples[0], 2), (std::vector<int16_t>{30000, -30000}));
}

TEST(Loader, FourBitPackedDataIsDecoded) {
  for (int count : {6, 7, 1}) {  // even, odd, single
    XmSample s;
    s.format = XmFormat::PACKED4;
    const int16_t values[] = {3, 6, 9, 8, -10, -10, 20};
    s.values.assign(values, values + count);
    auto l = Load(OneSampleModule(s));
    const Sample* got = l->song.instruments[0].samples[0];
    // 0xAD is the packing byte reported for 4-bit packed data.
    EXPECT_EQ(got->packing, 0xAD);
    ASSERT_EQ(got->length, count);
    for (int i = 0; i < count; ++i) EXPECT_EQ(got->data[i], values[i] * 256) << count << " at " << i;
    // An odd length decodes one more sample from the last byte's high
    // nibble, which the writer leaves at index 0: the first delta, values[0].
    if (count % 2) {
      // For count 7 this is (20 + 3) * 256 = 5888; for count 1 it is (3 + 3) * 256 = 1536.
      EXPECT_EQ(got->data[count], (values[count - 1] + values[0]) * 256) << count;
    }
    // The two values after that stay zero whether the count is even or odd.
    EXPECT_EQ(got->data[count + 1], 0);
    EXPECT_EQ(got->data[count + 2], 0);
  }
}

TEST(Loader, ContinuationValueSitsAtTheLoopEnd) {
  struct Case { const char* what; uint8_t type; uint32_t start, length; int16_t want; };
  const Case cases[] = {
      {"forward: the loop start's sample", 1, 2, 3, 30 * 256},
      {"ping-pong: the sample before the loop end", 2, 2, 3, 50 * 256},
      {"forward to the sample end", 1, 1, 5, 20 * 256},
      {"no loop: nothing", 0, 0, 0, 0},
      {"type 3: nothing", 3, 2, 3, 60 * 256},  // index 5 keeps its own sample
  };
  for (const Case& c : cases) {
    XmSample s{{10, 20, 30, 40, 50, 60}};
    s.loop_type = c.type;
    s.loop_start = c.start;
    s.loop_length = c.length;
    auto l = Load(OneSampleModule(s));
    const Sample* got = l->song.instruments[0].samples[0];
    // Values 10..60 sit at indices 0..5. A forward loop 2..4 puts data[2] = 30 at index 5;
    // ping-pong puts data[4] = 50 there; a forward loop from 1 to the end writes data[1] = 20 at
    // index 6. With no loop the whole sample counts as the loop, so index 6 is padding 0.
    EXPECT_EQ(got->data[got->loop_start + got->loop_length], c.want) << c.what;
  }
}

TEST(Loader, SamplesFollowTheirHeadersInOrder) {
  XmModule m;
  XmInstrument in;
  XmSample a{{1, 2}};
  XmSample b{{-1000, 1000, 7}};
  b.format = XmFormat::PCM16;
  XmSample c{{4, 4, 4}};
  c.format = XmFormat::PACKED4;
  in.samples = {a, b, c};
  m.instruments = {in};
  // Three formats in one instrument: each block of data must be consumed exactly, or the packed
  // sample after the 16-bit one would decode from the wrong bytes.
  auto l = Load(m);
  const Instrument& got = l->song.instruments[0];
  EXPECT_EQ(Data(got.samples[0], 2), (std::vector<int16_t>{256, 512}));
  EXPECT_EQ(Data(got.samples[1], 3), (std::vector<int16_t>{-1000, 1000, 7}));
  EXPECT_EQ(Data(got.samples[2], 3), (std::vector<int16_t>{1024, 1024, 1024}));
}

// Sixteen is the most an instrument can hold; the next instrument follows.
TEST(Loader, SixteenSamplesLoad) {
  XmModule m;
  XmInstrument big;
  for (int i = 0; i < 16; ++i) big.samples.push_back(XmSample{{static_cast<int16_t>(i), 1, 2}});
  m.instruments = {big, OneSampleModule(XmSample{{77, 78}}).instruments[0]};
  auto l = Load(m);
  const Instrument& got = l->song.instruments[0];
  for (int i = 0; i < 16; ++i) {
    ASSERT_NE(got.samples[i], nullptr) << i;
    // Each sample's first value is its own index, so a swapped or shifted block shows up here.
    EXPECT_EQ(got.samples[i]->data[0], i * 256) << i;
  }
  const Sample* next = l->song.instruments[1].samples[0];
  ASSERT_NE(next, nullptr);
  // The next instrument reads correctly only if the data of all 16 samples was consumed.
  EXPECT_EQ(Data(next, 2), (std::vector<int16_t>{77 * 256, 78 * 256}));
}

TEST(Loader, SampleOfLengthZeroHasRoomAndStaysSilent) {
  XmModule m = OneSampleModule(XmSample{});
  m.instruments[0].samples.push_back(XmSample{{9}});
  auto l = Load(m);
  // A zero-length sample still gets a record and three zero padding values, and the sample after
  // it decodes as usual.
  const Sample* empty = l->song.instruments[0].samples[0];
  EXPECT_EQ(empty->length, 0);
  EXPECT_EQ(empty->loop_type, 0);
  EXPECT_EQ(Data(empty, 3), (std::vector<int16_t>{0, 0, 0}));
  EXPECT_EQ(l->song.instruments[0].samples[1]->data[0], 9 * 256);
}

TEST(Loader, LongestAcceptedSampleLoads) {
  XmSample s;
  s.values.assign(kSampleLengthLimit - 1, 0);
  s.values.back() = 1;
  auto l = Load(OneSampleModule(s));
  const Sample* got = l->song.instruments[0].samples[0];
  EXPECT_EQ(got->length, kSampleLengthLimit - 1);
  // kSampleLengthLimit - 1 is the longest length accepted; its last value, 1, lands at index
  // kSampleLengthLimit - 2 as 256.
  EXPECT_EQ(got->data[kSampleLengthLimit - 2], 256);
}

TEST(Loader, BytesAfterTheLastSampleAreNotRead) {
  XmModule m = OneSampleModule(XmSample{{1}});
  // 279 bytes of 0xEE after the last sample do not make the load fail.
  m.trailer.assign(279, 0xEE);
  EXPECT_NE(Load(m)->result, 0);
}

// The whole model of two loads, field for field: header fields, cells,
// instrument records, sample heads and data with their padding.
void ExpectSameSong(const Song& a, const Song& b, const std::string& what) {
  EXPECT_EQ(a.song_length, b.song_length) << what;
  EXPECT_EQ(a.channel_count, b.channel_count) << what;
  ASSERT_EQ(a.pattern_count, b.pattern_count) << what;
  ASSERT_EQ(a.instrument_count, b.instrument_count) << what;
  EXPECT_EQ(a.default_tempo, b.default_tempo) << what;
  EXPECT_EQ(0, std::memcmp(a.order_table, b.order_table, sizeof a.order_table)) << what;
  for (int p = 0; p < a.pattern_count; ++p) {
    ASSERT_EQ(a.patterns[p].rows, b.patterns[p].rows) << what << ", pattern " << p;
    // Computed in size_t, so rows times channels times the cell size cannot overflow int.
    const size_t bytes = size_t{a.patterns[p].rows} * a.channel_count * sizeof(Cell);
    EXPECT_EQ(0, std::memcmp(a.patterns[p].cells, b.patterns[p].cells, bytes)) << what << ", pattern " << p;
  }
  for (int i = 0; i < a.instrument_count; ++i) {
    const Instrument& x = a.instruments[i];
    const Instrument& y = b.instruments[i];
    EXPECT_EQ(0, std::memcmp(x.keymap, y.keymap, sizeof x.keymap)) << what << ", instrument " << i;
    EXPECT_EQ(x.fadeout, y.fadeout) << what << ", instrument " << i;
    for (int k = 0; k < 16; ++k) {
      ASSERT_EQ(x.samples[k] == nullptr, y.samples[k] == nullptr) << what << ", " << i << "/" << k;
      if (!x.samples[k]) continue;
      const Sample& u = *x.samples[k];
      const Sample& v = *y.samples[k];
      ASSERT_EQ(u.length, v.length) << what << ", " << i << "/" << k;
      // Compares every byte of the record before the data pointer; the pointers themselves are
      // left out because each load has its own arena.
      EXPECT_EQ(0, std::memcmp(&u, &v, offsetof(Sample, data))) << what << ", " << i << "/" << k;
      // length + 3 also compares the padding values that follow each sample's data.
      EXPECT_EQ(Data(&u, u.length + 3), Data(&v, v.length + 3)) << what << ", " << i << "/" << k;
    }
  }
}

// Versions 0x0102 and 0x0103 may store all instrument and sample headers
// first, then the patterns (8-byte headers, one byte for rows - 1), then all
// data. Which layout a file is in follows from its bytes, not from its
// version word alone: the same song loads the same in every version and
// layout, whether its first instrument has samples or not.
TEST(Loader, OldAndCurrentLayoutsLoadTheSameSong) {
  XmModule m;
  m.channels = 2;
  m.orders = {0, 1};
  m.patterns.resize(2);
  m.patterns[0].rows = 64;
  m.patterns[0].grid = {{XmCell{49, 1}, XmCell{50, 3}}};
  // 256 rows do not fit the old layout's byte for rows - 1 unless stored as 255.
  m.patterns[1].rows = 256;  // stored as 255 in the old layout
  m.patterns[1].grid.resize(256);
  m.patterns[1].grid[255] = {XmCell{}, XmCell{61, 2, 0, 0xF, 6}};
  XmSample a{{1, 2, 3}};
  XmSample b{{-300, 300}};
  b.format = XmFormat::PCM16;
  XmInstrument first;
  first.samples = {a, b};
  XmInstrument empty;  // a 29-byte header
  XmInstrument third;
  third.samples = {XmSample{{7}}};
  // With the sampleless instrument first, the layout cannot be told from whether the first
  // instrument has samples.
  XmModule empty_first = m;
  m.instruments = {first, empty, third};
  empty_first.instruments = {empty, first, third};
  XmModule no_instruments = m;
  no_instruments.instruments.clear();

  struct Variant {
    uint16_t version;
    bool old_layout;
  };
  const Variant variants[] = {{0x0102, true}, {0x0103, true}, {0x0102, false}, {0x0103, false}};
  for (XmModule* song : {&m, &empty_first, &no_instruments}) {
    song->version = 0x0104;
    // Each song's reference is loaded as version 0x0104 before any variant is written.
    auto reference = Load(*song);
    ASSERT_NE(reference->result, 0);
    for (const Variant& v : variants) {
      const std::string what = std::to_string(song->instruments.size()) + " instruments, version " +
                               std::to_string(v.version) + (v.old_layout ? ", old layout" : ", current layout");
      song->version = v.version;
      song->old_layout = v.old_layout;
      const std::vector<uint8_t> bytes = WriteXm(*song);
      auto l = LoadBytes(bytes);
      ASSERT_NE(l->result, 0) << what << ": " << l->status.message;
      ExpectSameSong(reference->song, l->song, what);
      // The loader stops exactly at the end of the file in every version and layout.
      EXPECT_EQ(l->end_position, static_cast<int64_t>(bytes.size())) << what;
    }
    // Clearing old_layout and restoring 0x0104 puts the module back as it was before the variants,
    // so the spelled-out reference below loads the current layout.
    song->old_layout.reset();
    song->version = 0x0104;
  }
  auto reference = Load(m);  // spelled out
  const Song& s = reference->song;
  EXPECT_EQ(s.patterns[0].cells[1].note, 50);
  // With 2 channels, row 255, channel 1 is cell 255 * 2 + 1.
  EXPECT_EQ(s.patterns[1].cells[255 * 2 + 1].param, 6);
  EXPECT_EQ(Data(s.instruments[0].samples[0], 3), (std::vector<int16_t>{256, 512, 768}));
  EXPECT_EQ(Data(s.instruments[0].samples[1], 2), (std::vector<int16_t>{-300, 300}));
  EXPECT_EQ(s.instruments[1].samples[0], nullptr);
  EXPECT_EQ(s.instruments[2].samples[0]->data[0], 7 * 256);
}

TEST(Loader, SongLengthLimits) {
  // 1 and 256 are the accepted song lengths at each end; 0 and 257 are refused with
  // LOAD_BAD_SONG_LENGTH.
  for (int length : {1, 256}) {
    XmModule m;
    m.orders.assign(length, 0);
    EXPECT_EQ(Load(m)->song.song_length, length);
  }
}

TEST(Loader, ChannelLimits) {
  for (int channels : {1, 64}) {
    XmModule m;
    m.channels = static_cast<uint16_t>(channels);
    m.patterns[0].rows = 1;
    m.patterns[0].grid = {std::vector<XmCell>(channels, XmCell{1})};
    auto l = Load(m);
    EXPECT_EQ(l->song.channel_count, channels);
    // Cell channels - 1 of row 0 is the last channel, so a full row of 64 is decoded.
    EXPECT_EQ(l->song.patterns[0].cells[channels - 1].note, 1);
  }
}

}  // namespace
