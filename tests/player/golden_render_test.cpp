// Fixture songs render to exactly the PCM recorded in golden_renders.h; a
// change in any output sample changes its hash.
//
// The table is regenerated on purpose only, by scripts/update-golden-renders.sh
// (which runs this test with GOLDEN_RENDERS_OUT set); review the diff.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/player/golden_renders.h"
#include "tests/support/play_module.h"
#include "tests/support/xm_writer.h"

namespace {

// Builds three XM modules in code, writes them to bytes, renders kFrames stereo frames of each and
// compares a 64-bit FNV-1a hash of the 16-bit samples with the hash recorded under the fixture's
// name in kGoldenRenders. When GOLDEN_RENDERS_OUT is set, the first test writes a fresh header of
// hashes to that path and is skipped instead of comparing. A second test makes sure each fixture
// is loud enough that matching hashes cannot come from near-silence.
constexpr int kFrames = 72000;  // 1.5 s

std::vector<int16_t> Wave(int length, int amplitude, int period, bool square = false) {
  std::vector<int16_t> v(length);
  for (int i = 0; i < length; ++i) {
    // period is in samples per cycle, so Wave(400, 100, 50) holds eight cycles that peak at 100.
    const double phase = 2 * 3.14159265358979 * i / period;
    // The square takes the sign of the sine, with 0 counted as positive, giving only plus or minus
    // amplitude.
    const double x = square ? (std::sin(phase) >= 0 ? 1.0 : -1.0) : std::sin(phase);
    v[i] = static_cast<int16_t>(std::lround(amplitude * x));
  }
  return v;
}

XmPattern Pattern(int rows, int channels, const std::vector<std::vector<XmCell>>& cells) {
  XmPattern p;
  p.rows = static_cast<uint16_t>(rows);
  // Every cell starts empty, so missing rows and rows shorter than the channel count stay empty;
  // cells given past the row count are dropped.
  p.grid.assign(rows, std::vector<XmCell>(channels));
  for (size_t r = 0; r < cells.size() && r < static_cast<size_t>(rows); ++r) {
    for (size_t c = 0; c < cells[r].size(); ++c) p.grid[r][c] = cells[r][c];
  }
  return p;
}

// An 8-bit forward loop with a sustained volume envelope, key-offs and
// fadeout, on two channels with different default pannings.
XmModule ForwardLoopMelody() {
  XmModule m;
  m.channels = 2;
  m.tempo = 4;
  m.bpm = 140;
  XmInstrument in;
  XmSample s;
  s.values = Wave(400, 100, 50);
  s.loop_type = 1;
  s.loop_start = 100;
  s.loop_length = 300;
  s.panning = 60;
  in.samples.push_back(s);
  in.volume_envelope = {{{0, 64}, {6, 40}, {12, 48}, {30, 0}}, 2, 0, 0,
                        ENVELOPE_ON | ENVELOPE_SUSTAIN};
  in.fadeout = 600;
  m.instruments.push_back(in);
  m.patterns = {Pattern(16, 2, {{{49, 1}, {37, 1}}, {}, {{53, 1}}, {{97}, {97}},
                                {{56, 1}, {44, 1}}, {}, {{61, 1}}, {}, {{97}},
                                {{49, 1}, {30, 1}}, {}, {{52, 1}}, {}, {{97}, {97}}})};
  return m;
}

// A 16-bit ping-pong loop with auto-vibrato and a looping panning envelope.
XmModule PingPongVibrato() {
  XmModule m;
  m.channels = 2;
  m.tempo = 6;
  XmInstrument in;
  XmSample s;
  s.format = XmFormat::PCM16;
  s.values = Wave(600, 12000, 37);
  s.loop_type = 2;
  s.loop_start = 0;  // turns at sample 0 as well
  s.loop_length = 600;
  s.finetune = 20;
  in.samples.push_back(s);
  in.vibrato_type = 0;
  in.vibrato_sweep = 10;
  in.vibrato_depth = 12;
  in.vibrato_rate = 40;
  in.panning_envelope = {{{0, 0}, {8, 64}, {16, 0}}, 0, 0, 2, ENVELOPE_ON | ENVELOPE_LOOP};
  m.instruments.push_back(in);
  m.patterns = {Pattern(8, 2, {{{61, 1}}, {}, {}, {}, {{56, 1}, {68, 1}}})};
  return m;
}

// Amiga periods, a 4-bit packed unlooped sample, quick retriggers that hand
// notes over between the voices of each pair.
XmModule AmigaPackedRetriggers() {
  XmModule m;
  m.channels = 3;
  m.flags = 0;
  m.tempo = 2;
  m.bpm = 150;
  XmInstrument in;
  XmSample s;
  s.format = XmFormat::PACKED4;
  s.values = Wave(3001, 90, 23, true);
  s.relative_note = -5;
  in.samples.push_back(s);
  in.vibrato_type = 2;
  in.vibrato_depth = 6;
  in.vibrato_rate = 90;
  m.instruments.push_back(in);
  std::vector<std::vector<XmCell>> rows;
  for (int r = 0; r < 32; ++r) {
    // Channel 0 plays 40 + (5r mod 24) on every row; channel 1 plays only on every third row;
    // channel 2 alternates between note 97 on rows with r mod 4 = 1 and a falling 60 - r
    // elsewhere.
    rows.push_back({XmCell{static_cast<uint8_t>(40 + (r * 5) % 24), 1},
                    r % 3 == 0 ? XmCell{static_cast<uint8_t>(30 + r % 12), 1} : XmCell{},
                    r % 4 == 1 ? XmCell{97} : XmCell{static_cast<uint8_t>(60 - r), 1}});
  }
  m.patterns = {Pattern(32, 3, rows)};
  // At speed 2 and 150 bpm a row lasts about 33 ms, so the 32 rows take about 1.07 s and the 1.5 s
  // render runs into the second order entry, with restart_position 1 set for looping back past the
  // first one.
  m.orders = {0, 0};
  m.restart_position = 1;
  return m;
}

struct Fixture {
  const char* name;
  XmModule (*build)();
};

const Fixture kFixtures[] = {
    {"forward_loop_melody", ForwardLoopMelody},
    {"pingpong_vibrato", PingPongVibrato},
    {"amiga_packed_retriggers", AmigaPackedRetriggers},
};

// FNV-1a over the samples as little-endian bytes.
uint64_t HashPcm(const std::vector<int16_t>& pcm) {
  // The standard 64-bit FNV-1a offset basis and prime; each sample is hashed low byte first, so
  // the hash does not depend on the host's byte order.
  uint64_t h = 0xcbf29ce484222325ull;
  for (int16_t x : pcm) {
    const uint16_t u = static_cast<uint16_t>(x);
    for (const uint8_t byte : {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)}) {
      h ^= byte;
      h *= 0x100000001b3ull;
    }
  }
  return h;
}

