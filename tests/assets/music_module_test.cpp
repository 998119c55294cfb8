// The music built into the demo is our own module with the profile of the
// original: 20-odd channels, about 30 patterns of 64 rows, nine instruments
// of one 8-bit sample each using all three loop types, linear frequencies,
// tempo 3 at 125 BPM, about 50 orders looping to order 0, 2 to 3 minutes long.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "player/song.h"
#include "tests/support/load_module.h"

#ifdef HAVE_MUSIC_XM

namespace {

// Each call builds a fresh copy of the embedded module's bytes, so every test loads its own
// vector.
std::vector<uint8_t> MusicBytes() { return {music_xm, music_xm + music_xm_size}; }

// Rows played from order 0 to the end of the order list: a pattern break
// (Dxx) ends its pattern early and continues at row xx of the next order.
int PlayedRows(const Song& song) {
  int rows = 0;
  // Row at which the current order starts: 0, or the row named by the previous order's pattern
  // break.
  int start = 0;
  for (int order = 0; order < song.song_length; ++order) {
    const Pattern& p = song.patterns[song.order_table[order]];
    int next_start = 0;
    int row = start;
    for (; row < p.rows; ++row) {
      bool broke = false;
      for (int c = 0; c < song.channel_count; ++c) {
        const Cell& cell = p.cells[row * song.channel_count + c];
        if (cell.effect == 0xD) {
          broke = true;
          // The parameter is read as two decimal digits, one per nibble: D12 is stored as 0x12 and
          // gives 10 * 1 + 2 = row 12. A later channel's Dxx in the same row overwrites an earlier
          // one.
          next_start = 10 * (cell.param >> 4) + (cell.param & 15);
        }
        // A position jump (Bxx) would send play to another order, and this linear walk could not
        // count the rows it skips or repeats.
        EXPECT_NE(cell.effect, 0xB) << "a position jump at order " << order << " row " << row;
      }
      // The break is taken only after every channel of the row has been scanned, so the breaking
      // row itself is played.
      if (broke) break;
    }
    // Breaking at row r counts rows start..r; otherwise the rest of the pattern. Example: start 0
    // with a break at row 31 adds 32 rows.
    rows += (row < p.rows ? row + 1 : p.rows) - start;
    start = next_start;
  }
  return rows;
}

}  // namespace

TEST(MusicModule, HeaderFollowsTheDemosProfile) {
  std::vector<uint8_t> bytes = MusicBytes();
  // Ensures the fixed-offset reads below stay inside the buffer.
  ASSERT_GT(bytes.size(), 336u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 17), "Extended Module: ");
  // The two version bytes are little-endian.
  EXPECT_EQ(bytes[58] | bytes[59] << 8, 0x0104);  // version
  EXPECT_LE(bytes.size(), 110u * 1024) << "the module should stay near 100 KB";

  auto loaded = LoadBytes(bytes);
  // ASSERT, not EXPECT: the lines after it read the loaded song.
  ASSERT_TRUE(loaded->result) << loaded->status.message;
  ASSERT_TRUE(SongModelIsSound(loaded->song));
  const Song& song = loaded->song;
  EXPECT_STRNE(loaded->title, "");
  EXPECT_GE(song.channel_count, 18);
  EXPECT_LE(song.channel_count, 24);
  EXPECT_GE(song.pattern_count, 26);
  EXPECT_LE(song.pattern_count, 36);
  EXPECT_GE(song.song_length, 44);
  EXPECT_LE(song.song_length, 56);
  EXPECT_EQ(song.restart_position, 0);
  // Bit 0 of the song flags selects the linear frequency table.
  EXPECT_EQ(song.flags & 1, 1) << "linear frequency table";
  EXPECT_EQ(song.default_tempo, 3);
  EXPECT_EQ(song.default_bpm, 125);
  for (int p = 0; p < song.pattern_count; ++p) EXPECT_EQ(song.patterns[p].rows, 64) << "pattern " << p;

  // A pattern that no order names would count toward pattern_count but never sound.
  std::vector<bool> used(song.pattern_count, false);
  for (int i = 0; i < song.song_length; ++i) used[song.order_table[i]] = true;
  for (int p = 0; p < song.pattern_count; ++p) EXPECT_TRUE(used[p]) << "pattern " << p << " is never played";
}

