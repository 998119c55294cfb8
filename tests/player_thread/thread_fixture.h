// What the tests of the player's operations share: small modules built in
// code, an offline render of them to compare with, and a fixture that
// installs the manual sound device and stops the player after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "player/output_stream.h"
#include "player/player.h"
#include "tests/support/manual_sound_device.h"
#include "tests/support/play_module.h"
#include "tests/support/xm_writer.h"

// A looped 16-bit saw wave: every note sounds until the next.
inline XmSample Saw(uint8_t panning) {
  XmSample s;
  s.format = XmFormat::PCM16;
  s.values.resize(100);
  for (int i = 0; i < 100; ++i) s.values[i] = static_cast<int16_t>(-12000 + 240 * i);
  s.loop_type = 1;
  s.loop_length = 100;
  s.panning = panning;
  return s;
}

// Two channels on two instruments panned apart, a new pitch on every row, so
// that every block of the song differs from the others and left from right.
// Rows last `tempo` ticks of 960 frames; `orders` times the one pattern.
inline XmModule MelodyModule(int rows, int tempo, int orders, const char* title = "melody") {
  XmModule m;
  m.title = title;
  m.channels = 2;
  m.tempo = static_cast<uint16_t>(tempo);
  for (uint8_t panning : {48, 208}) {
    XmInstrument in;
    in.samples.push_back(Saw(panning));
    m.instruments.push_back(in);
  }
  XmPattern& p = m.patterns[0];
  p.rows = static_cast<uint16_t>(rows);
  p.grid.resize(rows);
  for (int r = 0; r < rows; ++r) {
    const uint8_t a = static_cast<uint8_t>(37 + (r * 5) % 24);
    const uint8_t b = static_cast<uint8_t>(r % 3 == 0 ? 25 + (r * 7) % 24 : 0);
    p.grid[r] = {XmCell{a, 1}, XmCell{b, static_cast<uint8_t>(b ? 2 : 0)}};
  }
  m.orders.assign(orders, 0);
  return m;
}

// The song for the streaming tests: 16 rows of 1920 frames, twice, looping.
inline std::vector<uint8_t> StreamSong() { return WriteXm(MelodyModule(16, 2, 2, "stream")); }

// A play-once song of 8 rows of 2880 frames, longer than the ring: its last
// frame is frame 23039, in block 22. The device has played it and one block
// of silence after it at byte (23040 + 1024) x 4, within block 23, so the
// streaming thread stops the player when the device reaches block 24.
inline std::vector<uint8_t> ShortSong() { return WriteXm(MelodyModule(8, 3, 1, "short")); }
inline constexpr int kShortSongFrames = 8 * 2880;
inline constexpr int kShortSongStopBlock = 24;

// One block of an offline render: the PCM, its level word and time stamp.
struct BlockRecord {
  std::vector<int16_t> pcm;  // 2 x 1024 samples
  uint32_t level;
  uint32_t time;
};

// The song's first `blocks` blocks as the block fill makes them offline,
// with the start flags given (PLAY_ONCE).
inline std::vector<BlockRecord> RenderBlocks(const std::vector<uint8_t>& bytes, int blocks,
                                             uint32_t flags = 0) {
  std::vector<BlockRecord> out;
  TestPlayer p = PlayBytes(bytes, flags);
  if (!p) return out;
  for (int i = 0; i < blocks; ++i) {
    const uint32_t w = p->write_block;
    FillBlock(*p);
    const int16_t* block = p->ring + 2 * kBlockFrames * w;
    out.push_back({std::vector<int16_t>(block, block + 2 * kBlockFrames),
                   p->level_ring[w].level.load(), p->level_ring[w].time_ms.load()});
  }
  return out;
}

inline std::vector<int16_t> BlockAt(const int16_t* block) {
  return std::vector<int16_t>(block, block + 2 * kBlockFrames);
}

inline bool IsSilent(const std::vector<int16_t>& pcm) {
  for (int16_t v : pcm) {
    if (v != 0) return false;
  }
  return true;
}

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearManualDevice();
    SetSoundDevice(&ManualSoundDevice());
    SetModuleVolume(64);
  }

  void TearDown() override {
    StopModule();
    SetSoundDevice(nullptr);
    const ManualDevice& d = TheManualDevice();
    EXPECT_EQ(d.misuse.load(), 0) << "device calls out of order";
    EXPECT_EQ(d.opens.load(), d.closes.load()) << "every opened device is closed once";
    EXPECT_FALSE(ModulePlaying());
  }

  static int Start(const std::vector<uint8_t>& bytes, uint32_t flags = 0) {
    return StartModule(bytes.data(), static_cast<uint32_t>(bytes.size()), SOURCE_MEMORY | flags);
  }

  // Moves the device to play block `block` (counted from the start, across
  // loops) and waits for the streaming thread to catch up.
  static bool PlayTo(uint64_t block) { return MoveManualDevice(block * kBlockBytes); }

  // What the device plays now.
  static std::vector<int16_t> Heard() { return BlockAt(ManualDeviceBlock()); }
};
