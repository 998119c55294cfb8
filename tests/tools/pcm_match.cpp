// pcm_match: checks that a recording of 16-bit stereo PCM holds, sample for
// sample, exactly what a WAV render holds.
//
//   pcm_match RECORDING.raw RENDER.wav
//
// A recording of a sound device begins and ends with the silence the device
// played before it started and after it was reset, so silent frames at the
// start and the end are dropped from both; what is left must be the same.
// Prints what it found; exit status 0 when the two match, 1 when not, 2 on
// a usage or file error.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool ReadFile(const char* path, std::vector<unsigned char>& bytes) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  unsigned char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

uint32_t Get32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Frames (left, right) from little-endian 16-bit samples.
std::vector<int32_t> Frames(const unsigned char* p, size_t bytes) {
  std::vector<int32_t> frames(bytes / 4);
  for (size_t i = 0; i < frames.size(); ++i) {
    const unsigned char* f = p + 4 * i;
    frames[i] = static_cast<int32_t>(Get32(f));
  }
  return frames;
}

// The data chunk of a WAV file, searched chunk by chunk.
bool WavData(const std::vector<unsigned char>& wav, size_t& offset, size_t& size) {
  if (wav.size() < 12 || std::memcmp(wav.data(), "RIFF", 4) != 0 || std::memcmp(wav.data() + 8, "WAVE", 4) != 0) {
    return false;
  }
  size_t at = 12;
  while (at + 8 <= wav.size()) {
    const size_t chunk = Get32(wav.data() + at + 4);
    if (std::memcmp(wav.data() + at, "data", 4) == 0) {
      offset = at + 8;
      size = std::min(chunk, wav.size() - offset);
      return true;
    }
    at += 8 + chunk + (chunk & 1);
  }
  return false;
}

// The frames from the first to the last one that is not silent.
struct Sounding {
  size_t begin;
  size_t end;
};

Sounding SoundingPart(const std::vector<int32_t>& frames) {
  size_t begin = 0;
  while (begin < frames.size() && frames[begin] == 0) ++begin;
  size_t end = frames.size();
  while (end > begin && frames[end - 1] == 0) --end;
  return {begin, end};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pcm_match RECORDING.raw RENDER.wav\n");
    return 2;
  }
  std::vector<unsigned char> raw;
  std::vector<unsigned char> wav;
  size_t offset = 0;
  size_t size = 0;
  if (!ReadFile(argv[1], raw) || !ReadFile(argv[2], wav) || !WavData(wav, offset, size)) {
    std::fprintf(stderr, "pcm_match: cannot read %s or %s\n", argv[1], argv[2]);
    return 2;
  }
  const std::vector<int32_t> recorded = Frames(raw.data(), raw.size());
  const std::vector<int32_t> rendered = Frames(wav.data() + offset, size);
  const Sounding rec = SoundingPart(recorded);
  const Sounding ren = SoundingPart(rendered);
  std::printf("recording: %zu frames, sounding %zu..%zu; render: %zu frames, sounding %zu..%zu\n",
              recorded.size(), rec.begin, rec.end, rendered.size(), ren.begin, ren.end);
  const size_t heard = rec.end - rec.begin;
  const size_t made = ren.end - ren.begin;
  if (heard == 0) {
    std::printf("the recording is silent\n");
    return 1;
  }
  for (size_t i = 0; i < heard && i < made; ++i) {
    if (recorded[rec.begin + i] != rendered[ren.begin + i]) {
      std::printf("differs at sounding frame %zu (%.3f s)\n", i, i / 48000.0);
      return 1;
    }
  }
  if (heard != made) {
    std::printf("the recording has %zu sounding frames, the render %zu (%+.3f s)\n", heard, made,
                (static_cast<double>(heard) - static_cast<double>(made)) / 48000.0);
    return 1;
  }
  std::printf("identical over %zu frames (%.3f s)\n", heard, heard / 48000.0);
  return 0;
}
