// Every effect command and volume-column command changes the channel on the
// ticks it owns (tick 0 or the later ones), with its memory, and nothing
// else; the expected values are read tick by tick from tiny songs.
#include "player/effect_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "player/mixer.h"
#include "player/sequencer.h"
#include "player/voice_update.h"
#include "tests/support/play_module.h"
#include "tests/support/xm_writer.h"

namespace {

// Notes (C-4 plays period 4608 in linear mode) and effect numbers.
constexpr uint8_t C4 = 49, D4 = 51, E4 = 53;
// Effect numbers above 15 follow the letters used in the case names, counted from A as 10: G is
// 16, H 17, L 21, P 25, R 27, T 29 and X 33.
constexpr uint8_t kArp = 0, kPortaUp = 1, kPortaDown = 2, kTonePorta = 3, kVibrato = 4,
                  kPortaSlide = 5, kVibratoSlide = 6, kTremolo = 7, kPan = 8, kOffset = 9,
                  kSlide = 0xA, kVolume = 0xC, kExt = 0xE, kGlobal = 16, kGlobalSlide = 17,
                  kEnvelope = 21, kPanSlide = 25, kRetrig = 27, kTremor = 29, kExtraFine = 33;

// grid[row][channel]; missing cells are empty.
using Grid = std::vector<std::vector<XmCell>>;

// A sawtooth that repeats every 32 values, from -96 where i % 32 is 0 up to 90 at 31, so rendered
// output is nonzero wherever the note sounds. loop_length equals the length, so the whole sample
// loops unless a caller shortens it.
XmSample Tone(int length = 2000) {
  XmSample s;
  s.values.resize(length);
  for (int i = 0; i < length; ++i) s.values[i] = static_cast<int16_t>((i % 32) * 6 - 96);
  s.loop_type = 1;
  s.loop_length = static_cast<uint32_t>(length);
  return s;
}

// Three channels playing the grid (in a pattern of at least 64 rows) at the
// given speed, with one instrument of a looped tone (volume 64, panning 128).
XmModule Module(const Grid& grid, int speed) {
  // The tempo field carries the ticks per row. The expected values in kTickCases change row every
  // speed ticks; for example, 100 at speed 3 gives 4608, 4600, 4592 and then starts a new row.
  XmModule m = OneSampleModule(Tone());
  m.channels = 3;
  m.tempo = static_cast<uint16_t>(speed);
  // Padding to 64 rows keeps each case inside this one pattern. The longest tick lists, such as 12
  // ticks at speed 4, reach only row 2, and rows past the grid are empty.
  m.patterns[0].rows = static_cast<uint16_t>(std::max<size_t>(64, grid.size()));
  m.patterns[0].grid = grid;
  return m;
}

using Reader = int (*)(const PlayerState&);

// Every reader looks at channel 0 only. Cases that use another channel, such as H00 in channel 1,
// show their effect through song-wide state.
const Channel& First(const PlayerState& p) { return p.song.channels[0]; }
int Period(const PlayerState& p) { return First(p).period; }
int PeriodOffset(const PlayerState& p) { return First(p).period_offset; }
int VibratoPosition(const PlayerState& p) { return First(p).vibrato_position; }
int Volume(const PlayerState& p) { return First(p).volume; }
int VolumeOffset(const PlayerState& p) { return First(p).volume_offset; }
int Panning(const PlayerState& p) { return First(p).panning; }
int GlobalVolume(const PlayerState& p) { return p.song.global_volume; }
// Gives the channel's voice as an index into song.voices. The retrigger cases expect 0, 1, 0, 1,
// so each restart moves the channel onto the other voice.
int VoiceIndex(const PlayerState& p) { return static_cast<int>(First(p).voice - p.song.voices); }
// The voice's own volume is on another scale than the channel's: on tick 0 of the tremor case it
// reads 128 while the channel sits at the sample's volume 64.
int VoiceVolume(const PlayerState& p) { return First(p).voice->volume; }
int EnvelopeOutput(const PlayerState& p) { return First(p).volume_envelope.output; }

// Flags 0 drop XM's linear frequency table, so periods are Amiga periods. C-4 is 1712, and 3 and 7
// semitones up are 1440 and 1143 in the arpeggio case.
void Amiga(XmModule& m) { m.flags = 0; }
// A sample panning of 3 lets the D5 case show that a left slide by 5 reads 0 on every tick instead
// of wrapping.
void PanningThree(XmModule& m) { m.instruments[0].samples[0].panning = 3; }
// Volume envelope points as (tick, value): 64 at 0, 32 at 10 and 16 at 20. L05 lands halfway
// between the first two, giving 48, then 44, 41 and 38 on ticks 6..8 as 64 minus 3.2 per tick is
// truncated. L40 lies past tick 20 and holds 16.
void FallingEnvelope(XmModule& m) {
  m.instruments[0].volume_envelope = {{{0, 64}, {10, 32}, {20, 16}}, 0, 0, 0, ENVELOPE_ON};
}

// One scripted song and the value its reader should show after each tick. adjust, when set, edits
// the module before it is written to XM bytes.
struct TickCase {
  const char* name;
  Grid grid;
  int speed;
  Reader read;
  std::vector<int> expected;  // after each tick from the song's first
  void (*adjust)(XmModule&) = nullptr;
};

// In linear mode a semitone is 64 period units (C-4 4608, D-4 4480, E-4 4352), so 037 gives
// offsets 192 and 448. Portamento moves 4 units per parameter step on each tick after tick 0: 1FF
// takes 1600 to 580 and then stops at 56, and 102 at speed 3 gives 4608, 4600, 4592.
const TickCase kTickCases[] = {
    // Arpeggio
    {"037 plays 0, +3, +7 semitones on ticks 0..5",
     {{{C4, 1, 0, kArp, 0x37}}},
     6,
     PeriodOffset,
     {0, 192, 448, 0, 192, 448}},
    {"037 in Amiga mode: the Amiga periods of 3 and 7 semitones up",
     {{{C4, 1, 0, kArp, 0x37}}},
     6,
     PeriodOffset,
     {0, 1440 - 1712, 1143 - 1712, 0, -272, -569},
     Amiga},
    {"037 follows the tick counter through a pattern delay",
     {{{C4, 1, 0, kArp, 0x37}, {0, 0, 0, kExt, 0xE1}}},
     3,
     PeriodOffset,
     {0, 192, 448, 0, 192, 448}},

    // Portamentos
    {"1FF stops at period 56",
     {{{96, 1, 0, kPortaUp, 0xFF}}},
     6,
     Period,
     {1600, 580, 56, 56, 56, 56}},
    {"2FF grows the period without a limit",
     {{{1, 1, 0, kPortaDown, 0xFF}}},
     4,
     Period,
     {7680, 8700, 9720, 10740}},
    {"100 repeats the last portamento up",
     {{{C4, 1, 0, kPortaUp, 2}}, {{0, 0, 0, kPortaUp, 0}}},
     3,
     Period,
     {4608, 4600, 4592, 4592, 4584, 4576}},
    {"3xx slides the period down toward a higher note; 300 keeps the speed",
     {{{C4, 1}}, {{D4, 0, 0, kTonePorta, 0x10}}, {{E4, 0, 0, kTonePorta, 0}}},
     4,
     Period,
     {4608, 4608, 4608, 4608, 4608, 4544, 4480, 4480, 4480, 4416, 4352, 4352}},
    {"3xx slides the period up toward a lower note",
     {{{E4, 1}}, {{C4, 0, 0, kTonePorta, 0x20}}},
     3,
     Period,
     {4352, 4352, 4352, 4352, 4480, 4608}},
    {"volume column Fy slides toward the last note's period",
     {{{C4, 1}}, {{0, 0, 0, kPortaDown, 0x20}}, {{0, 0, 0xF1}}},
     3,
     Period,
     {4608, 4608, 4608, 4608, 4736, 4864, 4864, 4800, 4736}},
    {"X1y and X2y move the period by y on tick 0, with their memories",
     {{{C4, 1, 0, kExtraFine, 0x13}},
      {{0, 0, 0, kExtraFine, 0x10}},
      {{0, 0, 0, kExtraFine, 0x22}},
      {{0, 0, 0, kExtraFine, 0x20}},
      {{0, 0, 0, kExtraFine, 0x35}}},
     2,
     Period,
     {4605, 4605, 4602, 4602, 4604, 4604, 4606, 4606, 4606, 4606}},
    {"E1y and E2y move the period by 4y on tick 0, with their memories",
     {{{C4, 1, 0, kExt, 0x12}},
      {{0, 0, 0, kExt, 0x10}},
      {{0, 0, 0, kExt, 0x23}},
      {{0, 0, 0, kExt, 0x20}}},
     2,
     Period,
     {4600, 4600, 4592, 4592, 4604, 4604, 4616, 4616}},

    // Vibrato and tremolo
    {"4xy steps on tick 0 as well",
     {{{C4, 1, 0, kVibrato, 0x4F}}},
     6,
     PeriodOffset,
     {0, 11, 21, 27, 29, 27}},
    {"4xy moves the position by x on every tick",
     {{{C4, 1, 0, kVibrato, 0x4F}}},
     6,
     VibratoPosition,
     {4, 8, 12, 16, 20, 24}},
    {"400 keeps speed and depth",
     {{{C4, 1, 0, kVibrato, 0x4F}}, {{0, 0, 0, kVibrato, 0}}},
     2,
     PeriodOffset,
     {0, 11, 21, 27}},
    {"E42 makes the vibrato a square",
     {{{C4, 1, 0, kExt, 0x42}}, {{0, 0, 0, kVibrato, 0x8F}}},
     3,
     PeriodOffset,
     {0, 0, 0, 29, 29, 29}},
    {"7xy sets the tremolo on tick 0 and steps from tick 1",
     {{{C4, 1, 0, kTremolo, 0x4F}}},
     6,
     VolumeOffset,
     {0, 0, 22, 42, 54, 59}},
    {"volume column Ay sets the speed, By the depth and steps on later ticks",
     {{{C4, 1, 0xA4}}, {{0, 0, 0xBF}}},
     3,
     PeriodOffset,
     {0, 0, 0, 0, 0, 11}},
    {"a second vibrato step in a tick replaces the first one's offset",
     {{{C4, 1, 0xBF, kVibrato, 0x40}}},
     3,
     PeriodOffset,
     {0, 21, 29}},
    {"6xy slides the volume beside the vibrato",
     {{{C4, 1, 0x30, kVibrato, 0x4F}}, {{0, 0, 0, kVibratoSlide, 0x02}}},
     2,
     Volume,
     {32, 32, 32, 30}},

    // Volume
    {"volume column 65 at speed 6 lowers the volume by 30",
     {{{C4, 1, 0x65}}},
     6,
     Volume,
     {59, 54, 49, 44, 39, 34}},
    {"volume column 7y raises the volume on every tick",
     {{{C4, 1, 0x30}}, {{0, 0, 0x75}}},
     3,
     Volume,
     {32, 32, 32, 37, 42, 47}},
    {"volume column 8y and 9y slide on tick 0 only",
     {{{C4, 1, 0x30}}, {{0, 0, 0x85}}, {{0, 0, 0x93}}},
     2,
     Volume,
     {32, 32, 27, 27, 30, 30}},
    {"volume column 50 sets 64, 51 does nothing",
     {{{C4, 1, 0x20}}, {{0, 0, 0x50}}, {{0, 0, 0x20}}, {{0, 0, 0x51}}},
     1,
     Volume,
     {16, 64, 16, 16}},
    {"A21: up wins; A00 repeats it",
     {{{C4, 1, 0x30, kSlide, 0x21}}, {{0, 0, 0, kSlide, 0}}},
     3,
     Volume,
     {32, 34, 36, 36, 38, 40}},
    {"500 repeats the last volume slide",
     {{{C4, 1, 0x30, kSlide, 0x03}}, {{0, 0, 0, kPortaSlide, 0}}},
     3,
     Volume,
     {32, 29, 26, 26, 23, 20}},
    {"600 repeats the last volume slide",
     {{{C4, 1, 0x30, kSlide, 0x03}}, {{0, 0, 0, kVibratoSlide, 0}}},
     3,
     Volume,
     {32, 29, 26, 26, 23, 20}},
    {"a slide past 0 ends every tick at 0", {{{C4, 1, 0x12, kSlide, 0x0F}}}, 3, Volume, {2, 0, 0}},
    {"EA3 then EA0 raises the volume by 3 twice",
     {{{C4, 1, 0x30, kExt, 0xA3}}, {{0, 0, 0, kExt, 0xA0}}},
     2,
     Volume,
     {35, 35, 38, 38}},
    {"EB2 then EA0 lowers the volume by 2 twice",
     {{{C4, 1, 0x30, kExt, 0xB2}}, {{0, 0, 0, kExt, 0xA0}}},
     2,
     Volume,
     {30, 30, 28, 28}},
    {"Cxx sets the volume, 64 and above end the tick as 64",
     {{{C4, 1, 0x20}}, {{0, 0, 0, kVolume, 0x50}}, {{0, 0, 0, kVolume, 0x05}}},
     1,
     Volume,
     {16, 64, 5}},
    {"EC2 silences the channel on tick 2", {{{C4, 1, 0, kExt, 0xC2}}}, 4, Volume, {64, 64, 0, 0}},
    {"EC0 does nothing", {{{C4, 1, 0, kExt, 0xC0}}}, 4, Volume, {64, 64, 64, 64}},
    {"T21 sounds for 3 ticks and is silent for 2, across rows",
     {{{C4, 1, 0x30, kTremor, 0x21}}, {{0, 0, 0, kTremor, 0}}},
     3,
     VolumeOffset,
     {0, 0, 0, -32, -32, 0}},
    {"a silent tremor tick stays silent under a volume-column slide",
     {{{C4, 1, 0x7F, kTremor, 0x01}}},
     3,
     VoiceVolume,
     {128, 0, 0}},

    // Retriggers
    {"R01 restarts the sample on every later tick",
     {{{C4, 1, 0x30, kRetrig, 0x01}}},
     4,
     VoiceIndex,
     {0, 1, 0, 1}},
    {"R01 keeps the volume", {{{C4, 1, 0x30, kRetrig, 0x01}}}, 4, Volume, {32, 32, 32, 32}},
    {"R82 restarts every second tick without changing the volume",
     {{{C4, 1, 0x30, kRetrig, 0x82}}},
     6,
     VoiceIndex,
     {0, 0, 1, 1, 0, 0}},
    {"R82 keeps the volume", {{{C4, 1, 0x30, kRetrig, 0x82}}}, 6, Volume, {32, 32, 32, 32, 32, 32}},
    {"R00 keeps the previous volume change and interval",
     {{{C4, 1, 0x30, kRetrig, 0x12}}, {{0, 0, 0, kRetrig, 0}}},
     4,
     Volume,
     {32, 32, 31, 31, 31, 31, 30, 30}},
    {"E93 restarts on tick 3", {{{C4, 1, 0, kExt, 0x93}}}, 6, VoiceIndex, {0, 0, 0, 1, 1, 1}},
    {"E90 never restarts", {{{C4, 1, 0, kExt, 0x90}}}, 4, VoiceIndex, {0, 0, 0, 0}},

    // Panning
    {"volume column D5 on a panning of 3 stays at 0",
     {{{C4, 1, 0xD5}}},
     3,
     Panning,
     {0, 0, 0},
     PanningThree},
    {"volume column Ey slides right up to 255",
     {{{C4, 1, 0xCF}}, {{0, 0, 0xE7}}},
     3,
     Panning,
     {240, 240, 240, 247, 254, 255}},
    {"8xx and E8y set the panning",
     {{{C4, 1, 0, kPan, 0x40}}, {{0, 0, 0, kExt, 0x8F}}},
     1,
     Panning,
     {64, 240}},
    {"P04 slides left on later ticks; P00 repeats",
     {{{C4, 1, 0, kPanSlide, 0x04}}, {{0, 0, 0, kPanSlide, 0}}},
     3,
     Panning,
     {128, 124, 120, 120, 116, 112}},
    {"P0F stops at 0", {{{C4, 1, 0xC1, kPanSlide, 0x0F}}}, 3, Panning, {16, 1, 0}},
    {"PF0 stops at 255", {{{C4, 1, 0xCF, kPanSlide, 0xF0}}}, 3, Panning, {240, 255, 255}},

    // Global volume
    {"Hxy slides the global volume; H00 in another channel repeats it",
     {{{C4, 1, 0, kGlobal, 0x20}},
      {{0, 0, 0, kGlobalSlide, 0x02}},
      {{}, {0, 0, 0, kGlobalSlide, 0}}},
     3,
     GlobalVolume,
     {32, 32, 32, 32, 30, 28, 28, 26, 24}},
    {"H30 raises the global volume up to 64",
     {{{C4, 1, 0, kGlobal, 0x3E}}, {{0, 0, 0, kGlobalSlide, 0x30}}},
     3,
     GlobalVolume,
     {62, 62, 62, 62, 64, 64}},
    {"Gxx above 64 gives 64",
     {{{C4, 1, 0, kGlobal, 0x20}}, {{0, 0, 0, kGlobal, 0xFF}}},
     1,
     GlobalVolume,
     {32, 64}},

    // Envelope position
    {"L05 moves the volume envelope to tick 5",
     {{{C4, 1, 0, kEnvelope, 0x05}}},
     1,
     EnvelopeOutput,
     {48, 44, 41, 38},
     FallingEnvelope},
    {"L beyond the last point finishes the envelope at its last value",
     {{{C4, 1, 0, kEnvelope, 0x40}}},
     1,
     EnvelopeOutput,
     {16, 16, 16},
     FallingEnvelope},
    {"Lxx does nothing without a volume envelope",
     {{{C4, 1, 0, kEnvelope, 0x05}}},
     1,
     EnvelopeOutput,
     {64, 64}},
};

// Each case loads from bytes the XM writer produced, so loading is part of what is checked.
// seen[0] is the state after the song's tick 0, because the first PlayTicks runs before the first
// read.
TEST(EffectTicks, ChannelStateFollowsTheCommandTickByTick) {
  for (const TickCase& c : kTickCases) {
    XmModule m = Module(c.grid, c.speed);
    if (c.adjust != nullptr) c.adjust(m);
    TestPlayer p = PlayBytes(WriteXm(m));
    // ASSERT_TRUE returns from the whole test, so a case that fails to load hides every case after
    // it.
    ASSERT_TRUE(p) << c.name;
    std::vector<int> seen;
    for (size_t tick = 0; tick < c.expected.size(); ++tick) {
      PlayTicks(*p, 1);
      seen.push_back(c.read(*p));
    }
    EXPECT_EQ(seen, c.expected) << c.name;
  }
}

TEST(EffectTicks, MultiRetrigVolumeTable) {
  // From volume 32, one retrig with change x (Rx1 at speed 2).
  const int expected[16] = {32, 31, 30, 28, 24, 16, 21, 16, 32, 33, 34, 36, 40, 48, 48, 64};
  for (int x = 0; x < 16; ++x) {
    // The high nibble of the parameter picks the volume change, and the low nibble 1 is the
    // restart interval in ticks.
    const Grid grid = {{{C4, 1, 0x30, kRetrig, static_cast<uint8_t>(x << 4 | 1)}}};
    TestPlayer p = PlayBytes(WriteXm(Module(grid, 2)));
    ASSERT_TRUE(p);
    // Tick 0 starts the note at volume 32 from volume column 0x30; tick 1 is the first restart.
    PlayTicks(*p, 2);
    EXPECT_EQ(Volume(*p), expected[x]) << "R" << std::hex << x << "1";
  }
  // Results beyond 0..64 end the tick limited.
  const Grid up = {{{C4, 1, 0x50, kRetrig, 0xF1}}};
  TestPlayer p = PlayBytes(WriteXm(Module(up, 2)));
  ASSERT_TRUE(p);
  PlayTicks(*p, 2);
  EXPECT_EQ(Volume(*p), 64);
}

// WaveformValue takes a waveform control and a position in 0..63. The sine peaks at 127 on
// position 16 and reaches -127 on 48; the square is 127 for the first half and -127 for the
// second.
TEST(Waveforms, TellingValues) {
  const int sine[][2] = {{0, 0},   {4, 49}, {8, 90},    {16, 127},
                         {24, 90}, {32, 0}, {48, -127}, {63, -12}};
  for (const auto& s : sine) EXPECT_EQ(WaveformValue(0, s[0]), s[1]) << "sine at " << s[0];
  for (int p = 0; p < 64; ++p) {
    // The ramp falls by 4 per position, from 0 to -124 over 0..31. It then jumps to -(255 + 4p),
    // running from -383 at 32 to -507 at 63, so it never rises above 0.
    const int ramp = p < 32 ? -4 * p : -(255 + 4 * p);  // -383 .. -507 in the second half
    EXPECT_EQ(WaveformValue(1, p), ramp) << p;
    EXPECT_EQ(WaveformValue(2, p), p < 32 ? 127 : -127) << p;
    EXPECT_EQ(WaveformValue(3, p), WaveformValue(2, p)) << "no random waveform, " << p;
    EXPECT_EQ(WaveformValue(5, p), ramp) << "control 5 is the ramp, " << p;
  }
  EXPECT_EQ(WaveformValue(1, 32), -383);
  EXPECT_EQ(WaveformValue(1, 63), -507);
}

// E41 picks the ramp, and 41F at speed 1 steps the position by 1 per row with depth 15, so the 64
// vibrato rows visit every position once.
TEST(Waveforms, RampVibratoStaysAtOrBelowZeroOverTheCycle) {
  Grid grid = {{{C4, 1, 0, kExt, 0x41}}};
  for (int row = 0; row < 64; ++row) grid.push_back({{0, 0, 0, kVibrato, 0x1F}});
  TestPlayer p = PlayBytes(WriteXm(Module(grid, 1)));
  ASSERT_TRUE(p);
  // This tick plays row 0 with E41; each later tick is one vibrato row.
  PlayTicks(*p, 1);
  std::vector<int> offsets;
  for (int row = 0; row < 64; ++row) {
    PlayTicks(*p, 1);
    offsets.push_back(PeriodOffset(*p));
  }
  for (int position = 0; position < 64; ++position) {
    // The k-th vibrato row shows the waveform at position k, so the offset comes from the position
    // before that tick's step. It is depth 15 times the ramp value, shifted right by 6.
    EXPECT_EQ(offsets[position], (15 * WaveformValue(1, position)) >> 6) << position;
    EXPECT_LE(offsets[position], 0) << position;
  }
  EXPECT_EQ(*std::min_element(offsets.begin(), offsets.end()), -119);  // 15 x -507 >> 6
}

// Both forms of tone portamento that come with a note and an instrument: effect 3 with 0x10, and
// volume column F4.
TEST(EffectPitch, TonePortamentoWithANoteKeepsTheSampleRunning) {
  for (const XmCell porta : {XmCell{D4, 1, 0, kTonePorta, 0x10}, XmCell{D4, 1, 0xF4}}) {
    TestPlayer p = PlayBytes(WriteXm(Module({{{C4, 1}}, {porta}}, 3)));
    ASSERT_TRUE(p);
    // Three ticks finish row 0 at speed 3; the next tick is tick 0 of the portamento row.
    PlayTicks(*p, 3);
    const Channel& ch = First(*p);
    const Voice* voice = ch.voice;
    const int32_t position = voice->position;
    PlayTicks(*p, 1);
    // The same voice, now further along, shows the note was not restarted.
    EXPECT_EQ(ch.voice, voice) << "effect " << int{porta.effect};
    EXPECT_GT(voice->position, position) << "effect " << int{porta.effect};
    // 3xx slides; the volume column's Fy takes the new note's period at once.
    EXPECT_EQ(ch.period, porta.effect == kTonePorta ? 4608 : 4480);
    EXPECT_EQ(ch.porta_target, 4480);
    // The volume column's F4 stores 4 x 16 as the speed, 0x40, whereas 310 stores its parameter as
    // it is.
    EXPECT_EQ(ch.porta_speed, porta.effect == kTonePorta ? 0x10 : 0x40);
  }
}

// E58 writes finetune 8 into the sample object itself, so the new notes triggered on rows 1 and 2
// at speed 1 read it wherever they play.
TEST(EffectPitch, E58SetsTheFinetuneOfTheSampleForItsLaterNotes) {
  XmModule m = Module({{{C4, 1, 0, kExt, 0x58}}, {{C4, 1}}, {{}, {C4, 1}}}, 1);
  TestPlayer p = PlayBytes(WriteXm(m));
  ASSERT_TRUE(p);
  PlayTicks(*p, 1);
  EXPECT_EQ(Period(*p), 4608);  // the playing note keeps its period
  EXPECT_EQ(p->song.instruments[0].samples[0]->finetune, 8);
  PlayTicks(*p, 1);
  EXPECT_EQ(Period(*p), 4604);  // 4608 - 8 / 2
  PlayTicks(*p, 1);
  EXPECT_EQ(p->song.channels[1].period, 4604);  // on another channel too

  // The silent stand-in for a missing sample is shared by every song and
  // keeps its zero finetune.
  XmModule empty = Module({{{C4, 1, 0, kExt, 0x5F}}}, 1);
  empty.instruments[0].keymap.fill(7);  // names a slot without a sample
  TestPlayer q = PlayBytes(WriteXm(empty));
  ASSERT_TRUE(q);
  // One tick plays row 0: the note finds no sample, the channel's voice gets EmptySample, and E5F
  // must leave that shared sample's finetune alone.
  AdvanceTick(q->song, false);
  EXPECT_EQ(First(*q).voice->sample, &EmptySample);
  EXPECT_EQ(EmptySample.finetune, 0);
}

// Slides without a limit of their own stop at +-kPeriodLimit instead of
// overflowing, however long they run; the pitch there is the 100 Hz floor.
TEST(EffectPitch, EndlessSlidesStopAtThePeriodLimit) {
  // Each slide starts from a period set just short of the limit. 2FF moves 1020 per later tick
  // from 100 away, E2F and E1F move 60 per row from 10 away, and X1F moves 15 per row from 10
  // away. Each would pass the limit but ends exactly on it.
  struct Case {
    XmCell slide;
    int32_t start;
    int32_t end;
  };
  const Case cases[] = {
      {{0, 0, 0, kPortaDown, 0xFF}, kPeriodLimit - 100, kPeriodLimit},
      {{0, 0, 0, kExt, 0x2F}, kPeriodLimit - 10, kPeriodLimit},
      {{0, 0, 0, kExt, 0x1F}, -kPeriodLimit + 10, -kPeriodLimit},
      {{0, 0, 0, kExtraFine, 0x1F}, -kPeriodLimit + 10, -kPeriodLimit},
  };
  for (const Case& c : cases) {
    TestPlayer p = PlayBytes(WriteXm(Module({{{C4, 1}}, {c.slide}, {c.slide}}, 2)));
    ASSERT_TRUE(p);
    PlayTicks(*p, 2);
    // Two ticks finish row 0 at speed 2. The period written here is where rows 1 and 2, four ticks
    // in all, start sliding.
    p->song.channels[0].period = c.start;
    PlayTicks(*p, 4);
    EXPECT_EQ(Period(*p), c.end) << "effect " << int{c.slide.effect} << std::hex << " "
                                 << int{c.slide.param};
    // An integer step of 0 means that at the limit the voice advances less than one sample frame
    // per output frame.
    EXPECT_EQ(First(*p).voice->step_integer, 0u);
    EXPECT_EQ(First(*p).voice->step_fraction, 0x888888u);  // 100 / 48000 in 0.32
  }
}

// 9xx starts a note at 256 x xx when that lies before the end of the
// sample's playable data (loop start + loop length), and not at all
// otherwise.
TEST(SampleOffset, StartsInsideThePlayableDataOnly) {
  // 0x07 gives 1792, before 2000, and 0x08 gives 2048, past it. 0x04 is 1024, which must lie
  // strictly before the end, so 1024 values refuse it and 1025 accept it. A loop of 1000 ends the
  // playable data before 1024 even though the sample is longer.
  struct Case {
    int length;
    int loop_length;  // 0: the whole sample loops
    uint8_t param;
    int start;  // position at the trigger; -1: the note does not start
  };
  const Case cases[] = {
      {2000, 0, 0x07, 1792}, {2000, 0, 0x08, -1},    {1024, 0, 0x04, -1},
      {1025, 0, 0x04, 1024}, {2000, 1000, 0x04, -1}, {2000, 1025, 0x04, 1024},
  };
  for (const Case& c : cases) {
    XmModule m = Module({{{C4, 1, 0, kOffset, c.param}}}, 3);
    m.instruments[0].samples[0] = Tone(c.length);
    if (c.loop_length != 0)
      m.instruments[0].samples[0].loop_length = static_cast<uint32_t>(c.loop_length);
    TestPlayer p = PlayBytes(WriteXm(m));
    ASSERT_TRUE(p);
    // One tick plays row 0, where the note either triggers or is refused.
    AdvanceTick(p->song, false);
    const Voice& v = *First(*p).voice;
    if (c.start < 0) {
      EXPECT_EQ(v.sample, nullptr) << c.length << " " << int{c.param};
      EXPECT_EQ(v.start_offset, 0);
      // 4000 rendered frames of silence show that a refused note makes no sound at all.
      const std::vector<int16_t> out = RenderFrames(*p, 4000);
      EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t x) { return x == 0; }));
    } else {
      EXPECT_NE(v.sample, nullptr) << c.length << " " << int{c.param};
      EXPECT_EQ(v.position, c.start);
    }
  }
}

