#include "tools/module_text.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kHeaderSizeAt = 60;
constexpr size_t kPatternHeaderBytes = 9;     // as the loader takes it, whatever the file says
constexpr size_t kOldPatternHeaderBytes = 8;  // versions 0x0102 and 0x0103
constexpr size_t kSampleHeaderBytes = 40;
constexpr uint8_t kPackedMarker = 0xAD;

// Reads little-endian numbers and texts at byte offsets; past the end every
// byte reads as 0, as the player's sources deliver nothing there.
struct Bytes {
  const std::vector<uint8_t>& data;

  uint8_t At(size_t at) const { return at < data.size() ? data[at] : 0; }
  uint16_t U16(size_t at) const { return static_cast<uint16_t>(At(at) | At(at + 1) << 8); }
  uint32_t U32(size_t at) const { return U16(at) | static_cast<uint32_t>(U16(at + 2)) << 16; }
  bool Holds(size_t at, size_t count) const { return at <= data.size() && count <= data.size() - at; }

  // `count` bytes as text: a zero ends it, other bytes outside printable
  // ASCII become spaces, trailing blanks go.
  std::string Text(size_t at, size_t count) const {
    std::string text;
    for (size_t i = 0; i < count && at + i < data.size(); ++i) {
      const uint8_t c = data[at + i];
      if (c == 0) break;
      text.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : ' ');
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
};

struct SampleData {
  size_t bytes;  // bytes of the sample's data in the file
};

// One instrument's header and its sample headers at `at`; returns where
// they end and adds the data sizes of its samples to `data`.
size_t ReadInstrument(const Bytes& b, size_t at, ModuleText::Instrument& out,
                      std::vector<SampleData>& data) {
  const uint32_t header_size = b.U32(at);
  const int samples = b.At(at + 27);
  const uint32_t sample_header_size = b.U32(at + 29);
  out.name = b.Text(at + 4, 22);
  size_t next = at + header_size;
  if (samples == 0 || sample_header_size > kSampleHeaderBytes) return next;
  for (int i = 0; i < samples && b.Holds(next, sample_header_size); ++i) {
    out.samples.push_back(sample_header_size > 18 ? b.Text(next + 18, sample_header_size - 18) : "");
    uint32_t length = b.U32(next);
    const bool is16bit = (b.At(next + 14) >> 4 & 1) != 0;
    if (is16bit) length /= 2;
    const bool packed = b.At(next + 17) == kPackedMarker;
    data.push_back({packed ? 16 + (size_t{length} + 1) / 2 : size_t{length} * (is16bit ? 2 : 1)});
    next += sample_header_size;
  }
  return next;
}

// Steps over the patterns at `at`; returns where they end.
size_t SkipPatterns(const Bytes& b, size_t at, int patterns, bool old_layout) {
  const size_t header = old_layout ? kOldPatternHeaderBytes : kPatternHeaderBytes;
  const size_t size_at = old_layout ? 6 : 7;
  for (int p = 0; p < patterns && b.Holds(at, header); ++p) at += header + b.U16(at + size_at);
  return at;
}

// Walks the file in one layout; false when the walk runs past its end
// before the last sample's data.
bool Walk(const Bytes& b, bool old_layout, ModuleText& text, size_t& end) {
  const int patterns = b.U16(70);
  const int instruments = b.At(72);
  size_t at = kHeaderSizeAt + b.U32(kHeaderSizeAt);
  std::vector<SampleData> data;
  text.instruments.clear();
  if (!old_layout) at = SkipPatterns(b, at, patterns, false);
  for (int i = 0; i < instruments && b.Holds(at, 4); ++i) {
    ModuleText::Instrument instrument;
    const size_t first_sample = data.size();
    at = ReadInstrument(b, at, instrument, data);
    text.instruments.push_back(instrument);
    if (!old_layout) {
      for (size_t s = first_sample; s < data.size(); ++s) at += data[s].bytes;
    }
  }
  if (old_layout) {
    at = SkipPatterns(b, at, patterns, true);
    for (const SampleData& d : data) at += d.bytes;
  }
  end = at;
  return at <= b.data.size() && text.instruments.size() == static_cast<size_t>(instruments);
}

// The song message of a "text" chunk among the chunks that some trackers
// append after the sample data (an id of four letters, a 32-bit length).
std::string ReadMessage(const Bytes& b, size_t at) {
  while (b.Holds(at, 8)) {
    for (size_t i = 0; i < 4; ++i) {
      if (b.At(at + i) < 0x20 || b.At(at + i) >= 0x7F) return "";
    }
    const uint32_t length = b.U32(at + 4);
    if (std::memcmp(&b.data[at], "text", 4) == 0) {
      std::string message;
      for (size_t i = 0; i < length && at + 8 + i < b.data.size(); ++i) {
        const uint8_t c = b.data[at + 8 + i];
        if (c == '\r' || c == '\n') {
          message.push_back('\n');
        } else if (c != 0) {
          message.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : ' ');
        }
      }
      while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
      if (!message.empty()) message.push_back('\n');
      return message;
    }
    at += 8 + size_t{length};
  }
  return "";
}

}  // namespace

ModuleText ReadModuleText(const std::vector<uint8_t>& bytes) {
  const Bytes b{bytes};
  ModuleText text;
  text.tracker = b.Text(38, 20);
  text.version = b.U16(58);
  // Versions 0x0102 and 0x0103 name the older layout (instruments first),
  // but some such files are laid out as the current version; the file's
  // own sizes decide, as they do for the loader.
  const bool old_version = text.version >= 0x0102 && text.version <= 0x0103;
  size_t end = 0;
  if (!(old_version && Walk(b, true, text, end)) && !Walk(b, false, text, end) && old_version) {
    Walk(b, true, text, end);  // neither fits: the names as far as the file's own version goes
  }
  text.message = ReadMessage(b, end);
  return text;
}
