// XM writer: builds XM files in code, for tests and for the music generator.
//
// Fill an XmModule (every field has a usable default), call WriteXm, get the
// file's bytes. Sample data is given as plain sample values (8-bit values in
// -128..127 for 8-bit and 4-bit packed data, 16-bit values otherwise); the
// writer delta-encodes it. Lengths and loop points are given in samples; the
// writer stores bytes for 16-bit data. Headers are written at their standard
// sizes unless a size is given: a smaller size cuts the header there, a larger
// one pads it with zeros. The optional fields override what is written, to
// build malformed files. No dependency on the player or on a test framework.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct XmCell {
  uint8_t note = 0;        // 0 none, 1..96, 97 key-off
  uint8_t instrument = 0;  // 1-based; 0 none
  uint8_t volume = 0;      // volume column byte
  uint8_t effect = 0;      // effect number
  uint8_t param = 0;       // effect parameter
};

struct XmPattern {
  uint16_t rows = 64;                        // rows stored in the header
  std::vector<std::vector<XmCell>> grid;     // grid[row][channel]; missing cells are empty
  bool masked = true;                        // mask-packed cells, else 5 bytes per cell
  std::optional<std::vector<uint8_t>> data;  // raw pattern data instead of the grid
  std::optional<uint16_t> packed_size;       // header value instead of the data's size
  std::optional<uint32_t> header_length;     // header value; default 9 (8 in the old layout)
};
// A pattern whose cells are all empty is stored as FT2 does: packed size 0 and
// no data (unless data or packed_size say otherwise).

enum class XmFormat { PCM8, PCM16, PACKED4 };

struct XmSample {
  std::vector<int16_t> values;          // plain sample values (see above)
  XmFormat format = XmFormat::PCM8;
  uint32_t loop_start = 0;              // samples
  uint32_t loop_length = 0;             // samples
  uint8_t loop_type = 0;                // 0 none, 1 forward, 2 ping-pong (3 is written as is)
  uint8_t volume = 64;
  int8_t finetune = 0;
  uint8_t panning = 128;
  int8_t relative_note = 0;
  std::string name;
  std::optional<uint32_t> length_field;  // header's length in bytes instead of the data's
  std::optional<uint8_t> type_field;     // header's type byte instead of loop type + format
  std::optional<uint8_t> packing_field;  // header's packing marker (0xAD for PACKED4, else 0)
};

struct XmEnvelope {
  std::vector<std::pair<uint16_t, uint16_t>> points;  // (x in ticks, y 0..64), at most 12
  uint8_t sustain = 0;
  uint8_t loop_start = 0;
  uint8_t loop_end = 0;
  uint8_t type = 0;                   // bit 0 on, bit 1 sustain, bit 2 loop
  std::optional<uint8_t> count_field;  // point count instead of points.size()
};

struct XmInstrument {
  std::string name;
  std::vector<XmSample> samples;
  std::array<uint8_t, 96> keymap{};  // sample number per note; all 0 = the first sample
  XmEnvelope volume_envelope;
  XmEnvelope panning_envelope;
  uint8_t vibrato_type = 0;
  uint8_t vibrato_sweep = 0;
  uint8_t vibrato_depth = 0;
  uint8_t vibrato_rate = 0;
  uint16_t fadeout = 0;                     // as stored in the file
  std::optional<uint32_t> header_size;      // default 263 with samples, 29 without
  uint32_t sample_header_size = 40;         // written, and the size of each sample header
  std::optional<uint16_t> sample_count;     // header value instead of samples.size()
};

struct XmModule {
  std::string title;                 // at most 20 bytes are stored
  std::string tracker = "xm_writer";
  uint16_t version = 0x0104;         // 0x0102 and 0x0103 write the old layout (below)
  std::optional<bool> old_layout;    // the layout to write instead of the version's
  uint32_t header_size = 276;        // counted from offset 60; patterns follow it
  uint16_t channels = 4;
  uint16_t restart_position = 0;
  uint16_t flags = 1;                // bit 0 linear frequency table
  uint16_t tempo = 6;                // ticks per row
  uint16_t bpm = 125;
  std::vector<uint8_t> orders = {0};  // at most 256
  std::vector<XmPattern> patterns = {XmPattern{}};
  std::vector<XmInstrument> instruments;
  std::optional<uint16_t> song_length;       // header value instead of orders.size()
  std::optional<uint16_t> pattern_count;     // header value instead of patterns.size()
  std::optional<uint16_t> instrument_count;  // header value instead of instruments.size()
  std::vector<uint8_t> trailer;              // bytes appended after the last sample
};

// The old layout of versions 0x0102/0x0103: all instrument and sample headers
// right after the module header, then the patterns with 8-byte headers (the
// row count a byte holding rows - 1), then the data of every sample.

// The file's bytes. Aborts with a message when the module cannot be written
// (4-bit data whose steps need more than 16 distinct deltas, more than 256
// orders).
std::vector<uint8_t> WriteXm(const XmModule& module);

// The packed-cell bytes of one pattern as WriteXm stores them.
std::vector<uint8_t> PackPattern(const XmPattern& pattern, int channels);

// A module with one instrument holding the given sample, and one pattern
// that plays it on channel 1, row 0 (note C-4).
XmModule OneSampleModule(XmSample sample);
