// pcm_prefix: checks that a recording of 16-bit stereo PCM is, sample for
// sample, the start of a WAV render.
//
//   pcm_prefix RECORDING.raw RENDER.wav [MIN_MISSING MAX_MISSING]
//
// A recording of a sound device begins and ends with the silence the device
// played before it started and after it was reset, so leading silent frames
// are dropped from both and trailing silent frames from the recording. The
// rest of the recording must equal the render's frames from its first
// sounding one on; with MIN_MISSING and MAX_MISSING, the render frames the
// recording lacks at the end must lie in that range. Prints what it found;
// exit status 0 when it holds, 1 when not, 2 on a usage or file error.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: pcm_prefix RECORDING.raw RENDER.wav [MIN_MISSING MAX_MISSING]\n");
    return 2;
  }
  std::vector<unsigned char> raw;
  std::vector<unsigned char> wav;
  size_t offset = 0;
  size_t size = 0;
  if (!ReadFile(argv[1], raw) || !ReadFile(argv[2], wav) || !WavData(wav, offset, size)) {
    std::fprintf(stderr, "pcm_prefix: cannot read %s or %s\n", argv[1], argv[2]);
    return 2;
  }
  const std::vector<int32_t> recorded = Frames(raw.data(), raw.size());
  const std::vector<int32_t> rendered = Frames(wav.data() + offset, size);
  size_t rec_begin = 0;
  while (rec_begin < recorded.size() && recorded[rec_begin] == 0) ++rec_begin;
  size_t rec_end = recorded.size();
  while (rec_end > rec_begin && recorded[rec_end - 1] == 0) --rec_end;
  size_t ren_begin = 0;
  while (ren_begin < rendered.size() && rendered[ren_begin] == 0) ++ren_begin;

  const size_t heard = rec_end - rec_begin;
  const size_t available = rendered.size() - ren_begin;
  std::printf("recording: %zu frames (%zu silent before, %zu after); render: %zu frames (%zu silent before)\n",
              recorded.size(), rec_begin, recorded.size() - rec_end, rendered.size(), ren_begin);
  if (heard == 0) {
    std::printf("the recording is silent\n");
    return 1;
  }
  for (size_t i = 0; i < heard; ++i) {
    if (i >= available || recorded[rec_begin + i] != rendered[ren_begin + i]) {
      std::printf("differs at sounding frame %zu (%.3f s)\n", i, i / 48000.0);
      return 1;
    }
  }
  const size_t missing = available - heard;
  std::printf("identical over %zu frames (%.3f s); the render goes on for %zu frames more\n", heard,
              heard / 48000.0, missing);
  if (argc == 5) {
    const size_t low = std::strtoul(argv[3], nullptr, 10);
    const size_t high = std::strtoul(argv[4], nullptr, 10);
    if (missing < low || missing > high) {
      std::printf("expected %zu to %zu frames missing at the end\n", low, high);
      return 1;
    }
  }
  return 0;
}
