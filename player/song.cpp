#include "player/song.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "player/arena.h"
#include "player/module_source.h"
#include "player/playback_rules.h"

Sample EmptySample = {};

namespace {

constexpr int kHeaderBytes = 336;          // module header as read, up to the order table's end
constexpr int kPatternHeaderBytes = 9;     // taken as 9 whatever the file says
constexpr int kOldPatternHeaderBytes = 8;  // files of format versions before 0x0104
constexpr uint16_t kOldVersionFirst = 0x0102;  // the FT2 betas' layout (see ChooseOldLayout)
constexpr uint16_t kOldVersionLast = 0x0103;
constexpr int kInstrumentHeadBytes = 33;   // size, name, type, sample count, sample header size
constexpr uint32_t kSmallestInstrumentHeader = 29;  // FT2's header of an instrument without samples
constexpr int kInstrumentBodyBytes = 208;  // keymap to fadeout
constexpr int kSampleHeaderBytes = 40;
constexpr int kMaxChannels = 64;
constexpr int kMaxSamples = 16;
constexpr int kMaxEnvelopePoints = 12;
constexpr int kEmptyPatternRows = 64;  // rows of a pattern the order table names but the file lacks
constexpr uint8_t kPackedMarker = 0xAD;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Everything one load works on.
struct Loader {
  Song& song;
  Arena& arena;
  const SourceOps& ops;
  ModuleReader& reader;
  const PlaybackRules& rules;
  LoadStatus* status;
  int channels;     // 1..64
  int instruments;  // 0..255
  bool old_layout;  // instruments, then patterns, then all sample data (ChooseOldLayout)