uint64_t RenderHash(const Fixture& f) {
  TestPlayer p = PlayBytes(WriteXm(f.build()));
  // A module that fails to load hashes as 0; in write mode that 0 is written to the table as it
  // is.
  if (!p) return 0;
  const std::vector<int16_t> pcm = RenderFrames(*p, kFrames);
  // Two samples per stereo frame.
  EXPECT_EQ(pcm.size(), 2u * kFrames) << f.name;
  return HashPcm(pcm);
}

// Linear search by name; a fixture missing from the table gives nullptr.
const GoldenRender* Recorded(const char* name) {
  for (const GoldenRender& g : kGoldenRenders) {
    if (std::string(g.name) == name) return &g;
  }
  return nullptr;
}

TEST(GoldenRender, FixturesRenderToTheRecordedPcm) {
  const char* out_path = std::getenv("GOLDEN_RENDERS_OUT");
  if (out_path != nullptr) {
    std::FILE* out = std::fopen(out_path, "w");
    ASSERT_NE(out, nullptr) << out_path;
    std::fprintf(out,
                 "// Hashes of the PCM that the golden fixtures render (golden_render_test.cpp).\n"
                 "// Written by scripts/update-golden-renders.sh; never edit by hand.\n"
                 "#pragma once\n\n#include <cstdint>\n\n"
                 "struct GoldenRender {\n"
                 "  const char* name;  // fixture\n"
                 "  uint64_t hash;     // FNV-1a 64 of the little-endian 16-bit samples\n"
                 "};\n\n"
                 "inline constexpr GoldenRender kGoldenRenders[] = {\n");
    for (const Fixture& f : kFixtures) {
      std::fprintf(out, "    {\"%s\", 0x%016llxull},\n", f.name,
                   static_cast<unsigned long long>(RenderHash(f)));
    }
    std::fprintf(out, "};\n");
    std::fclose(out);
    // Skipping keeps the run from comparing against the table compiled into this binary, which the
    // new file does not replace until a rebuild.
    GTEST_SKIP() << "golden renders written to " << out_path;
  }
  for (const Fixture& f : kFixtures) {
    const GoldenRender* g = Recorded(f.name);
    // ASSERT ends the test at the first fixture with no recorded hash, so later fixtures are not
    // checked in that run.
    ASSERT_NE(g, nullptr) << f.name << " has no recorded hash";
    EXPECT_EQ(RenderHash(f), g->hash) << f.name;
  }
}

TEST(GoldenRender, FixturesAreNotSilent) {
  for (const Fixture& f : kFixtures) {
    TestPlayer p = PlayBytes(WriteXm(f.build()));
    ASSERT_TRUE(p);
    const std::vector<int16_t> pcm = RenderFrames(*p, kFrames);
    int loud = 0;
    // pcm holds both channels, 144000 samples in all, so the threshold of kFrames / 4 = 18000 asks
    // for more than an eighth of them beyond plus or minus 1000.
    for (int16_t x : pcm) loud += (x > 1000 || x < -1000);
    EXPECT_GT(loud, kFrames / 4) << f.name;
  }
}

}  // namespace
