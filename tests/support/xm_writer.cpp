/*
 * Serializes an XmModule into XM file bytes in one pass: the module header, then each pattern
 * header with its packed cells, then for each instrument its header, its sample headers and its
 * delta-encoded sample data, or in the old layout every instrument header first. All integers go
 * out little-endian, and Fit cuts or zero-pads each header to the size the module asks for.
 * Requests that cannot be written abort through Refuse rather than returning an error.
 */
#include "tests/support/xm_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Refuse(const char* why) {
  std::fprintf(stderr, "xm_writer: %s\n", why);
  std::abort();
}

// Byte buffer with little-endian writers; Text writes exactly width bytes, cutting a longer string
// and zero-filling a shorter one.
struct Bytes {
  std::vector<uint8_t> v;
  void U8(unsigned x) { v.push_back(static_cast<uint8_t>(x)); }
  void U16(unsigned x) { U8(x & 0xFF); U8(x >> 8 & 0xFF); }
  void U32(uint32_t x) { U16(x & 0xFFFF); U16(x >> 16); }
  void Text(const std::string& s, size_t width) {
    for (size_t i = 0; i < width; ++i) U8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
  }
  void Append(const std::vector<uint8_t>& more) { v.insert(v.end(), more.begin(), more.end()); }
  // Keeps the first `size` bytes of what was written since `start`, padding with zeros.
  void Fit(size_t start, size_t size) { v.resize(start + size, 0); }
};

bool IsEmpty(const XmCell& c) {
  return c.note == 0 && c.instrument == 0 && c.volume == 0 && c.effect == 0 && c.param == 0;
}

XmCell CellAt(const XmPattern& p, size_t row, size_t channel) {
  // Rows or channels missing from the grid read as empty cells, so a short grid packs like a full
  // one.
  if (row >= p.grid.size() || channel >= p.grid[row].size()) return {};
  return p.grid[row][channel];
}

// Sample data as stored: deltas of the values, 4-bit packed with its table
// when asked.
std::vector<uint8_t> SampleData(const XmSample& s) {
  Bytes out;
  int previous = 0;
  if (s.format == XmFormat::PCM16) {
    for (int16_t value : s.values) {
      out.U16(static_cast<uint16_t>(value - previous));
      previous = value;
    }
  } else if (s.format == XmFormat::PCM8) {
    for (int16_t value : s.values) {
      out.U8(static_cast<uint8_t>(value - previous));
      previous = value;
    }
  } else {
    std::vector<uint8_t> table;
    std::vector<uint8_t> indices;
    for (int16_t value : s.values) {
      auto delta = static_cast<uint8_t>(value - previous);
      previous = value;
      auto at = std::find(table.begin(), table.end(), delta);
      if (at == table.end()) {
        if (table.size() == 16) Refuse("4-bit sample needs more than 16 distinct steps");
        at = table.insert(table.end(), delta);
      }
      indices.push_back(static_cast<uint8_t>(at - table.begin()));
    }
    // The table is padded to 16 entries, then the indexes go two per byte, low nibble first:
    // values 0, 10, 20 give deltas 0, 10, 10, the table 0, 10, and the bytes 0x10 and 0x01, the
    // odd last index taking a zero high nibble.
    table.resize(16, 0);
    out.Append(table);
    for (size_t i = 0; i < indices.size(); i += 2) {
      uint8_t high = i + 1 < indices.size() ? indices[i + 1] : 0;
      out.U8(indices[i] | high << 4);
    }
  }
  return out.v;
}

void WriteSampleHeader(Bytes& out, const XmSample& s, uint32_t size) {
  // 16-bit samples store lengths and loop points in bytes: 100 PCM16 values with a forward loop
  // over all of them write length 200, loop length 200 and type byte 0x11.
  uint32_t unit = s.format == XmFormat::PCM16 ? 2 : 1;
  size_t start = out.v.size();
  out.U32(s.length_field.value_or(static_cast<uint32_t>(s.values.size()) * unit));
  out.U32(s.loop_start * unit);
  out.U32(s.loop_length * unit);
  out.U8(s.volume);
  out.U8(static_cast<uint8_t>(s.finetune));
  out.U8(s.type_field.value_or((s.loop_type & 3) | (s.format == XmFormat::PCM16 ? 0x10 : 0)));
  out.U8(s.panning);
  out.U8(static_cast<uint8_t>(s.relative_note));
  out.U8(s.packing_field.value_or(s.format == XmFormat::PACKED4 ? 0xAD : 0));
  out.Text(s.name, 22);
  // The fields written come to 40 bytes, so the default sample_header_size writes them exactly.
  out.Fit(start, size);
}

void WriteEnvelopePoints(Bytes& out, const XmEnvelope& e) {
  for (size_t i = 0; i < 12; ++i) {
    auto point = i < e.points.size() ? e.points[i] : std::pair<uint16_t, uint16_t>{};
    out.U16(point.first);
    out.U16(point.second);
  }
}