  void Read(void* dest, uint32_t count) { ops.Read(reader, dest, count); }
  void Seek(int64_t offset, SeekMode mode) { ops.Seek(reader, offset, mode); }
  uint8_t Byte() {
    uint8_t b = 0;  // stays 0 past the end of the source
    Read(&b, 1);
    return b;
  }
};

// The one place where a load is refused: sets the code and the message.
[[gnu::format(printf, 3, 4)]] int Fail(LoadStatus* status, LoadError error, const char* format, ...) {
  if (status) {
    status->error = error;
    va_list args;
    va_start(args, format);
    std::vsnprintf(status->message, sizeof status->message, format, args);
    va_end(args);
  }
  return 0;
}

int OutOfMemory(Loader& l, const char* what, size_t bytes) {
  return Fail(l.status, LOAD_OUT_OF_MEMORY, "out of memory: %zu bytes for %s (arena cap %zu, %zu in use)",
              bytes, what, l.arena.cap, l.arena.used);
}

// The module name without control characters and bytes above 0x7F; the rest
// close up and zeros fill the buffer.
void CopyTitle(const uint8_t* name, char (&title)[kTitleBytes]) {
  std::memset(title, 0, sizeof title);
  int n = 0;
  for (int i = 0; i < 20; ++i) {
    if (name[i] >= 0x20 && name[i] <= 0x7F) title[n++] = static_cast<char>(name[i]);
  }
}

// One cell: a mask byte (bit 7 set) followed by the fields it names, or a note
// followed by the other four fields.
void ReadCell(Loader& l, Cell& cell) {
  uint8_t b = l.Byte();
  if (b & 0x80) {
    if (b & 0x01) cell.note = l.Byte();
    if (b & 0x02) cell.instrument = l.Byte();
    if (b & 0x04) cell.volume = l.Byte();
    if (b & 0x08) cell.effect = l.Byte();
    if (b & 0x10) cell.param = l.Byte();
  } else {
    uint8_t rest[4] = {};
    l.Read(rest, 4);
    cell = {b, rest[0], rest[1], rest[2], rest[3]};
  }
  if (cell.instrument > l.instruments && !l.rules.unknown_instruments_kept) cell.instrument = 0;
}

int LoadPatterns(Loader& l, int file_patterns) {
  for (int p = 0; p < file_patterns; ++p) {
    Pattern& pattern = l.song.patterns[p];
    if (l.old_layout) {
      // 8 bytes: the row count is one byte holding rows - 1.
      uint8_t header[kOldPatternHeaderBytes] = {};
      l.Read(header, kOldPatternHeaderBytes);
      pattern.rows = static_cast<uint16_t>(header[5] + 1);
      pattern.packed_size = U16(header + 6);
    } else {
      uint8_t header[kPatternHeaderBytes] = {};
      l.Read(header, kPatternHeaderBytes);
      pattern.rows = U16(header + 5);
      pattern.packed_size = U16(header + 7);
    }
    size_t cells = size_t{pattern.rows} * l.channels;
    pattern.cells = static_cast<Cell*>(ArenaAllocArray(l.arena, cells, sizeof(Cell)));
    if (!pattern.cells) return OutOfMemory(l, "pattern cells", cells * sizeof(Cell));
    if (pattern.packed_size == 0) continue;
    if (pattern.rows == 0) {
      // Nothing to decode, but the data belongs to this pattern: step over
      // it so the next pattern header is read from the right place.
      l.Seek(pattern.packed_size, SEEK_RELATIVE);
      continue;
    }
    for (size_t i = 0; i < cells; ++i) ReadCell(l, pattern.cells[i]);
  }
  return 1;
}

int AddEmptyPatterns(Loader& l, int file_patterns, int highest_order) {
  size_t cells = size_t{kEmptyPatternRows} * l.channels;
  for (int p = file_patterns; p <= highest_order; ++p) {
    Pattern& pattern = l.song.patterns[p];
    pattern.rows = kEmptyPatternRows;
    pattern.cells = static_cast<Cell*>(ArenaAllocArray(l.arena, cells, sizeof(Cell)));
    if (!pattern.cells) return OutOfMemory(l, "an empty pattern", cells * sizeof(Cell));
  }
  return 1;
}

// The 208 bytes from the keymap to the fadeout, in file order.
void ParseInstrumentBody(const uint8_t* b, Instrument& in) {
  std::memcpy(in.keymap, b, 96);
  Envelope* envelopes[2] = {&in.volume_envelope, &in.panning_envelope};
  for (int e = 0; e < 2; ++e) {
    Envelope& env = *envelopes[e];
    const uint8_t* points = b + 96 + 48 * e;
    for (int i = 0; i < kMaxEnvelopePoints; ++i) {
      env.points[i] = {U16(points + 4 * i), U16(points + 4 * i + 2)};
    }
    env.count = b[192 + e];
    env.sustain = b[194 + 3 * e];
    env.loop_start = b[195 + 3 * e];
    env.loop_end = b[196 + 3 * e];
    env.type = b[200 + e];
    if (env.count < 2) env.type = 0;
    // The record holds 12 points; a larger count would send the envelope
    // step past them.
    if (env.count > kMaxEnvelopePoints) env.count = kMaxEnvelopePoints;
  }
  in.vibrato_type = b[202];
  in.vibrato_sweep = b[203];
  in.vibrato_depth = b[204];
  in.vibrato_rate = b[205];
  in.fadeout = static_cast<uint16_t>(U16(b + 206) * 2);
}

// A sample header in the model's units: 16-bit lengths halved, the loop cut
// to the sample, a loop of no length or no type made "no loop" (start 0,
// length the whole sample). Sums in 64 bits: the file's values are 32-bit.
void NormaliseSampleHeader(const uint8_t* h, Sample& s, uint32_t& length) {
  uint8_t type = h[14];
  s.is16bit = (type >> 4) & 1;
  length = U32(h);
  uint32_t loop_start = U32(h + 4);
  uint32_t loop_length = U32(h + 8);
  if (s.is16bit) {
    length /= 2;
    loop_start /= 2;
    loop_length /= 2;
  }
  if (loop_start >= length) loop_start = length;
  if (uint64_t{loop_start} + loop_length >= length) loop_length = length - loop_start;
  s.loop_type = type & 3;
  if (s.loop_type == 0 || loop_length == 0) {
    loop_start = 0;
    loop_length = length;
    s.loop_type = 0;
  }
  s.length = static_cast<int32_t>(length);  // below 2^22 once accepted
  s.loop_start = static_cast<int32_t>(loop_start);
  s.loop_length = static_cast<int32_t>(loop_length);
  s.volume = h[12];
  s.finetune = static_cast<int8_t>(h[13]);
  s.panning = h[15];
  s.relative_note = static_cast<int8_t>(h[16]);
  s.packing = h[17];
}

// Bytes of the file that hold the data of a sample of `length` samples (the
// normalised length, halved for 16-bit data), as ReadSampleData reads them.
uint64_t SampleDataBytes(const Sample& s, uint32_t length) {
  if (s.packing == kPackedMarker) return 16 + (uint64_t{length} + 1) / 2;
  return uint64_t{length} * (s.is16bit ? 2 : 1);
}

// Reads one sample's data and converts it to 16-bit samples in place, then
// stores the loop's continuation value at the loop end.
void ReadSampleData(Loader& l, Sample& s) {
  int16_t* out = s.data;
  size_t length = static_cast<size_t>(s.length);
  auto* bytes = reinterpret_cast<uint8_t*>(out);
  if (s.packing == kPackedMarker) {
    // 4-bit indices into a table of 8-bit deltas, read into the upper part
    // of the buffer so the output, written from the start, never overtakes it.
    int8_t table[16] = {};
    l.Read(table, 16);
    size_t packed = (length + 1) / 2;
    uint8_t* in = bytes + 3 * packed;
    l.Read(in, static_cast<uint32_t>(packed));
    uint8_t acc = 0;
    for (size_t i = 0; i < packed; ++i) {
      uint8_t b = in[i];
      acc = static_cast<uint8_t>(acc + table[b & 15]);
      out[2 * i] = static_cast<int16_t>(static_cast<int8_t>(acc) * 256);
      acc = static_cast<uint8_t>(acc + table[b >> 4]);
      out[2 * i + 1] = static_cast<int16_t>(static_cast<int8_t>(acc) * 256);
    }
  } else {
    if (s.is16bit) {
      l.Read(bytes, static_cast<uint32_t>(length * 2));
      for (size_t i = 0; i < length; ++i) {
        out[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);  // little-endian
      }
    } else {
      l.Read(bytes, static_cast<uint32_t>(length));
      for (size_t i = length; i-- > 0;) {
        out[i] = static_cast<int16_t>(static_cast<int8_t>(bytes[i]) * 256);  // backwards: in place
      }
    }
    uint16_t previous = 0;
    for (size_t i = 0; i < length; ++i) {
      previous = static_cast<uint16_t>(previous + static_cast<uint16_t>(out[i]));
      out[i] = static_cast<int16_t>(previous);
    }
  }
  int32_t loop_end = s.loop_start + s.loop_length;  // at most the length: within the 3 spare samples
  if (s.loop_type == 1) out[loop_end] = out[s.loop_start];
  if (s.loop_type == 2) out[loop_end] = out[loop_end - 1];
}

// The samples of one instrument between reading their headers and their data.
struct SampleList {
  int count;               // samples loaded, 0..16
  uint64_t skipped_bytes;  // data of the samples past the 16th, which follows the loaded ones
};

// Reads an instrument header and its sample headers, and allocates the
// samples with room for their data. Samples past the 16th (where the rules
// allow them) are read only as far as their headers tell the size of their
// data, which LoadSampleData then steps over.
int LoadInstrumentHeader(Loader& l, int number, SampleList& list) {
  Instrument& in = l.song.instruments[number - 1];
  uint8_t head[kInstrumentHeadBytes] = {};
  l.Read(head, kInstrumentHeadBytes);
  uint32_t header_size = U32(head);
  int samples = head[27];
  uint32_t sample_header_size = U32(head + 29);
  int64_t consumed = kInstrumentHeadBytes;
  list = {samples < kMaxSamples ? samples : kMaxSamples, 0};
  if (samples > 0) {
    // The record has 16 sample slots and the keymap names no others.
    if (samples > kMaxSamples && !l.rules.extra_samples_skipped) {
      return Fail(l.status, LOAD_TOO_MANY_SAMPLES, "instrument %d has %d samples (at most %d)", number,
                  samples, kMaxSamples);
    }
    if (sample_header_size > kSampleHeaderBytes) {
      return Fail(l.status, LOAD_SAMPLE_HEADER_TOO_BIG,
                  "instrument %d has a sample header size of %u (at most %d)", number,
                  sample_header_size, kSampleHeaderBytes);
    }
    uint8_t body[kInstrumentBodyBytes] = {};
    l.Read(body, kInstrumentBodyBytes);
    ParseInstrumentBody(body, in);
    consumed += kInstrumentBodyBytes;
  }
  l.Seek(int64_t{header_size} - consumed, SEEK_RELATIVE);
  for (int i = 0; i < samples; ++i) {
    uint8_t header[kSampleHeaderBytes] = {};  // bytes a short header lacks stay 0
    l.Read(header, sample_header_size);
    Sample head_fields = {};
    uint32_t length = 0;
    NormaliseSampleHeader(header, head_fields, length);
    if (i >= kMaxSamples) {
      list.skipped_bytes += SampleDataBytes(head_fields, length);
      continue;
    }
    // Refused before allocating, so a claimed length never reserves memory.
    if (length >= static_cast<uint32_t>(kSampleLengthLimit)) {
      return Fail(l.status, LOAD_SAMPLE_TOO_LONG, "sample %d of instrument %d is %u samples long (limit %d)",
                  i + 1, number, length, kSampleLengthLimit - 1);
    }
    size_t bytes = sizeof(Sample) + (size_t{length} + 3) * sizeof(int16_t);
    auto* sample = static_cast<Sample*>(ArenaAlloc(l.arena, bytes));
    if (!sample) return OutOfMemory(l, "sample data", bytes);
    *sample = head_fields;
    sample->data = reinterpret_cast<int16_t*>(sample + 1);
    in.samples[i] = sample;
  }
  return 1;
}

void LoadSampleData(Loader& l, int number, const SampleList& list) {
  Instrument& in = l.song.instruments[number - 1];
  for (int i = 0; i < list.count; ++i) ReadSampleData(l, *in.samples[i]);
  if (list.skipped_bytes != 0) l.Seek(static_cast<int64_t>(list.skipped_bytes), SEEK_RELATIVE);
}

// Which layout the file's bytes are in. Versions 0x0102 and 0x0103 of the
// format put every instrument and sample header right after the module
// header, with 8-byte pattern headers after them; 0x0104 puts the patterns
// first. A file may carry an old version word over the current layout,
// so the word alone does not decide: what follows the module header does.
// In the current layout that is a pattern header whose length word says 9;
// in the old one it is the first instrument header, whose size word is at
// least the 29 bytes every instrument header has, or, in a file without
// instruments, an old pattern header whose length word says 8. The reader is
// left at the module header's end (`body`) either way.
bool ChooseOldLayout(Loader& l, uint16_t version, int64_t body) {
  if (version < kOldVersionFirst || version > kOldVersionLast) return false;
  uint8_t word[4] = {};  // stays 0 past the end of the source: the current layout
  l.Read(word, 4);
  l.Seek(body, SEEK_ABSOLUTE);
  const uint32_t size = U32(word);
  if (l.instruments > 0) return size >= kSmallestInstrumentHeader;
  return size == kOldPatternHeaderBytes;
}

}  // namespace

