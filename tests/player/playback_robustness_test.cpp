// Whatever a loaded song holds (any notes, instruments, volume bytes and
// effects, extreme samples, loops and envelopes), playback stays inside its
// buffers and ends every tick with volume and panning in range; the
// sanitizer build runs these too.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "player/mixer.h"
#include "player/output_stream.h"
#include "player/sequencer.h"
#include "tests/support/play_module.h"
#include "tests/support/xm_writer.h"

namespace {

// Draws one sample whose format, length, loop and header fields all come from rng, with lengths
// from empty to 2000 and loop, volume, finetune, panning and relative-note values reaching past
// the ranges a well-formed file would use.
XmSample RandomSample(std::mt19937& rng) {
  XmSample s;
  const int kind = rng() % 3;
  s.format = kind == 0 ? XmFormat::PCM8 : (kind == 1 ? XmFormat::PCM16 : XmFormat::PACKED4);
  // Lengths 0, 1 and 2 give empty samples and loops only one or two samples long.
  const int lengths[] = {0, 1, 2, 3, 7, 64, 513, 2000};
  const int length = lengths[rng() % 8];
  s.values.resize(length);
  int16_t value = 0;
  for (int16_t& v : s.values) {
    // 4-bit packed data allows only 16 distinct steps.
    value = static_cast<int16_t>(kind == 2 ? static_cast<int>(rng() % 3) - 1 + value / 2
                                           : static_cast<int>(rng() % 65536) - 32768);
    // PCM8 keeps only the high byte of the full-range value, for example 32767 / 256 = 127. The
    // packed kind is a walk that halves the previous value and adds -1, 0 or 1, so it stays within
    // a few steps of zero before % 100.
    v = kind == 0 ? static_cast<int16_t>(value / 256) : (kind == 2 ? value % 100 : value);
  }
  s.loop_type = static_cast<uint8_t>(rng() % 4);
  // Loop start can be one past the last sample and loop length two past the end, so loops that
  // overrun their sample reach the loader.
  s.loop_start = length > 0 ? rng() % (length + 2) : 0;
  s.loop_length = rng() % (length + 3);
  // Values 65 to 79 lie above the channel's 0 to 64 volume range.
  s.volume = static_cast<uint8_t>(rng() % 80);
  s.finetune = static_cast<int8_t>(rng() % 256);
  s.panning = static_cast<uint8_t>(rng() % 256);
  s.relative_note = static_cast<int8_t>(rng() % 256);
  return s;
}

// Up to 12 points with y values up to 69. The sustain and loop indices run to 13 whatever the
// point count, so they can name points that do not exist.
XmEnvelope RandomEnvelope(std::mt19937& rng) {
  XmEnvelope e;
  const int points = rng() % 13;
  for (int i = 0; i < points; ++i) {
    e.points.push_back({static_cast<uint16_t>(rng() % 40), static_cast<uint16_t>(rng() % 70)});
  }
  e.sustain = static_cast<uint8_t>(rng() % 14);
  e.loop_start = static_cast<uint8_t>(rng() % 14);
  e.loop_end = static_cast<uint8_t>(rng() % 14);
  // Two thirds of envelopes get type 0; the rest get any value from 0 to 7.
  e.type = static_cast<uint8_t>(rng() % 3 == 0 ? rng() % 8 : 0);
  // One envelope in eight gets a count byte that may disagree with the number of points written.
  if (rng() % 8 == 0) e.count_field = static_cast<uint8_t>(rng() % 256);
  return e;
}

// Tempo 0, BPM 0, 1 and 999, and restart positions past the order list are all reachable. With
// instruments drawn from 0 to 4, some songs have none at all.
XmModule RandomSong(std::mt19937& rng) {
  XmModule m;
  m.channels = static_cast<uint16_t>(1 + rng() % 8);
  m.flags = static_cast<uint16_t>(rng() % 2);
  m.tempo = static_cast<uint16_t>(rng() % 8);
  const uint16_t bpms[] = {0, 1, 32, 125, 125, 255, 999, 150};
  m.bpm = bpms[rng() % 8];
  m.restart_position = static_cast<uint16_t>(rng() % 5);
  const int instruments = rng() % 5;
  for (int i = 0; i < instruments; ++i) {
    XmInstrument in;
    // A quarter of the instruments have no samples; the rest have one or two.
    const int samples = rng() % 4 == 0 ? 0 : 1 + rng() % 2;
    for (int s = 0; s < samples; ++s) in.samples.push_back(RandomSample(rng));
    // A quarter of the keys name slots 0 to 19, which is mostly past the one or two samples
    // present.
    for (uint8_t& k : in.keymap) k = static_cast<uint8_t>(rng() % 4 == 0 ? rng() % 20 : 0);
    in.volume_envelope = RandomEnvelope(rng);
    in.panning_envelope = RandomEnvelope(rng);
    in.vibrato_type = static_cast<uint8_t>(rng() % 5);
    in.vibrato_sweep = static_cast<uint8_t>(rng() % 256);
    in.vibrato_depth = static_cast<uint8_t>(rng() % 256);
    in.vibrato_rate = static_cast<uint8_t>(rng() % 256);
    in.fadeout = static_cast<uint16_t>(rng() % 65536);
    m.instruments.push_back(in);
  }
  m.patterns.clear();
  const int patterns = 1 + rng() % 3;
  for (int p = 0; p < patterns; ++p) {
    XmPattern pattern;
    // Zero-row patterns are possible.
    pattern.rows = static_cast<uint16_t>(rng() % 20);
    pattern.grid.assign(pattern.rows, std::vector<XmCell>(m.channels));
    for (auto& row : pattern.grid) {
      for (XmCell& c : row) {
        if (rng() % 3 == 0) continue;
        // One cell in three is left empty. An eighth of the notes fall in 90 to 255, which reaches
        // key-off and values above it.
        c.note = static_cast<uint8_t>(rng() % 8 == 0 ? 90 + rng() % 166 : 1 + rng() % 96);
        // Instrument numbers run from 0 up to one past the last instrument.
        c.instrument = static_cast<uint8_t>(rng() % (instruments + 2));
        c.volume = static_cast<uint8_t>(rng() % 256);
        c.effect = static_cast<uint8_t>(rng() % 36);
        c.param = static_cast<uint8_t>(rng() % 256);
      }
    }
    m.patterns.push_back(pattern);
  }
  m.orders.clear();
  const int orders = 1 + rng() % 4;
  // The value patterns names a pattern that was never written.
  for (int o = 0; o < orders; ++o) m.orders.push_back(static_cast<uint8_t>(rng() % (patterns + 1)));
  return m;
}

// The fixed seed makes each round reproducible. Every song plays 40 blocks, with the range checks
// after each block.
TEST(PlaybackRobustness, RandomSongsPlayWithinTheirBuffers) {
  std::mt19937 rng(20240611);
  int sounding = 0;
  for (int round = 0; round < 150; ++round) {
    const std::vector<uint8_t> bytes = WriteXm(RandomSong(rng));
    TestPlayer p = PlayBytes(bytes);
    ASSERT_TRUE(p) << "round " << round;
    bool sound = false;
    for (int block = 0; block < 40; ++block) {
      FillBlock(*p);
      // This reads the slot FillBlock just wrote, the one before write_block. Adding kRingBlocks
      // keeps the operand non-negative: when write_block is 0, it reads slot kRingBlocks - 1.
      sound = sound || p->level_ring[(p->write_block + kRingBlocks - 1) % kRingBlocks].level != 0;
      for (int c = 0; c < p->song.channel_count; ++c) {
        const Channel& ch = p->song.channels[c];
        ASSERT_GE(ch.volume, 0);
        ASSERT_LE(ch.volume, 64);
        // Channel c owns voices 2c and 2c+1, and its current voice must be one of them.
        ASSERT_TRUE(ch.voice == &p->song.voices[2 * c] || ch.voice == &p->song.voices[2 * c + 1]);
      }
      for (int v = 0; v < 2 * p->song.channel_count; ++v) {
        const Voice& voice = p->song.voices[v];
        ASSERT_GE(voice.panning, 0);
        ASSERT_LE(voice.panning, 255);
      }
    }
    sounding += sound;
  }
  EXPECT_GT(sounding, 30);  // enough of them make sound to exercise the mixer
}

// Voices in any state the sequencer can leave them in (start offsets past a
// sample's end, loops of one sample, any pitch in range, ping-pong voices
// moving either way inside their loop) only ever read their own data.
TEST(PlaybackRobustness, MixerReadsOnlyTheSampleData) {
  std::mt19937 rng(77);
  for (int round = 0; round < 3000; ++round) {
    // Lengths run from 1 to 40, so every modulo by length below has a nonzero divisor.
    const int length = 1 + static_cast<int>(rng() % 40);
    std::vector<int16_t> storage(length + 3);
    for (int16_t& x : storage) x = static_cast<int16_t>(rng() % 65536 - 32768);
    // A heap block of exactly length + 3 samples.
    std::unique_ptr<int16_t[]> data(new int16_t[length + 3]);
    std::copy(storage.begin(), storage.end(), data.get());
    Sample s{};
    s.length = length;
    s.data = data.get();
    s.loop_type = static_cast<uint8_t>(rng() % 4);
    // Loop start is 0 to length - 1 and loop length is 1 to length - start, so every loop ends
    // inside the sample. Type 0 instead covers the whole sample.
    s.loop_start = static_cast<int32_t>(rng() % length);
    s.loop_length = 1 + static_cast<int32_t>(rng() % (length - s.loop_start));
    if (s.loop_type == 0) {
      s.loop_start = 0;
      s.loop_length = length;
    }
    Voice v{};
    v.sample = &s;
    // Rates run from 100 to 768099 Hz, stored as 32.32 frames per output frame. For example, 72000
    // Hz gives step_integer 1 and step_fraction (24000 << 32) / 48000 = 2^31.
    const uint32_t hz = 100 + rng() % 768000;
    v.step_integer = hz / 48000;
    v.step_fraction = static_cast<uint32_t>((uint64_t{hz % 48000} << 32) / 48000);
    // Targets from -50 to 249 include negative ones.
    v.left_target = static_cast<int32_t>(rng() % 300) - 50;
    v.right_target = static_cast<int32_t>(rng() % 300) - 50;
    // The position can be up to 299 samples past the sample's end.
    v.position = static_cast<int32_t>(rng() % (length + 300));
    v.position_fraction = rng() % 4 == 0 ? 0 : static_cast<uint32_t>(rng());
    // Half of the ping-pong voices run backward from a point between the loop start and its end,
    // both included.
    if (s.loop_type == 2 && rng() % 2 == 0) {
      v.backward = 1;
      v.position = s.loop_start + static_cast<int32_t>(rng() % (s.loop_length + 1));
    }
    std::vector<float> out(2 * kBlockFrames, 0.0f);
    // Up to four calls of 1 to kBlockFrames frames each. The loop stops once the mixer has cleared
    // v.sample.
    for (int call = 0; call < 4 && v.sample != nullptr; ++call) {
      MixVoices(&v, 1, out.data(), 1 + static_cast<int>(rng() % kBlockFrames));
    }
    // Only finiteness is checked here; reads outside the allocation are left to the sanitizer
    // build.
    for (float x : out) ASSERT_TRUE(std::isfinite(x)) << "round " << round;
  }
}

}  // namespace