TEST(SampleOffset, MemoryAndOffsetsWithoutANoteWaitForTheNextTrigger) {
  // 900 repeats 256 x 4; 902 without a note is used by the next note.
  TestPlayer p = PlayBytes(WriteXm(Module({{{C4, 1, 0, kOffset, 0x04}},
                                           {{C4, 1, 0, kOffset, 0}},
                                           {{0, 0, 0, kOffset, 0x02}},
                                           {{C4, 1}}},
                                          1)));
  ASSERT_TRUE(p);
  // At speed 1, each AdvanceTick plays one row.
  AdvanceTick(p->song, false);
  EXPECT_EQ(First(*p).voice->position, 1024);
  AdvanceTick(p->song, false);
  EXPECT_EQ(First(*p).voice->position, 1024);
  // Row 1's new note moved the channel to voice 1 and started it at 1024 from the memory left by
  // 904.
  EXPECT_EQ(VoiceIndex(*p), 1);
  AdvanceTick(p->song, false);
  // Row 2 has 902 and no note: the 512 is kept on the voice as start_offset while the running note
  // goes on.
  EXPECT_EQ(First(*p).voice->start_offset, 512);
  AdvanceTick(p->song, false);
  // Row 3's note moves back to voice 0 and starts at the 512 stored on row 2, carried across
  // voices.
  EXPECT_EQ(VoiceIndex(*p), 0);
  EXPECT_EQ(First(*p).voice->position, 512);
}

