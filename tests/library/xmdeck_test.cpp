// The library's contract as xmdeck.h states it, through its exported
// functions only: every error code with its message, null and empty
// buffers, the same PCM whatever the render sizes, floats that are the
// 16-bit samples before rounding, the play-once end, jumps, the queries and
// the levels, loads from memory and from files alike.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/temp_file.h"
#include "tests/support/xm_writer.h"
#include "xmdeck.h"

// Defined with C linkage in xmdeck_c99.c, which is compiled as C99, so the C++ test can call it
// and compare its PCM.
extern "C" int XmdeckFromC99(const void* data, size_t size, int16_t* out, int frames);

namespace {

// 2880 frames a row is the unit for every length, position and render size below. For example, the
// four-row patterns last 11520 frames.
constexpr int kRowFrames = 3 * 960;  // speed 3 at 125 BPM: 3 ticks of 120000 / 125 frames

// Lets unique_ptr release the handle through xmdeck_free, so each Deck is freed when its test
// scope ends, also after a failed ASSERT.
struct DeckFree {
  void operator()(xmdeck* deck) const { xmdeck_free(deck); }
};
using Deck = std::unique_ptr<xmdeck, DeckFree>;

// 64 16-bit values rising by 375 from -12000 to 11625. Looped forward over all 64 values the note
// sustains; unlooped it plays once and falls silent.
XmSample Saw(bool looped) {
  XmSample s;
  s.format = XmFormat::PCM16;
  for (int i = 0; i < 64; ++i) s.values.push_back(static_cast<int16_t>(-12000 + 375 * i));
  if (looped) {
    s.loop_type = 1;
    s.loop_length = 64;
  }
  s.panning = 64;  // off centre: the two rule sets pan differently
  s.name = "saw";
  return s;
}

// `orders` order positions over two 4-row patterns at speed 3: pattern 0
// plays the saw on channel 1 at row 0 (and a new note on row 2), pattern 1
// is empty. `jump_back` ends pattern 1 with B00.
XmModule TwoPatterns(std::vector<uint8_t> orders, bool looped, bool jump_back = false) {
  XmModule m = OneSampleModule(Saw(looped));
  // Padded with spaces so that the title query's trimming shows in DescribeTheSong.
  m.title = "  two patterns ";
  m.channels = 2;
  m.tempo = 3;
  m.orders = std::move(orders);
  m.patterns.assign(2, XmPattern{});
  // The grid is indexed [row][channel]: 4 rows of 2 cells each.
  for (XmPattern& p : m.patterns) {
    p.rows = 4;
    p.grid.assign(4, std::vector<XmCell>(2));
  }
  m.patterns[0].grid[0][0] = {49, 1, 0, 0, 0};
  m.patterns[0].grid[2][0] = {56, 1, 0, 0, 0};
  // B00 sits in the second channel on the last row of pattern 1 and jumps back to order 0.
  if (jump_back) m.patterns[1].grid[3][1] = {0, 0, 0, 0xB, 0};
  m.instruments[0].name = "Lead";
  return m;
}

// Uses EXPECT because gtest's ASSERT macros need a void function. A failed load is recorded and
// the deck is still returned.
Deck LoadedDeck(const std::vector<uint8_t>& bytes, unsigned flags = 0) {
  Deck deck(xmdeck_new());
  EXPECT_NE(deck, nullptr);
  EXPECT_EQ(xmdeck_load_memory(deck.get(), bytes.data(), bytes.size(), flags), XMDECK_OK)
      << xmdeck_message(deck.get());
  return deck;
}

// Renders everything a play-once song has, `chunk` frames per call.
std::vector<int16_t> RenderAll(xmdeck* deck, int chunk) {
  std::vector<int16_t> pcm;
  std::vector<int16_t> buffer(2 * static_cast<size_t>(chunk));
  for (;;) {
    const int n = xmdeck_render_s16(deck, buffer.data(), chunk);
    EXPECT_GE(n, 0);
    // A zero return means the previous call ended exactly at the song's end, as when the length is
    // a multiple of chunk.
    if (n <= 0) break;
    pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + 2 * n);
    // A short call marks the end. For example, 23040 frames in chunks of 4096 give five full
    // calls, then 2560 frames, then 0.
    if (n < chunk) {
      EXPECT_EQ(xmdeck_render_s16(deck, buffer.data(), chunk), 0) << "frames after the end";
      break;
    }
  }
  return pcm;
}