TEST(MusicModule, NineInstrumentsOfOneUnpacked8BitSampleUseEveryLoopType) {
  auto loaded = LoadBytes(MusicBytes());
  ASSERT_TRUE(loaded->result) << loaded->status.message;
  const Song& song = loaded->song;
  ASSERT_EQ(song.instrument_count, 9);
  std::set<int> loop_types;
  bool sustain = false, loop = false, panning = false, auto_vibrato = false;
  for (int i = 0; i < song.instrument_count; ++i) {
    const Instrument& in = song.instruments[i];
    int count = 0;
    // Counts the non-null sample slots. Exactly one is required, and the next line reads it from
    // slot 0.
    for (const Sample* s : in.samples) count += s != nullptr;
    ASSERT_EQ(count, 1) << "instrument " << i + 1;
    const Sample& s = *in.samples[0];
    EXPECT_EQ(s.is16bit, 0) << "instrument " << i + 1;
    EXPECT_NE(s.packing, 0xAD) << "instrument " << i + 1;
    EXPECT_GT(s.length, 0) << "instrument " << i + 1;
    loop_types.insert(s.loop_type);
    // Each of these four flags needs only one instrument with the feature, so they are ORed across
    // the loop.
    sustain = sustain || (in.volume_envelope.type & (ENVELOPE_ON | ENVELOPE_SUSTAIN)) == 3;
    loop = loop || (in.volume_envelope.type & (ENVELOPE_ON | ENVELOPE_LOOP)) == 5;
    panning = panning || (in.panning_envelope.type & ENVELOPE_ON);
    auto_vibrato = auto_vibrato || (in.vibrato_depth > 0 && in.vibrato_rate > 0);
  }
  EXPECT_EQ(loop_types, (std::set<int>{0, 1, 2})) << "none, forward and ping-pong";
  EXPECT_TRUE(sustain) << "a volume envelope with a sustain point";
  EXPECT_TRUE(loop) << "a volume envelope with a loop";
  EXPECT_TRUE(panning) << "a panning envelope";
  EXPECT_TRUE(auto_vibrato) << "an instrument with auto-vibrato";
}

// The effects the player implements that the music exercises; the volume
// column counts by its command (high four bits).
TEST(MusicModule, UsesTheEffectsThePlayerPlays) {
  auto loaded = LoadBytes(MusicBytes());
  ASSERT_TRUE(loaded->result) << loaded->status.message;
  const Song& song = loaded->song;
  std::set<std::string> seen;
  for (int p = 0; p < song.pattern_count; ++p) {
    const Pattern& pattern = song.patterns[p];
    for (int i = 0; i < pattern.rows * song.channel_count; ++i) {
      const Cell& c = pattern.cells[i];
      // Effect 0 with a zero parameter is an empty cell; only a non-zero parameter counts as an
      // arpeggio.
      if (c.effect == 0 && c.param != 0) seen.insert("0xy");
      const char* names = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
      // Effect numbers map to one digit or letter: 10 is A, 25 is P, 27 is R, 29 is T.
      if (c.effect > 0 && c.effect < 36) seen.insert(std::string(1, names[c.effect]));
      // Extended effects are keyed by the parameter's high nibble, so E9x becomes "E9".
      if (c.effect == 0xE) seen.insert("E" + std::string(1, names[c.param >> 4]));
      // Volume-column bytes 0x10..0x50 set the volume. From 0x60 up, the high nibble names the
      // command, so 0x6x is "v6" and 0xCx is "vC".
      if (c.volume >= 0x10 && c.volume <= 0x50) seen.insert("v set");
      if (c.volume >= 0x60) seen.insert("v" + std::string(1, names[c.volume >> 4]));
    }
  }
  for (const char* effect : {"0xy", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "D", "E9", "EC", "ED", "P",
                             "R", "T", "v set", "v6", "v7", "vC"}) {
    EXPECT_TRUE(seen.count(effect)) << "the music never uses " << effect;
  }
}

TEST(MusicModule, PlaysBetweenTwoAndThreeMinutesBeforeItLoops) {
  auto loaded = LoadBytes(MusicBytes());
  ASSERT_TRUE(loaded->result) << loaded->status.message;
  const Song& song = loaded->song;
  // Tempo and BPM stay as in the header: the music sets neither.
  for (int p = 0; p < song.pattern_count; ++p) {
    for (int i = 0; i < song.patterns[p].rows * song.channel_count; ++i) {
      EXPECT_NE(song.patterns[p].cells[i].effect, 0xF) << "pattern " << p;
    }
  }
  // Each tick lasts 2.5 / BPM seconds, so at tempo 3 and 125 BPM a row takes 0.06 s. The 120..180
  // s window is therefore 2000..3000 played rows.
  const double seconds = PlayedRows(song) * song.default_tempo * 2.5 / song.default_bpm;
  EXPECT_GE(seconds, 120);
  EXPECT_LE(seconds, 180);
}

#endif  // HAVE_MUSIC_XM