// A new note with an offset past the sample's end does not start, and the
// channel's earlier note ends as a new note would end it: it ramps out on
// its voice and nothing of it sounds on, neither restarted from its
// beginning nor carried on at the new note's pitch.
TEST(SampleOffset, BeyondTheEndFadesOutTheEarlierNote) {
  // Row 1 asks E-4 to start at 256 x 0x10 = 4096, past the end of the 2000-value tone.
  TestPlayer p = PlayBytes(WriteXm(Module({{{C4, 1}}, {{E4, 1, 0, kOffset, 0x10}}}, 1)));
  ASSERT_TRUE(p);
  PlayTicks(*p, 1);
  const Voice& first = p->song.voices[0];
  const int32_t position = first.position;
  ASSERT_EQ(first.sample, p->song.instruments[0].samples[0]);
  AdvanceTick(p->song, false);
  // The new note still takes the other voice, as a normal trigger would.
  EXPECT_EQ(First(*p).voice, &p->song.voices[1]);
  EXPECT_EQ(p->song.voices[1].sample, nullptr);  // the channel waits on an idle voice
  EXPECT_EQ(p->song.voices[1].start_offset, 0);
  // Both gain targets of the old voice are 0, so it ramps to silence from where it already is.
  EXPECT_EQ(first.right_target, 0);
  EXPECT_EQ(first.left_target, 0);
  EXPECT_EQ(first.position, position);  // not restarted

  // Rendered: the note of row 0 sounds, then ramps out within the ramp.
  TestPlayer q = PlayBytes(WriteXm(Module({{{C4, 1}}, {{E4, 1, 0, kOffset, 0x10}}}, 1)));
  ASSERT_TRUE(q);
  // RenderFrames returns interleaved stereo, two values per frame. The indices take one tick at
  // speed 1 as 960 frames, so row 0 fills the first 960, and the old note must be silent once row
  // 1's start plus kRampFrames have passed.
  const std::vector<int16_t> out = RenderFrames(*q, 4 * 960);
  ASSERT_EQ(out.size(), 2u * 4 * 960);
  EXPECT_TRUE(std::any_of(out.begin(), out.begin() + 2 * 960, [](int16_t x) { return x != 0; }));
  EXPECT_TRUE(std::all_of(out.begin() + 2 * (960 + kRampFrames), out.end(),
                          [](int16_t x) { return x == 0; }));
}

