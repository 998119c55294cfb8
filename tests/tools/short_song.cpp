// short_song: writes a short XM module for the end-to-end tests of the
// tools.
//
//   short_song [--one-row] OUTPUT.xm
//
// Four channels on three instruments (a looped 16-bit saw, a ping-pong 8-bit
// square, an unlooped decaying noise burst under a volume envelope), two
// patterns of 16 rows at tempo 4 and BPM 125: 2.56 seconds, ending at the
// last row of its last order position, so that a play-once player stops by
// itself there. The title is padded with blanks on both sides; instruments
// and samples are named, and a song message follows the sample data. With
// --one-row: the first row alone, at tempo 6 (0.12 s).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/xm_writer.h"

namespace {

XmInstrument Saw() {
  XmSample s;
  s.format = XmFormat::PCM16;
  for (int i = 0; i < 128; ++i) s.values.push_back(static_cast<int16_t>(-16000 + 250 * i));
  s.loop_type = 1;
  s.loop_length = 128;
  s.panning = 64;
  s.name = "saw, 16-bit";
  XmInstrument in;
  in.name = "Saw";
  in.samples.push_back(s);
  return in;
}

XmInstrument Square() {
  XmSample s;
  for (int i = 0; i < 64; ++i) s.values.push_back(static_cast<int16_t>(i < 32 ? 90 : -90));
  s.loop_type = 2;
  s.loop_start = 8;
  s.loop_length = 48;
  s.panning = 200;
  s.volume = 40;
  s.name = "square, ping-pong";
  XmInstrument in;
  in.name = "Square";
  in.samples.push_back(s);
  return in;
}

XmInstrument Noise() {
  XmSample s;
  s.format = XmFormat::PCM16;
  uint32_t seed = 1;
  for (int i = 0; i < 6000; ++i) {
    seed = seed * 1103515245u + 12345u;
    s.values.push_back(static_cast<int16_t>(static_cast<int32_t>(seed >> 16 & 0x7FFF) - 16384));
  }
  s.name = "noise";
  XmInstrument in;
  in.name = "Noise burst";
  in.samples.push_back(s);
  in.volume_envelope.points = {{0, 64}, {4, 40}, {12, 0}};
  in.volume_envelope.type = 1;
  return in;
}

}  // namespace

int main(int argc, char** argv) {
  const bool one_row = argc == 3 && std::strcmp(argv[1], "--one-row") == 0;
  if (argc != 2 && !one_row) {
    std::fprintf(stderr, "usage: short_song [--one-row] OUTPUT.xm\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  XmModule m;
  m.title = "  short song  ";
  m.tracker = "short_song";
  const std::string message = "Made for the tools' tests.\rSecond line.";
  m.trailer = {'t', 'e', 'x', 't', static_cast<uint8_t>(message.size()), 0, 0, 0};
  m.trailer.insert(m.trailer.end(), message.begin(), message.end());
  m.channels = 4;
  m.tempo = 4;
  m.bpm = 125;
  m.instruments = {Saw(), Square(), Noise()};
  m.patterns.assign(2, XmPattern{});
  for (int p = 0; p < 2; ++p) {
    XmPattern& pattern = m.patterns[p];
    pattern.rows = 16;
    pattern.grid.resize(16);
    for (int r = 0; r < 16; ++r) {
      std::vector<XmCell>& row = pattern.grid[r];
      row.resize(4);
      const int step = p * 16 + r;
      row[0] = XmCell{static_cast<uint8_t>(37 + (step * 5) % 19), 1};
      if (r % 4 == 0) row[1] = XmCell{static_cast<uint8_t>(25 + (step * 3) % 12), 2};
      if (r % 4 == 2) row[2] = XmCell{61, 3};
      if (r % 8 == 4) row[3] = XmCell{static_cast<uint8_t>(49 + p * 7), 1};
      if (r % 8 == 7) row[3] = XmCell{97};  // key-off
    }
  }
  m.orders = {0, 1};
  if (one_row) {
    m.title = "one row";
    m.tempo = 6;
    m.patterns.resize(1);
    m.patterns[0].rows = 1;
    m.patterns[0].grid.resize(1);
    m.orders = {0};
  }
  const std::vector<uint8_t> bytes = WriteXm(m);
  std::FILE* out = std::fopen(path, "wb");
  if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "short_song: cannot write %s\n", path);
    return 1;
  }
  return 0;
}