void WriteInstrumentHeaders(Bytes& out, const XmInstrument& in) {
  bool has_samples = !in.samples.empty();
  // The fields written come to 241 bytes, so 263 adds zero padding, while 29 keeps only the size,
  // name, type and sample count.
  uint32_t size = in.header_size.value_or(has_samples ? 263 : 29);
  size_t start = out.v.size();
  out.U32(size);
  out.Text(in.name, 22);
  out.U8(0);  // type
  out.U16(in.sample_count.value_or(static_cast<uint16_t>(in.samples.size())));
  out.U32(in.sample_header_size);
  for (uint8_t k : in.keymap) out.U8(k);
  WriteEnvelopePoints(out, in.volume_envelope);
  WriteEnvelopePoints(out, in.panning_envelope);
  const XmEnvelope* envs[2] = {&in.volume_envelope, &in.panning_envelope};
  for (const XmEnvelope* e : envs) out.U8(e->count_field.value_or(static_cast<uint8_t>(e->points.size())));
  for (const XmEnvelope* e : envs) {
    out.U8(e->sustain);
    out.U8(e->loop_start);
    out.U8(e->loop_end);
  }
  for (const XmEnvelope* e : envs) out.U8(e->type);
  out.U8(in.vibrato_type);
  out.U8(in.vibrato_sweep);
  out.U8(in.vibrato_depth);
  out.U8(in.vibrato_rate);
  out.U16(in.fadeout);
  out.Fit(start, size);
  // Every sample header follows the instrument header, each cut or padded to sample_header_size.
  for (const XmSample& s : in.samples) WriteSampleHeader(out, s, in.sample_header_size);
}

void WriteSampleData(Bytes& out, const XmInstrument& in) {
  for (const XmSample& s : in.samples) out.Append(SampleData(s));
}

}  // namespace

std::vector<uint8_t> PackPattern(const XmPattern& pattern, int channels) {
  Bytes out;
  for (size_t r = 0; r < pattern.rows; ++r) {
    for (size_t c = 0; c < static_cast<size_t>(channels); ++c) {
      XmCell cell = CellAt(pattern, r, c);
      if (!pattern.masked) {
        out.U8(cell.note);
        out.U8(cell.instrument);
        out.U8(cell.volume);
        out.U8(cell.effect);
        out.U8(cell.param);
        continue;
      }
      // Bit 7 marks a packed cell and bits 0 to 4 say which fields follow, so an empty cell is the
      // single byte 0x80.
      uint8_t mask = 0x80 | (cell.note ? 1 : 0) | (cell.instrument ? 2 : 0) | (cell.volume ? 4 : 0) |
                     (cell.effect ? 8 : 0) | (cell.param ? 16 : 0);
      out.U8(mask);
      if (cell.note) out.U8(cell.note);
      if (cell.instrument) out.U8(cell.instrument);
      if (cell.volume) out.U8(cell.volume);
      if (cell.effect) out.U8(cell.effect);
      if (cell.param) out.U8(cell.param);
    }
  }
  return out.v;
}

std::vector<uint8_t> WriteXm(const XmModule& m) {
  if (m.orders.size() > 256) Refuse("more than 256 orders");
  Bytes out;
  out.Text("Extended Module: ", 17);
  out.Text(m.title, 20);
  out.U8(0x1A);
  out.Text(m.tracker, 20);
  out.U16(m.version);
  out.U32(m.header_size);
  out.U16(m.song_length.value_or(static_cast<uint16_t>(m.orders.size())));
  out.U16(m.restart_position);
  out.U16(m.channels);
  out.U16(m.pattern_count.value_or(static_cast<uint16_t>(m.patterns.size())));
  out.U16(m.instrument_count.value_or(static_cast<uint16_t>(m.instruments.size())));
  out.U16(m.flags);
  out.U16(m.tempo);
  out.U16(m.bpm);
  for (size_t i = 0; i < 256; ++i) out.U8(i < m.orders.size() ? m.orders[i] : 0);
  // The size field counts from offset 60: the default 276 is 20 bytes of counts and settings plus
  // the 256-entry order table, and a smaller size cuts into the order table.
  out.Fit(60, m.header_size);

  bool old_layout = m.old_layout.value_or(m.version == 0x0102 || m.version == 0x0103);
  if (old_layout) {
    for (const XmInstrument& in : m.instruments) WriteInstrumentHeaders(out, in);
  }
  for (const XmPattern& p : m.patterns) {
    std::vector<uint8_t> data;
    if (p.data) {
      data = *p.data;
    } else {
      bool empty = true;  // only the grid can hold notes: missing cells are empty
      for (size_t r = 0; r < p.grid.size() && r < p.rows; ++r) {
        for (size_t c = 0; c < p.grid[r].size() && c < m.channels; ++c) empty = empty && IsEmpty(p.grid[r][c]);
      }
      if (!empty) data = PackPattern(p, m.channels);
    }
    // Lengths 9 and 8 match the fields written here: the 4-byte length, the packing byte, the rows
    // in 2 bytes or 1, and the 2-byte packed size.
    out.U32(p.header_length.value_or(old_layout ? 8 : 9));
    out.U8(0);  // packing type
    if (old_layout) {
      out.U8(static_cast<uint8_t>(p.rows - 1));
    } else {
      out.U16(p.rows);
    }
    out.U16(p.packed_size.value_or(static_cast<uint16_t>(data.size())));
    out.Append(data);
  }
  for (const XmInstrument& in : m.instruments) {
    // In the new layout each instrument's headers sit right before its own sample data.
    if (!old_layout) WriteInstrumentHeaders(out, in);
    WriteSampleData(out, in);
  }
  out.Append(m.trailer);
  return out.v;
}

XmModule OneSampleModule(XmSample sample) {
  XmModule m;
  m.channels = 2;
  XmInstrument in;
  in.samples.push_back(std::move(sample));
  m.instruments.push_back(std::move(in));
  // Row 0, channel 0 gets note 49 on instrument 1; every other cell of the default 64-row pattern
  // is empty, and the order list is the default single entry.
  m.patterns[0].grid = {{XmCell{49, 1}}};
  return m;
}