TEST(SampleOffset, BeyondTheEndWithoutANoteLeavesTheNoteSounding) {
  // Row 1 has the same 4096 offset but no note, so nothing triggers and the offset is not kept as
  // start_offset.
  TestPlayer p = PlayBytes(WriteXm(Module({{{C4, 1}}, {{0, 0, 0, kOffset, 0x10}}}, 1)));
  ASSERT_TRUE(p);
  PlayTicks(*p, 1);
  const Voice* voice = First(*p).voice;
  PlayTicks(*p, 1);
  EXPECT_EQ(First(*p).voice, voice);
  EXPECT_NE(voice->sample, nullptr);
  EXPECT_GT(voice->right_target, 0);
  EXPECT_EQ(voice->start_offset, 0);
}

// EDy: the row's note starts on tick y with the sample's default volume and
// the cell's volume column; until then the channel plays on as before the
// row, and the panning stays as it was.
TEST(NoteDelay, ED3StartsTheNoteOnTick3) {
  // Row 0 sets volume 32 and panning 0x20, and row 1 delays E-4 by 3 ticks. Row 2 resets to C-4 at
  // 32, and row 3 repeats the delay with volume column 0x20, which gives 16.
  XmModule m = Module({{{C4, 1, 0x30, kPan, 0x20}},
                       {{E4, 1, 0, kExt, 0xD3}},
                       {{C4, 1, 0x30}},
                       {{E4, 1, 0x20, kExt, 0xD3}}},
                      6);
  // A default volume of 40, unlike the row's 32, shows which volume the delayed note takes.
  m.instruments[0].samples[0].volume = 40;
  TestPlayer p = PlayBytes(WriteXm(m));
  ASSERT_TRUE(p);
  // Six ticks finish row 0 at speed 6.
  PlayTicks(*p, 6);
  for (int tick = 0; tick < 6; ++tick) {
    PlayTicks(*p, 1);
    const bool started = tick >= 3;
    EXPECT_EQ(Period(*p), started ? 4352 : 4608) << tick;
    EXPECT_EQ(Volume(*p), started ? 40 : 32) << tick;
    // From tick 3 the delayed note plays on voice 1, while the earlier C-4 was on voice 0.
    EXPECT_EQ(VoiceIndex(*p), started ? 1 : 0) << tick;
    EXPECT_EQ(Panning(*p), 32) << tick;
  }
  // Skips row 2, the plain C-4 that resets the volume to 32.
  PlayTicks(*p, 6);
  for (int tick = 0; tick < 6; ++tick) {
    PlayTicks(*p, 1);
    EXPECT_EQ(Volume(*p), tick >= 3 ? 16 : 32) << "with volume column 0x20, tick " << tick;
  }
}

