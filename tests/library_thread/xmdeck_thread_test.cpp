// Handles share nothing: three rendering at once in three threads (two
// songs, under the two rule sets, one of them twice) each give exactly the
// PCM that a handle alone gives. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "tests/support/xm_writer.h"
#include "xmdeck.h"

namespace {

std::vector<uint8_t> Song(int seed) {
  XmSample s;
  s.format = XmFormat::PCM16;
  for (int i = 0; i < 100; ++i) s.values.push_back(static_cast<int16_t>((i * 997 * seed) % 20000 - 10000));
  s.loop_type = 2;
  s.loop_length = 100;
  s.panning = static_cast<uint8_t>(60 * seed);
  XmModule m = OneSampleModule(s);
  m.channels = 4;
  m.tempo = 2;
  m.orders = {0, 0, 0, 0, 0, 0, 0, 0};
  XmPattern& p = m.patterns[0];
  p.rows = 16;
  p.grid.assign(16, std::vector<XmCell>(4));
  for (int row = 0; row < 16; row += 2) {
    p.grid[row][row / 2 % 4] = {static_cast<uint8_t>(37 + row + seed), 1, 0, 0x4, 0x48};  // vibrato
  }
  return WriteXm(m);
}

// The whole play-once PCM of a song, `chunk` frames per call.
std::vector<int16_t> RenderSong(const std::vector<uint8_t>& bytes, unsigned flags, int chunk) {
  xmdeck* deck = xmdeck_new();
  std::vector<int16_t> pcm;
  if (deck == nullptr || xmdeck_load_memory(deck, bytes.data(), bytes.size(), flags) != XMDECK_OK) {
    xmdeck_free(deck);
    return pcm;
  }
  std::vector<int16_t> buffer(2 * static_cast<size_t>(chunk));
  int n;
  while ((n = xmdeck_render_s16(deck, buffer.data(), chunk)) > 0) {
    pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + 2 * n);
  }
  xmdeck_free(deck);
  return pcm;
}

TEST(XmdeckThreads, HandlesRenderAtOnceAsEachAlone) {
  const std::vector<uint8_t> one = Song(1);
  const std::vector<uint8_t> two = Song(2);
  const std::vector<int16_t> alone_one = RenderSong(one, 0, 4096);
  const std::vector<int16_t> alone_two = RenderSong(two, XMDECK_NATIVE, 4096);
  ASSERT_FALSE(alone_one.empty());
  ASSERT_FALSE(alone_two.empty());
  for (int round = 0; round < 3; ++round) {
    std::vector<int16_t> got_one, got_two, got_three;
    std::thread a([&] { got_one = RenderSong(one, 0, 333); });
    std::thread b([&] { got_two = RenderSong(two, XMDECK_NATIVE, 1000); });
    std::thread c([&] { got_three = RenderSong(one, 0, 4096); });
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(got_one, alone_one) << "round " << round;
    EXPECT_EQ(got_two, alone_two) << "round " << round;
    EXPECT_EQ(got_three, alone_one) << "round " << round;
  }
}

}  // namespace