size_t ModuleArenaCap(int64_t source_bytes) {
  constexpr size_t kFixed = size_t{32} << 20;
  constexpr size_t kPerByte = 8;
  if (source_bytes < 0) source_bytes = 0;
  size_t bytes = static_cast<size_t>(source_bytes);
  if (bytes > (SIZE_MAX - kFixed) / kPerByte) return SIZE_MAX;
  return kFixed + kPerByte * bytes;
}

int LoadModule(Song& song, char (&title)[kTitleBytes], Arena& arena, const SourceOps& ops,
               ModuleReader& reader, const PlaybackRules& rules, LoadStatus* status) {
  if (status) *status = {};
  song = {};
  song.rules = &rules;
  std::memset(title, 0, sizeof title);
  Loader l{song, arena, ops, reader, rules, status, 0, 0, false};

  uint8_t header[kHeaderBytes] = {};  // a short source leaves zeros
  l.Read(header, kHeaderBytes);
  const int64_t body = 60 + int64_t{U32(header + 60)};
  l.Seek(body, SEEK_ABSOLUTE);
  CopyTitle(header + 17, title);

  int length = U16(header + 64);
  int file_patterns = U16(header + 70);
  if (length == 0 || length > 256) {
    return Fail(status, LOAD_BAD_SONG_LENGTH, "song length %d is not 1..256", length);
  }
  if (file_patterns == 0) return Fail(status, LOAD_NO_PATTERNS, "the file stores no pattern");
  const uint8_t* orders = header + 80;
  int highest_order = 0;
  for (int i = 0; i < length; ++i) {
    if (orders[i] > highest_order) highest_order = orders[i];
  }
  int slots = file_patterns > highest_order + 1 ? file_patterns : highest_order + 1;

  l.channels = header[68];
  if (l.channels > kMaxChannels) l.channels = 0;
  if (l.channels == 0) {
    return Fail(status, LOAD_BAD_CHANNELS, "channel count %d is not 1..%d", header[68], kMaxChannels);
  }
  l.instruments = header[72];
  l.old_layout = ChooseOldLayout(l, U16(header + 58), body);

  song.song_length = static_cast<uint16_t>(length);
  song.restart_position = U16(header + 66);
  song.file_channels = header[68];
  song.global_slide_memory = header[69];  // the channel word's high byte, as read
  song.pattern_count = static_cast<uint16_t>(slots);
  song.instrument_count = static_cast<uint16_t>(l.instruments);
  song.flags = U16(header + 74);
  song.default_tempo = U16(header + 76);
  song.default_bpm = U16(header + 78);
  std::memcpy(song.order_table, orders, 256);
  song.channel_count = l.channels;

  size_t pattern_bytes = size_t{static_cast<unsigned>(slots)} * sizeof(Pattern);
  size_t instrument_bytes = size_t{static_cast<unsigned>(l.instruments)} * sizeof(Instrument);
  auto* tables = static_cast<uint8_t*>(ArenaAlloc(arena, pattern_bytes + instrument_bytes));
  if (!tables) return OutOfMemory(l, "pattern and instrument tables", pattern_bytes + instrument_bytes);
  song.patterns = reinterpret_cast<Pattern*>(tables);
  song.instruments = reinterpret_cast<Instrument*>(tables + pattern_bytes);

  song.frames_per_tick = song.default_bpm ? 120000 / song.default_bpm : 120000;
  song.global_volume = 64;
  song.speed = song.default_tempo;

  if (!l.old_layout) {
    if (!LoadPatterns(l, file_patterns)) return 0;
    if (!AddEmptyPatterns(l, file_patterns, highest_order)) return 0;
    for (int i = 1; i <= l.instruments; ++i) {
      SampleList list;
      if (!LoadInstrumentHeader(l, i, list)) return 0;
      LoadSampleData(l, i, list);
    }
    return 1;
  }
  // Older files put every instrument and sample header first, then the
  // patterns, then the data of all samples.
  size_t list_bytes = size_t{static_cast<unsigned>(l.instruments)} * sizeof(SampleList);
  auto* lists = static_cast<SampleList*>(ArenaAlloc(arena, list_bytes));
  if (!lists) return OutOfMemory(l, "sample lists", list_bytes);
  for (int i = 1; i <= l.instruments; ++i) {
    if (!LoadInstrumentHeader(l, i, lists[i - 1])) return 0;
  }
  if (!LoadPatterns(l, file_patterns)) return 0;
  if (!AddEmptyPatterns(l, file_patterns, highest_order)) return 0;
  for (int i = 1; i <= l.instruments; ++i) LoadSampleData(l, i, lists[i - 1]);
  return 1;
}