// For stretches known to lie inside the song: anything short of the full count fails.
std::vector<int16_t> Render(xmdeck* deck, int frames) {
  std::vector<int16_t> pcm(2 * static_cast<size_t>(frames));
  EXPECT_EQ(xmdeck_render_s16(deck, pcm.data(), frames), frames);
  return pcm;
}

bool Silent(const std::vector<int16_t>& pcm) {
  for (int16_t s : pcm) {
    if (s != 0) return false;
  }
  return true;
}

// ---- Errors -------------------------------------------------------------------

struct RefusalCase {
  const char* what;
  std::vector<uint8_t> bytes;
  unsigned flags;
  int code;
  // A substring that xmdeck_message must contain after the refused load.
  const char* message_part;
};

std::vector<RefusalCase> Refusals() {
  const XmModule good = TwoPatterns({0, 1}, true);
  std::vector<RefusalCase> cases;
  // Each edited case starts from a copy of the good module, applies one change and writes the
  // result to bytes.
  auto edited = [&](const char* what, auto edit, unsigned flags, int code, const char* part) {
    XmModule m = good;
    edit(m);
    cases.push_back({what, WriteXm(m), flags, code, part});
  };
  cases.push_back({"no bytes", {}, 0, XMDECK_ERROR_FORMAT, "empty"});
  // Six bytes that are not a module are expected to be reported as a song length of 0.
  cases.push_back({"text", {'n', 'o', 't', ' ', 'x', 'm'}, 0, XMDECK_ERROR_FORMAT, "song length 0"});
  edited("song length 257", [](XmModule& m) { m.song_length = 257; }, 0, XMDECK_ERROR_FORMAT,
         "song length 257 is not 1..256");
  edited("no pattern", [](XmModule& m) { m.pattern_count = 0; }, 0, XMDECK_ERROR_FORMAT, "no pattern");
  edited("65 channels", [](XmModule& m) { m.channels = 65; }, 0, XMDECK_ERROR_FORMAT, "channel count 65");
  edited("sample header of 41 bytes", [](XmModule& m) { m.instruments[0].sample_header_size = 41; }, 0,
         XMDECK_ERROR_FORMAT, "sample header size of 41");
  // Saw is 16-bit and the field counts bytes, so 2^23 bytes make the 4194304 (2^22) samples named
  // in the message.
  edited("sample of 2^22 samples", [](XmModule& m) { m.instruments[0].samples[0].length_field = 1 << 23; },
         0, XMDECK_ERROR_LIMIT, "4194304 samples");
  // 17 samples in one instrument are refused only when XMDECK_NATIVE is set.
  edited("17 samples, native", [](XmModule& m) { m.instruments[0].samples.resize(17); }, XMDECK_NATIVE,
         XMDECK_ERROR_LIMIT, "17 samples");
  // 200 patterns x 65535 rows x 64 channels come to 838,848,000 cells, which the library refuses
  // as out of memory.
  edited("patterns past the memory cap",
         [](XmModule& m) {
           m.channels = 64;
           m.patterns.assign(200, XmPattern{});
           for (XmPattern& p : m.patterns) p.rows = 65535;
         },
         0, XMDECK_ERROR_MEMORY, "out of memory");
  // 4 is not a known flag bit; the message gives it in hex.
  cases.push_back({"unknown flag", WriteXm(good), 4, XMDECK_ERROR_ARGUMENT, "unknown flags 0x4"});
  return cases;
}

TEST(XmdeckErrors, RefusedModulesGiveTheirCodeAndMessageAndLeaveNoSong) {
  for (const RefusalCase& c : Refusals()) {
    for (bool from_file : {false, true}) {
      // Loading a song first shows that a failed load also removes the song already there.
      Deck deck = LoadedDeck(WriteXm(TwoPatterns({0}, true)));  // a song that the failure replaces
      int code;
      if (from_file) {
        TempFile file(c.bytes);
        code = xmdeck_load_file(deck.get(), file.path(), c.flags);
      } else {
        const uint8_t none = 0;
        code = xmdeck_load_memory(deck.get(), c.bytes.empty() ? &none : c.bytes.data(), c.bytes.size(),
                                  c.flags);
      }
      const std::string where = std::string(c.what) + (from_file ? " (file)" : " (memory)");
      EXPECT_EQ(code, c.code) << where;
      EXPECT_NE(std::string(xmdeck_message(deck.get())).find(c.message_part), std::string::npos)
          << where << ": " << xmdeck_message(deck.get());
      // After the failure, queries and renders report NO_SONG rather than playing the earlier
      // song.
      EXPECT_EQ(xmdeck_channels(deck.get()), XMDECK_ERROR_NO_SONG) << where;
      int16_t pcm[2];
      EXPECT_EQ(xmdeck_render_s16(deck.get(), pcm, 1), XMDECK_ERROR_NO_SONG) << where;
    }
  }
}