TEST(NoteDelay, NoteNeverStartsForY0OrYAtOrBeyondTheRowsTicks) {
  // With no earlier note on the channel, a delay that never fires leaves the voice without a
  // sample on every tick of the row: 0xD0 for y = 0, and 0xD6 and 0xDF at or past the row's 6
  // ticks.
  for (const uint8_t param : {0xD0, 0xD6, 0xDF}) {
    TestPlayer p = PlayBytes(WriteXm(Module({{{C4, 1, 0, kExt, param}}}, 6)));
    ASSERT_TRUE(p);
    for (int tick = 0; tick < 6; ++tick) {
      PlayTicks(*p, 1);
      EXPECT_EQ(First(*p).voice->sample, nullptr) << std::hex << int{param} << " tick " << tick;
    }
  }
  // Pattern-delay ticks count: ED8 at speed 6 with EE1 starts on tick 8.
  TestPlayer p = PlayBytes(WriteXm(Module({{{C4, 1, 0, kExt, 0xD8}, {0, 0, 0, kExt, 0xE1}}}, 6)));
  ASSERT_TRUE(p);
  // EE1 in channel 1 repeats the row once, so it lasts 12 ticks. After 8 ticks the note is still
  // waiting, and tick 8 starts it.
  PlayTicks(*p, 8);
  EXPECT_EQ(First(*p).voice->sample, nullptr);
  PlayTicks(*p, 1);
  EXPECT_NE(First(*p).voice->sample, nullptr);
}

}  // namespace
