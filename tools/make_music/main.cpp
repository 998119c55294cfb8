// make_music: writes the demo's XM module from its score and the instruments
// synthesised in code. The same score always gives the same bytes.
//
//   make_music SCORE OUTPUT.xm
//
// Prints the module's size, patterns, orders and playing time. Exit status 0
// on success, 1 when the score has a fault (one line on stderr names its
// line) or the file cannot be written, 2 on a usage error.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tests/support/xm_writer.h"
#include "tools/make_music/instruments.h"
#include "tools/make_music/score.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_music SCORE OUTPUT.xm\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "make_music: %s: cannot read\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  XmModule module;
  std::string error;
  if (!CompileScore(text.str(), MakeInstruments(), module, error)) {
    std::fprintf(stderr, "make_music: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes = WriteXm(module);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_music: %s: cannot write\n", argv[2]);
    return 1;
  }
  size_t sample_bytes = 0;
  for (const XmInstrument& instrument : module.instruments) {
    for (const XmSample& sample : instrument.samples) sample_bytes += sample.values.size();
  }
  const int rows = PlayedRows(module);
  const double seconds = rows * module.tempo * (2.5 / module.bpm);
  std::printf("%s: %zu bytes (samples %zu), %d channels, %zu patterns, %zu orders, %d rows, %d:%04.1f\n", argv[2],
              bytes.size(), sample_bytes, module.channels, module.patterns.size(), module.orders.size(), rows,
              static_cast<int>(seconds) / 60, seconds - 60 * (static_cast<int>(seconds) / 60));
  return 0;
}