TEST(XmdeckErrors, FilesThatCannotBeReadGiveTheSystemsReason) {
  Deck deck(xmdeck_new());
  // The first two messages are the system's own texts for a missing path and a directory;
  // "/dev/null" is refused as a non-regular file.
  const struct {
    const char* path;
    const char* message;
  } cases[] = {
      {"/nonexistent/song.xm", "No such file or directory"},
      {"/tmp", "Is a directory"},
      {"/dev/null", "not a regular file"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(xmdeck_load_file(deck.get(), c.path, 0), XMDECK_ERROR_OPEN) << c.path;
    EXPECT_STREQ(xmdeck_message(deck.get()), c.message) << c.path;
  }
  EXPECT_EQ(xmdeck_load_file(deck.get(), nullptr, 0), XMDECK_ERROR_ARGUMENT);
  EXPECT_EQ(xmdeck_load_memory(deck.get(), nullptr, 10, 0), XMDECK_ERROR_ARGUMENT);
  // Flags are checked before the file is opened: flag 8 with "/dev/null" gives ARGUMENT, not OPEN.
  EXPECT_EQ(xmdeck_load_file(deck.get(), "/dev/null", 8), XMDECK_ERROR_ARGUMENT) << "flags first";
}

TEST(XmdeckErrors, AFileLargerThanTheLimitIsRefusedUnread) {
  char name[] = "/tmp/xmdeck_big_XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  // 512 MiB plus one byte (536,870,913). ftruncate extends the file without writing data, and the
  // load must refuse it on its size alone.
  ASSERT_EQ(ftruncate(fd, (off_t{512} << 20) + 1), 0);  // sparse: nothing is written
  close(fd);
  Deck deck(xmdeck_new());
  EXPECT_EQ(xmdeck_load_file(deck.get(), name, 0), XMDECK_ERROR_LIMIT);
  EXPECT_NE(std::string(xmdeck_message(deck.get())).find("larger than"), std::string::npos);
  std::remove(name);
}

TEST(XmdeckErrors, EveryCallNeedsAHandleAndASong) {
  int16_t s16[2] = {};
  float f32[2] = {};
  xmdeck_position position;
  xmdeck_levels levels;
  EXPECT_EQ(xmdeck_load_memory(nullptr, s16, 4, 0), XMDECK_ERROR_ARGUMENT);
  EXPECT_EQ(xmdeck_load_file(nullptr, "x.xm", 0), XMDECK_ERROR_ARGUMENT);
  EXPECT_EQ(xmdeck_render_s16(nullptr, s16, 1), XMDECK_ERROR_ARGUMENT);
  EXPECT_EQ(xmdeck_render_float(nullptr, f32, 1), XMDECK_ERROR_ARGUMENT);
  EXPECT_EQ(xmdeck_jump(nullptr, 0), XMDECK_ERROR_ARGUMENT);
  EXPECT_EQ(xmdeck_channels(nullptr), XMDECK_ERROR_ARGUMENT);
  EXPECT_EQ(xmdeck_length(nullptr), XMDECK_ERROR_ARGUMENT);
  EXPECT_EQ(xmdeck_get_position(nullptr, &position), XMDECK_ERROR_ARGUMENT);
  EXPECT_EQ(xmdeck_get_levels(nullptr, &levels), XMDECK_ERROR_ARGUMENT);
  // Without a handle, pointer-returning calls give null and integer calls give ARGUMENT.
  // xmdeck_free accepts null.
  EXPECT_EQ(xmdeck_title(nullptr), nullptr);
  EXPECT_STREQ(xmdeck_message(nullptr), "no handle");
  xmdeck_free(nullptr);

  Deck deck(xmdeck_new());
  xmdeck* d = deck.get();
  // A fresh handle's message stays empty until a call fails; the failing render on the next line
  // sets it.
  EXPECT_STREQ(xmdeck_message(d), "");
  EXPECT_EQ(xmdeck_render_s16(d, s16, 1), XMDECK_ERROR_NO_SONG);
  EXPECT_STREQ(xmdeck_message(d), "no song loaded");
  EXPECT_EQ(xmdeck_render_float(d, f32, 1), XMDECK_ERROR_NO_SONG);
  EXPECT_EQ(xmdeck_jump(d, 0), XMDECK_ERROR_NO_SONG);
  // The four counters share the signature int(const xmdeck*), so one loop over function pointers
  // checks them all.
  for (int (*count)(const xmdeck*) :
       {xmdeck_channels, xmdeck_orders, xmdeck_patterns, xmdeck_instruments}) {
    EXPECT_EQ(count(d), XMDECK_ERROR_NO_SONG);
  }
  EXPECT_EQ(xmdeck_samples(d, 0), XMDECK_ERROR_NO_SONG);
  EXPECT_EQ(xmdeck_length(d), XMDECK_ERROR_NO_SONG);
  EXPECT_EQ(xmdeck_get_position(d, &position), XMDECK_ERROR_NO_SONG);
  EXPECT_EQ(xmdeck_get_levels(d, &levels), XMDECK_ERROR_NO_SONG);
  EXPECT_EQ(xmdeck_title(d), nullptr);
  EXPECT_EQ(xmdeck_rules(d), nullptr);
  EXPECT_EQ(xmdeck_instrument_name(d, 0), nullptr);
}

TEST(XmdeckErrors, EachCodeHasItsText) {
  const struct {
    int code;
    const char* text;
  } texts[] = {
      {XMDECK_OK, "no error"},
      {XMDECK_ERROR_ARGUMENT, "invalid argument"},
      {XMDECK_ERROR_NO_SONG, "no song loaded"},
      {XMDECK_ERROR_OPEN, "cannot open or read the file"},
      {XMDECK_ERROR_FORMAT, "not an XM module this player plays"},
      {XMDECK_ERROR_LIMIT, "past the player's limits"},
      {XMDECK_ERROR_MEMORY, "out of memory"},
      {-7, "unknown error code"},
      {1, "unknown error code"},
  };
  // Codes outside the defined set, negative or positive, fall back to one text.
  for (const auto& t : texts) EXPECT_STREQ(xmdeck_error_text(t.code), t.text) << t.code;
  EXPECT_STREQ(xmdeck_version(), XMDECK_VERSION_STRING);
}

// ---- Rendering ----------------------------------------------------------------

TEST(XmdeckRender, NullAndEmptyBuffersChangeNothing) {
  const std::vector<uint8_t> bytes = WriteXm(TwoPatterns({0, 1, 0}, true));
  Deck deck = LoadedDeck(bytes);
  Deck reference = LoadedDeck(bytes);
  // A zero frame count returns 0 even with a null buffer; a positive count with a null buffer is
  // refused.
  EXPECT_EQ(xmdeck_render_s16(deck.get(), nullptr, 0), 0);
  EXPECT_EQ(xmdeck_render_float(deck.get(), nullptr, 0), 0);
  int16_t pcm[8];
  EXPECT_EQ(xmdeck_render_s16(deck.get(), pcm, 0), 0);
  EXPECT_EQ(xmdeck_render_s16(deck.get(), nullptr, 5), XMDECK_ERROR_ARGUMENT);
  EXPECT_STREQ(xmdeck_message(deck.get()), "no output buffer");
  EXPECT_EQ(xmdeck_render_float(deck.get(), nullptr, 5), XMDECK_ERROR_ARGUMENT);
  EXPECT_EQ(xmdeck_render_s16(deck.get(), pcm, -1), XMDECK_ERROR_ARGUMENT);
  EXPECT_STREQ(xmdeck_message(deck.get()), "a negative frame count");
  // Set to non-zero first so the call is seen to write zeros before any frame has been rendered.
  xmdeck_levels levels{1, 1, 1, 1};
  EXPECT_EQ(xmdeck_get_levels(deck.get(), &levels), XMDECK_OK);
  EXPECT_EQ(levels.left + levels.right + levels.peak_left + levels.peak_right, 0);
  // Comparing with an untouched deck proves that neither the refused calls nor the zero-frame
  // calls advanced the song.
  EXPECT_EQ(RenderAll(deck.get(), 4096), RenderAll(reference.get(), 4096))
      << "the refused calls moved the song on";
}

TEST(XmdeckRender, AnyRenderSizeGivesTheSamePcm) {
  // Five orders of four rows: 20 rows, 57600 stereo frames.
  const std::vector<uint8_t> bytes = WriteXm(TwoPatterns({0, 1, 0, 0, 1}, true));
  Deck first = LoadedDeck(bytes);
  const std::vector<int16_t> reference = RenderAll(first.get(), 1);
  ASSERT_EQ(reference.size(), 2u * 20 * kRowFrames);
  EXPECT_FALSE(Silent(reference));
  for (int chunk : {7, 1024, 100000}) {
    Deck deck = LoadedDeck(bytes);
    EXPECT_EQ(RenderAll(deck.get(), chunk), reference) << chunk << " frames a call";
  }
  // Mixed sizes, and the same from a file.
  TempFile file(bytes);
  Deck from_file(xmdeck_new());
  ASSERT_EQ(xmdeck_load_file(from_file.get(), file.path(), 0), XMDECK_OK);
  std::vector<int16_t> mixed;
  // chunk * 3 % 5003 yields 1, 3, 9, ... 2187, then 1558, 4674: small, large and uneven sizes that
  // cross block and row edges.
  for (int chunk = 1; mixed.size() < reference.size(); chunk = chunk * 3 % 5003) {
    std::vector<int16_t> pcm(2 * static_cast<size_t>(chunk));
    const int n = xmdeck_render_s16(from_file.get(), pcm.data(), chunk);
    // A song that ended early would return 0 here, and the loop would otherwise never finish.
    ASSERT_GT(n, 0);
    mixed.insert(mixed.end(), pcm.begin(), pcm.begin() + 2 * n);
  }
  EXPECT_EQ(mixed, reference);
}

TEST(XmdeckRender, FloatsAreTheSixteenBitSamplesBeforeRounding) {
  const std::vector<uint8_t> bytes = WriteXm(TwoPatterns({0, 1, 0}, true));
  Deck deck = LoadedDeck(bytes);
  const std::vector<int16_t> s16 = RenderAll(deck.get(), 1000);
  Deck floats = LoadedDeck(bytes);
  std::vector<float> f32(s16.size());
  // Alternating with 16-bit calls: the two continue one another.
  size_t at = 0;
  // Float and 16-bit calls alternate on the same deck with 333 frames each, checking that one kind
  // continues where the other stopped.
  for (int call = 0; at < s16.size() / 2; ++call) {
    const int chunk = 333;
    int n;
    if (call % 2 == 0) {
      n = xmdeck_render_float(floats.get(), f32.data() + 2 * at, chunk);
    } else {
      std::vector<int16_t> pcm(2 * chunk);
      n = xmdeck_render_s16(floats.get(), pcm.data(), chunk);
      // 16-bit results are scaled by 1/32768 so that both halves are compared on the float scale.
      for (int i = 0; i < 2 * n; ++i) f32[2 * at + i] = pcm[i] / 32768.0f;
    }
    ASSERT_GT(n, 0);
    at += static_cast<size_t>(n);
  }
  ASSERT_EQ(at, s16.size() / 2);
  for (size_t i = 0; i < s16.size(); ++i) {
    ASSERT_LE(std::fabs(f32[i] * 32768.0f - s16[i]), 0.5f) << "sample " << i;
    ASSERT_GE(f32[i], -1.0f);
    ASSERT_LT(f32[i], 1.0f);
  }
}

TEST(XmdeckRender, APlayOnceSongEndsWithFewerFramesWhereItsLengthSays) {
  // The end of the order list, and a jump back to a row already played:
  // both end after the last row, 8 rows in.
  for (bool jump_back : {false, true}) {
    Deck deck = LoadedDeck(WriteXm(TwoPatterns({0, 1}, true, jump_back)));
    EXPECT_EQ(xmdeck_length(deck.get()), 8 * kRowFrames);
    // Prefilled with 77 so that any frame written past the returned count shows.
    std::vector<int16_t> pcm(2 * 10 * kRowFrames, 77);
    // Orders {0, 1} of four rows give 8 rows: 23040 of the 28800 frames asked.
    EXPECT_EQ(xmdeck_render_s16(deck.get(), pcm.data(), 10 * kRowFrames), 8 * kRowFrames) << jump_back;
    EXPECT_EQ(pcm[2 * 8 * kRowFrames], 77) << "a frame past the end was written";
    EXPECT_EQ(xmdeck_render_s16(deck.get(), pcm.data(), 100), 0);
    EXPECT_EQ(xmdeck_render_float(deck.get(), reinterpret_cast<float*>(pcm.data()), 100), 0);
  }
  // Looping, the same song plays on: the jump back, or the restart position.
  for (bool jump_back : {false, true}) {
    Deck deck = LoadedDeck(WriteXm(TwoPatterns({0, 1}, true, jump_back)), XMDECK_LOOP);
    EXPECT_EQ(xmdeck_length(deck.get()), 8 * kRowFrames) << "the length is the play-once pass's";
    const std::vector<int16_t> pass1 = Render(deck.get(), 8 * kRowFrames);
    const std::vector<int16_t> pass2 = Render(deck.get(), 8 * kRowFrames);
    EXPECT_FALSE(Silent(pass2));
    xmdeck_position position;
    ASSERT_EQ(xmdeck_get_position(deck.get(), &position), XMDECK_OK);
    EXPECT_EQ(position.frame, 16 * kRowFrames) << "time counts on as the song loops";
  }
}

TEST(XmdeckRender, ASongWithoutAnEndWithinAnHourHasLengthZero) {
  XmModule m = TwoPatterns({0}, true);
  m.tempo = 31;
  // A tick is 120000 / 32 = 3750 frames.
  m.bpm = 32;  // 31 x 3750 frames, 2.4 seconds a row
  m.patterns[0].rows = 2000;
  // 2000 rows of 116,250 frames are about 4843 s, past an hour, so the length is 0.
  m.patterns[0].grid.resize(2000, std::vector<XmCell>(2));
  Deck deck = LoadedDeck(WriteXm(m));
  EXPECT_EQ(xmdeck_length(deck.get()), 0);
  m.patterns[0].rows = 1400;  // 56.5 minutes
  m.patterns[0].grid.resize(1400);
  Deck shorter = LoadedDeck(WriteXm(m));
  // 1400 x 31 x 3750 = 162,750,000 frames, which is 3390.6 s at 48 kHz.
  EXPECT_EQ(xmdeck_length(shorter.get()), int64_t{1400} * 31 * 3750);
}

// ---- Jumps and position -------------------------------------------------------

TEST(XmdeckJump, TheNextFrameIsTheRowJumpedTo) {
  // An unlooped saw dies out within a row, so after it what plays depends
  // only on where the song stands. The engine mixes in blocks of 1024 frames
  // from the start and from a jump, and a ramp split at a block's edge may
  // round a unit apart: at 234 BPM (512 frames a tick) a pattern is exactly
  // 6 blocks, so the rows jumped to and those of the whole song start on a
  // block's edge alike.
  constexpr int kPattern = 4 * 3 * 512;
  // Order 0 plays the empty pattern 1; order 1 plays the notes of pattern 0. The saw is unlooped.
  XmModule m = TwoPatterns({1, 0, 1, 1}, false);
  m.bpm = 234;
  const std::vector<uint8_t> bytes = WriteXm(m);
  Deck reference = LoadedDeck(bytes);
  const std::vector<int16_t> whole = RenderAll(reference.get(), 4096);
  ASSERT_EQ(whole.size(), 2u * 4 * kPattern);
  // Frames 6144..12287 of the whole render: order 1 as the uninterrupted pass plays it.
  const std::vector<int16_t> order1(whole.begin() + 2 * kPattern, whole.begin() + 2 * 2 * kPattern);
  ASSERT_FALSE(Silent(order1));

  Deck deck = LoadedDeck(bytes);
  // 1500 frames stops inside the second block (1024..2047), so the jump happens mid-block.
  Render(deck.get(), 1500);  // into the middle of a block
  ASSERT_EQ(xmdeck_jump(deck.get(), 1), XMDECK_OK);
  xmdeck_position position;
  ASSERT_EQ(xmdeck_get_position(deck.get(), &position), XMDECK_OK);
  EXPECT_EQ(position.order, 1);
  EXPECT_EQ(position.pattern, 0);
  EXPECT_EQ(position.row, 0);
  // After a jump, the frame counter is the play-once frame of the target order (6144), not the
  // 1500 frames already rendered.
  EXPECT_EQ(position.frame, kPattern) << "where the play-once pass reaches order 1";
  EXPECT_EQ(Render(deck.get(), kPattern), order1);
  ASSERT_EQ(xmdeck_get_position(deck.get(), &position), XMDECK_OK);
  EXPECT_EQ(position.frame, 2 * kPattern);
  // At 48 kHz, 48 frames make a millisecond: 12288 frames are 256 ms.
  EXPECT_EQ(position.time_ms, 2 * kPattern / 48);

  // Past the end of a play-once song, a jump plays it again from there.
  RenderAll(deck.get(), 4096);
  ASSERT_EQ(xmdeck_jump(deck.get(), 1), XMDECK_OK);
  // Orders 1..3 again, identical to the tail of the whole pass.
  EXPECT_EQ(RenderAll(deck.get(), 999), std::vector<int16_t>(whole.begin() + 2 * kPattern, whole.end()));

  // The song has four orders, so 4 is past the last.
  EXPECT_EQ(xmdeck_jump(deck.get(), 4), XMDECK_ERROR_ARGUMENT);
  EXPECT_STREQ(xmdeck_message(deck.get()), "order 4 is not 0..3");
  EXPECT_EQ(xmdeck_jump(deck.get(), -1), XMDECK_ERROR_ARGUMENT);
}

TEST(XmdeckJump, PositionFollowsTheRowsAndTheTime) {
  // Order 0 plays the empty pattern 1, and order 1 plays pattern 0.
  Deck deck = LoadedDeck(WriteXm(TwoPatterns({1, 0}, true)));
  xmdeck_position position;
  ASSERT_EQ(xmdeck_get_position(deck.get(), &position), XMDECK_OK);
  EXPECT_EQ(position.order, 0);
  EXPECT_EQ(position.pattern, 1);
  EXPECT_EQ(position.row, 0);
  EXPECT_EQ(position.frame, 0);
  // 5 blocks of 1024 frames end in row 1 (2880..5759), 6 blocks in row 2.
  Render(deck.get(), 5 * 1024);
  ASSERT_EQ(xmdeck_get_position(deck.get(), &position), XMDECK_OK);
  EXPECT_EQ(position.row, 1);
  EXPECT_EQ(position.speed, 3);
  EXPECT_EQ(position.bpm, 125);
  EXPECT_EQ(position.frame, 5 * 1024);
  EXPECT_EQ(position.time_ms, 5 * 1024 / 48);
  // 11520 - 5120 + 1 = 6401 frames bring the total to 11521, one frame into order 1.
  Render(deck.get(), 4 * kRowFrames - 5 * 1024 + 1);  // the first frame of order 1
  ASSERT_EQ(xmdeck_get_position(deck.get(), &position), XMDECK_OK);
  EXPECT_EQ(position.order, 1);
  EXPECT_EQ(position.pattern, 0);
  EXPECT_EQ(position.row, 0);
  EXPECT_EQ(position.frame, 4 * kRowFrames + 1);
  EXPECT_EQ(xmdeck_get_position(deck.get(), nullptr), XMDECK_ERROR_ARGUMENT);
}

// ---- Queries ------------------------------------------------------------------

TEST(XmdeckQueries, DescribeTheSong) {
  // Pattern 2 is absent from the file, so the library fills it with empty rows.
  XmModule m = TwoPatterns({0, 1, 2}, true);  // order 2 names a pattern the file lacks
  // The \x01 and \xff bytes are expected as two spaces and the trailing spaces dropped, giving
  // "Lead  tone".
  m.instruments[0].name = "Lead\x01\xfftone   ";
  XmInstrument unnamed;
  m.instruments.push_back(unnamed);
  // A copy of instrument 0 with its looped saw, plus an unlooped second sample whose name stops at
  // the embedded NUL.
  XmInstrument two = m.instruments[0];
  two.name = "";
  two.samples.push_back(Saw(false));
  two.samples[1].name = std::string("short\0hidden", 12);
  m.instruments.push_back(two);
  Deck deck = LoadedDeck(WriteXm(m));
  xmdeck* d = deck.get();
  EXPECT_STREQ(xmdeck_title(d), "two patterns");
  EXPECT_STREQ(xmdeck_rules(d), "ft2");
  EXPECT_EQ(xmdeck_channels(d), 2);
  EXPECT_EQ(xmdeck_orders(d), 3);
  EXPECT_EQ(xmdeck_patterns(d), 2);
  EXPECT_EQ(xmdeck_instruments(d), 3);
  EXPECT_STREQ(xmdeck_instrument_name(d, 0), "Lead  tone");
  EXPECT_STREQ(xmdeck_instrument_name(d, 1), "");
  EXPECT_STREQ(xmdeck_instrument_name(d, 2), "");
  EXPECT_EQ(xmdeck_instrument_name(d, 3), nullptr);
  EXPECT_EQ(xmdeck_instrument_name(d, -1), nullptr);
  EXPECT_EQ(xmdeck_samples(d, 0), 1);
  EXPECT_EQ(xmdeck_samples(d, 1), 0);
  EXPECT_EQ(xmdeck_samples(d, 2), 2);
  // Past the last instrument, the name query gives null but the sample count gives ARGUMENT.
  EXPECT_EQ(xmdeck_samples(d, 3), XMDECK_ERROR_ARGUMENT);
  EXPECT_STREQ(xmdeck_sample_name(d, 2, 0), "saw");
  EXPECT_STREQ(xmdeck_sample_name(d, 2, 1), "short");
  EXPECT_EQ(xmdeck_sample_name(d, 2, 2), nullptr);
  EXPECT_EQ(xmdeck_sample_name(d, 1, 0), nullptr);
  EXPECT_EQ(xmdeck_length(d), (4 + 4 + 64) * kRowFrames) << "the missing pattern plays 64 empty rows";

  Deck native = LoadedDeck(WriteXm(m), XMDECK_NATIVE);
  EXPECT_STREQ(xmdeck_rules(native.get()), "native");
}

TEST(XmdeckQueries, TheRuleSetChangesThePcm) {
  const std::vector<uint8_t> bytes = WriteXm(TwoPatterns({0, 1}, true));
  Deck ft2 = LoadedDeck(bytes);
  Deck native = LoadedDeck(bytes, XMDECK_NATIVE);
  const std::vector<int16_t> a = RenderAll(ft2.get(), 4096);
  const std::vector<int16_t> b = RenderAll(native.get(), 4096);
  EXPECT_EQ(a.size(), b.size());
  // Same bytes and the same length, yet the two rule sets produce different samples; Saw's
  // off-centre panning is one place where they differ.
  EXPECT_NE(a, b);
}

TEST(XmdeckQueries, LevelsMeasureTheLastRenderCall) {
  // Sixteen orders (64 rows, 184320 frames) hold the 106461 frames rendered below, so every Render
  // gets its full count.
  Deck deck = LoadedDeck(WriteXm(TwoPatterns({0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true)));
  for (int frames : {1, 700, 2 * kRowFrames, 100000}) {
    const std::vector<int16_t> pcm = Render(deck.get(), frames);
    int64_t sum[2] = {0, 0};
    int peak[2] = {0, 0};
    // Even indices are left and odd are right. Each call's levels are the mean of |sample| with
    // integer division, and the peak over that call's frames alone.
    for (size_t i = 0; i < pcm.size(); ++i) {
      sum[i % 2] += std::abs(pcm[i]);
      peak[i % 2] = std::max(peak[i % 2], std::abs(static_cast<int>(pcm[i])));
    }
    xmdeck_levels levels;
    ASSERT_EQ(xmdeck_get_levels(deck.get(), &levels), XMDECK_OK);
    EXPECT_EQ(levels.left, sum[0] / frames) << frames;
    EXPECT_EQ(levels.right, sum[1] / frames) << frames;
    EXPECT_EQ(levels.peak_left, peak[0]) << frames;
    EXPECT_EQ(levels.peak_right, peak[1]) << frames;
  }
  xmdeck_levels levels;
  ASSERT_EQ(xmdeck_get_levels(deck.get(), &levels), XMDECK_OK);
  EXPECT_GT(levels.left, levels.right) << "panned left";
  EXPECT_EQ(xmdeck_get_levels(deck.get(), nullptr), XMDECK_ERROR_ARGUMENT);
}

TEST(XmdeckQueries, ALoadReplacesTheSongAndStartsItAfresh) {
  const std::vector<uint8_t> first = WriteXm(TwoPatterns({0, 1}, true));
  XmModule other_module = TwoPatterns({1, 1, 1}, true);
  other_module.title = "other";
  const std::vector<uint8_t> other = WriteXm(other_module);
  Deck deck = LoadedDeck(first);
  Render(deck.get(), 5000);
  ASSERT_EQ(xmdeck_load_memory(deck.get(), other.data(), other.size(), 0), XMDECK_OK);
  EXPECT_STREQ(xmdeck_title(deck.get()), "other");
  EXPECT_EQ(xmdeck_orders(deck.get()), 3);
  // Orders {1, 1, 1} play only the empty pattern, so any sound would come from the first song's
  // state.
  EXPECT_TRUE(Silent(RenderAll(deck.get(), 4096)));
  ASSERT_EQ(xmdeck_load_memory(deck.get(), first.data(), first.size(), 0), XMDECK_OK);
  Deck fresh = LoadedDeck(first);
  // Reloading after partial playback must match a fresh deck frame for frame: position and voices
  // start over.
  EXPECT_EQ(RenderAll(deck.get(), 4096), RenderAll(fresh.get(), 4096));
}

TEST(XmdeckQueries, TheHeaderServesACProgram) {
  const std::vector<uint8_t> bytes = WriteXm(TwoPatterns({0, 1}, true));
  std::vector<int16_t> from_c(2 * 3000);
  ASSERT_EQ(XmdeckFromC99(bytes.data(), bytes.size(), from_c.data(), 3000), 3000);
  Deck deck = LoadedDeck(bytes);
  // The C program's 3000 frames must equal those from the C++ calls on the same bytes.
  EXPECT_EQ(Render(deck.get(), 3000), from_c);
}

}  // namespace
