// wav_levels: measures a 16-bit stereo WAV file the way the demo's level
// meters see it: the mean absolute sample of each 1024-frame block, per side
// (the level word of the output stream), plus the peak and clipped samples.
//
//   wav_levels [--every SECONDS] FILE.wav
//
// Prints the duration, the peaks, the spread of the block levels and, every
// SECONDS (default 3.84: one 64-row pattern at tempo 3, BPM 125), the mean
// and the highest block level and the peak sample of that stretch, with a bar. Exit status 0;
// 1 with one line on stderr when the file cannot be read (the system's reason) or is not a
// 16-bit stereo PCM WAV; 2 on a usage error.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kBlockFrames = 1024;

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Reads the whole file; null when that worked, else why not. A directory or
// a device is no file to read.
const char* ReadFile(const char* path, std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return std::strerror(errno);
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
    std::fclose(file);
    return S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file";
  }
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  const char* why = std::ferror(file) != 0 ? std::strerror(errno) : nullptr;
  std::fclose(file);
  return why;
}

// The interleaved samples of a 16-bit stereo PCM WAV; false if it is not one.
bool ReadWav(const std::vector<uint8_t>& bytes, std::vector<int16_t>& samples, uint32_t& rate) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(&bytes[8], "WAVE", 4) != 0) {
    return false;
  }
  bool format_ok = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    uint32_t size = Le32(&bytes[at + 4]);
    const uint8_t* body = &bytes[at + 8];
    size_t available = std::min<size_t>(size, bytes.size() - at - 8);
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && available >= 16) {
      format_ok = Le16(body) == 1 && Le16(body + 2) == 2 && Le16(body + 14) == 16;
      rate = Le32(body + 4);
    } else if (std::memcmp(&bytes[at], "data", 4) == 0 && format_ok) {
      samples.resize(available / 2);
      for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(Le16(body + 2 * i));
      return true;
    }
    at += 8 + size + (size & 1);
  }
  return false;
}

struct Block {
  int left, right;  // mean |sample|, 0..32768
  int peak;         // largest |sample| of either side
};

int Percentile(std::vector<int> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(p * (values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  double every = 3.84;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--every") == 0 && i + 1 < argc) {
      every = std::atof(argv[++i]);
    } else {
      path = argv[i];
    }
  }
  if (!path || every <= 0) {
    std::fprintf(stderr, "usage: wav_levels [--every SECONDS] FILE.wav\n");
    return 2;
  }
  std::vector<uint8_t> bytes;
  if (const char* why = ReadFile(path, bytes)) {
    std::fprintf(stderr, "wav_levels: %s: cannot read: %s\n", path, why);
    return 1;
  }
  std::vector<int16_t> s;
  uint32_t rate = 0;
  if (!ReadWav(bytes, s, rate) || rate == 0) {
    std::fprintf(stderr, "wav_levels: %s: not a 16-bit stereo PCM WAV file\n", path);
    return 1;
  }
  const size_t frames = s.size() / 2;
  int peak[2] = {0, 0};
  size_t clipped = 0;
  for (size_t i = 0; i < 2 * frames; ++i) {
    int a = std::abs(static_cast<int>(s[i]));
    peak[i & 1] = std::max(peak[i & 1], a);
    clipped += a >= 32767;
  }
  std::vector<Block> blocks;
  for (size_t start = 0; start + kBlockFrames <= frames; start += kBlockFrames) {
    long sum[2] = {0, 0};
    int most = 0;
    for (int f = 0; f < kBlockFrames; ++f) {
      for (int c = 0; c < 2; ++c) {
        int a = std::abs(static_cast<int>(s[2 * (start + f) + c]));
        sum[c] += a;
        most = std::max(most, a);
      }
    }
    blocks.push_back({static_cast<int>(sum[0] / kBlockFrames), static_cast<int>(sum[1] / kBlockFrames), most});
  }
  std::vector<int> levels;
  int in_range = 0;
  for (const Block& b : blocks) {
    int level = std::max(b.left, b.right);
    levels.push_back(level);
    in_range += level >= 1500 && level <= 9000;
  }
  std::printf("duration       %.2f s (%zu frames at %u Hz)\n", frames / double(rate), frames, rate);
  std::printf("peak           left %d, right %d (of 32767); clipped samples %zu\n", peak[0], peak[1], clipped);
  std::printf("block levels   %zu blocks of %d frames, louder side: min %d, 10%% %d, median %d, 90%% %d, max %d\n",
              blocks.size(), kBlockFrames, Percentile(levels, 0), Percentile(levels, 0.1), Percentile(levels, 0.5),
              Percentile(levels, 0.9), Percentile(levels, 1));
  std::printf("in 1500..9000  %d of %zu blocks (%.0f%%)\n", in_range, blocks.size(),
              blocks.empty() ? 0.0 : 100.0 * in_range / blocks.size());
  const size_t per = std::max<size_t>(1, static_cast<size_t>(every * rate / kBlockFrames + 0.5));
  std::printf("%8s %6s %6s %6s %6s  level / 250\n", "time", "mean L", "mean R", "max", "peak");
  for (size_t first = 0; first < blocks.size(); first += per) {
    size_t last = std::min(blocks.size(), first + per);
    long sum[2] = {0, 0};
    int most = 0, peak_here = 0;
    for (size_t b = first; b < last; ++b) {
      sum[0] += blocks[b].left;
      sum[1] += blocks[b].right;
      most = std::max({most, blocks[b].left, blocks[b].right});
      peak_here = std::max(peak_here, blocks[b].peak);
    }
    int mean_left = static_cast<int>(sum[0] / long(last - first));
    int mean_right = static_cast<int>(sum[1] / long(last - first));
    std::string bar(static_cast<size_t>(std::max(mean_left, mean_right) / 250), '#');
    double t = first * double(kBlockFrames) / rate;
    std::printf("%4d:%05.2f %6d %6d %6d %6d  %s\n", static_cast<int>(t) / 60, t - 60 * (static_cast<int>(t) / 60),
                mean_left, mean_right, most, peak_here, bar.c_str());
  }
  return 0;
}
