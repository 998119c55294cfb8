// The library's handles over the engine: a player state of the handle's
// own, rendered offline block by block (RenderNextBlock) and handed out in
// whatever pieces the caller asks for. A load measures the play-once pass
// (ScanPlayOnce) on a first copy of the song and then loads the song again
// to play it, since a scan moves the song on as playing would.
#include "lib/xmdeck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lib/xmdeck_internal.h"
#include "player/module_source.h"
#include "player/output_stream.h"
#include "player/playback_rules.h"

namespace {

constexpr size_t kMaxModuleBytes = size_t{512} << 20;
// How far a load looks for the play-once end: an hour, and at most the
// ticks of an hour at 255 BPM, the fastest tempo FT2 sets (a file may claim
// up to 65535 BPM, ticks of a frame or two: the tick cap bounds the work).
constexpr int64_t kLengthHorizonFrames = int64_t{3600} * XMDECK_RATE;
constexpr int64_t kLengthHorizonTicks = kLengthHorizonFrames / (120000 / 255);
constexpr unsigned kKnownFlags = XMDECK_NATIVE | XMDECK_LOOP;

static_assert(XMDECK_RATE == 48000 && kBlockFrames == 1024, "the engine's output format");

[[gnu::format(printf, 3, 4)]] int Fail(xmdeck* deck, int code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(deck->message, sizeof deck->message, format, args);
  va_end(args);
  return code;
}

// The song goes; the handle keeps its memory for the next one.
void Unload(xmdeck& deck) {
  UnloadSong(deck.state);
  deck.loaded = false;
  deck.block = nullptr;
  deck.block_frames = 0;
  deck.block_pos = 0;
  deck.ended = false;
  deck.jumped = false;
  deck.since_origin = 0;
  deck.levels = {};
  std::memset(deck.title, 0, sizeof deck.title);
}

// The title without the blanks around it.
void TrimTitle(const char (&title)[kTitleBytes], char (&out)[kTitleBytes]) {
  int first = 0;
  while (title[first] == ' ') ++first;
  int end = static_cast<int>(std::strlen(title));
  while (end > first && title[end - 1] == ' ') --end;
  std::memset(out, 0, sizeof out);
  std::memcpy(out, title + first, static_cast<size_t>(end - first));
}

int LoadError(xmdeck* deck, const LoadStatus& status) {
  switch (status.error) {
    case LOAD_OUT_OF_MEMORY:
      return Fail(deck, XMDECK_ERROR_MEMORY, "%s", status.message);
    case LOAD_TOO_MANY_SAMPLES:
    case LOAD_SAMPLE_TOO_LONG:
      return Fail(deck, XMDECK_ERROR_LIMIT, "%s", status.message);
    default:
      return Fail(deck, XMDECK_ERROR_FORMAT, "%s", status.message);
  }
}

// Loads the bytes into the handle's state with the player's start flags.
bool LoadBytes(xmdeck& deck, const void* data, size_t size, uint32_t flags, LoadStatus& status) {
  ModuleReader reader;
  InitReader(reader, data, static_cast<uint32_t>(size));
  MemorySource.Open(reader);
  const bool loaded = LoadSong(deck.state, MemorySource, reader, flags, &status);
  MemorySource.Close(reader);
  return loaded;
}

int Load(xmdeck* deck, const void* data, size_t size, unsigned flags) {
  Unload(*deck);
  deck->message[0] = '\0';
  if ((flags & ~kKnownFlags) != 0) return Fail(deck, XMDECK_ERROR_ARGUMENT, "unknown flags 0x%x", flags);
  if (size == 0) return Fail(deck, XMDECK_ERROR_FORMAT, "the module is empty");
  if (size > kMaxModuleBytes) {
    return Fail(deck, XMDECK_ERROR_LIMIT, "the module is %zu bytes (at most %zu)", size, kMaxModuleBytes);
  }
  const bool loop = (flags & XMDECK_LOOP) != 0;
  deck->state.rules = (flags & XMDECK_NATIVE) != 0 ? &kNativeRules : &kFt2Rules;
  LoadStatus status{};
  try {
    // First pass: the play-once length and where each order begins in it.
    if (!LoadBytes(*deck, data, size, PLAY_ONCE, status)) {
      Unload(*deck);
      return LoadError(deck, status);
    }
    StartPlayedRows(deck->played, deck->state.song);
    deck->state.played_rows = &deck->played;
    deck->scan = ScanPlayOnce(deck->state, kLengthHorizonFrames, kLengthHorizonTicks);
    UnloadSong(deck->state);
    // Second pass: the song to play, from its start.
    if (!LoadBytes(*deck, data, size, loop ? 0 : PLAY_ONCE, status)) {
      Unload(*deck);
      return LoadError(deck, status);
    }
    StartPlayedRows(deck->played, deck->state.song);
    deck->state.played_rows = loop ? nullptr : &deck->played;
  } catch (const std::bad_alloc&) {
    Unload(*deck);
    return Fail(deck, XMDECK_ERROR_MEMORY, "out of memory for the table of played rows");
  }
  TrimTitle(deck->state.title, deck->title);
  deck->loaded = true;
  return XMDECK_OK;
}

// Reads a whole regular file; an errno value on failure (0 for "not a
// regular file"), with `bytes` sized to what was read.
int ReadFile(const char* path, std::unique_ptr<uint8_t[]>& bytes, size_t& size) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat info;
  int error = 0;
  if (fstat(fd, &info) != 0) {
    error = errno;
  } else if (S_ISDIR(info.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(info.st_mode)) {
    error = -1;
  } else if (static_cast<uint64_t>(info.st_size) > kMaxModuleBytes) {
    error = EFBIG;
  } else {
    size = static_cast<size_t>(info.st_size);
    bytes.reset(new (std::nothrow) uint8_t[size > 0 ? size : 1]);
    if (!bytes) {
      error = ENOMEM;
    } else {
      size_t got = 0;
      while (got < size) {
        const ssize_t n = read(fd, bytes.get() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          error = errno;
          break;
        }
        if (n == 0) break;  // the file shrank meanwhile: what is there
        got += static_cast<size_t>(n);
      }
      size = got;
    }
  }
  close(fd);
  return error;
}

// Where the song stands in frames: the pass's frame of the order it started
// at or last jumped to, plus what was handed out since.
int64_t SongFrame(const xmdeck& deck) {
  return FramesIntoPass(deck.scan, static_cast<uint32_t>(deck.state.origin_order), deck.since_origin);
}

inline void Put(int16_t* out, const int16_t* pcm, const float*, int samples) {
  std::memcpy(out, pcm, sizeof(int16_t) * static_cast<size_t>(samples));
}

inline void Put(float* out, const int16_t*, const float* mix, int samples) {
  // The mix before rounding, clipped where the 16-bit conversion clamps; the
  // division by a power of two is exact.
  for (int i = 0; i < samples; ++i) out[i] = std::clamp(mix[i], -32768.0f, 32767.0f) / 32768.0f;
}

// What a render call's levels add up: |sample| sums and peaks, left and right.
struct LevelSums {
  uint64_t sum[2];
  uint32_t peak[2];
};

// Adds `frames` stereo frames to the sums (every frame of every render
// passes here: eight samples at a time where SSE2 is at hand).
void MeasureLevels(const int16_t* pcm, int frames, LevelSums& sums) {
  int i = 0;
#if defined(__SSE2__)
  // |sample| as an unsigned 16-bit value (-32768 gives 32768); its maximum
  // through the signed maximum of the values with the top bit flipped.
  const __m128i zero = _mm_setzero_si128();
  const __m128i flip = _mm_set1_epi16(static_cast<int16_t>(0x8000));
  __m128i total = zero;     // 32-bit lanes: left, right, left, right
  __m128i highest = _mm_set1_epi16(static_cast<int16_t>(0x8000));  // flipped 0
  int since_widen = 0;
  for (; i + 4 <= frames; i += 4) {
    const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pcm + 2 * i));
    const __m128i sign = _mm_srai_epi16(samples, 15);
    const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(samples, sign), sign);
    total = _mm_add_epi32(total, _mm_unpacklo_epi16(magnitude, zero));
    total = _mm_add_epi32(total, _mm_unpackhi_epi16(magnitude, zero));
    highest = _mm_max_epi16(highest, _mm_xor_si128(magnitude, flip));
    // Each 32-bit lane gains at most 2 x 32768 a pass: widen well before
    // it could wrap.
    if (++since_widen == 16384) {
      uint32_t lanes[4];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), total);
      sums.sum[0] += uint64_t{lanes[0]} + lanes[2];
      sums.sum[1] += uint64_t{lanes[1]} + lanes[3];
      total = zero;
      since_widen = 0;
    }
  }
  uint32_t lanes[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), total);
  sums.sum[0] += uint64_t{lanes[0]} + lanes[2];
  sums.sum[1] += uint64_t{lanes[1]} + lanes[3];
  uint16_t peaks[8];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(peaks), _mm_xor_si128(highest, flip));
  for (int lane = 0; lane < 8; ++lane) sums.peak[lane % 2] = std::max<uint32_t>(sums.peak[lane % 2], peaks[lane]);
#endif
  for (; i < frames; ++i) {
    for (int side = 0; side < 2; ++side) {
      const uint32_t magnitude = static_cast<uint32_t>(std::abs(int{pcm[2 * i + side]}));
      sums.sum[side] += magnitude;
      sums.peak[side] = std::max(sums.peak[side], magnitude);
    }
  }
}

template <typename Sample>
int Render(xmdeck* deck, Sample* out, int frames) {
  if (deck == nullptr || frames < 0 || (out == nullptr && frames > 0)) {
    if (deck != nullptr) {
      return Fail(deck, XMDECK_ERROR_ARGUMENT, frames < 0 ? "a negative frame count" : "no output buffer");
    }
    return XMDECK_ERROR_ARGUMENT;
  }
  if (!deck->loaded) return Fail(deck, XMDECK_ERROR_NO_SONG, "no song loaded");
  int done = 0;
  LevelSums sums{};
  while (done < frames) {
    if (deck->block_pos == deck->block_frames) {
      if (deck->ended) break;
      const int n = RenderNextBlock(deck->state, &deck->block);
      deck->jumped = false;
      deck->block_frames = n;
      deck->block_pos = 0;
      if (n < kBlockFrames) deck->ended = true;
      if (n == 0) break;
    }
    const int take = std::min(frames - done, deck->block_frames - deck->block_pos);
    const int16_t* pcm = deck->block + 2 * deck->block_pos;
    Put(out + 2 * done, pcm, deck->state.accumulator + 2 * deck->block_pos, 2 * take);
    MeasureLevels(pcm, take, sums);
    done += take;
    deck->block_pos += take;
    deck->since_origin += take;
  }
  deck->levels = {};
  if (done > 0) {
    deck->levels.left = static_cast<int>(sums.sum[0] / static_cast<uint64_t>(done));
    deck->levels.right = static_cast<int>(sums.sum[1] / static_cast<uint64_t>(done));
    deck->levels.peak_left = static_cast<int>(sums.peak[0]);
    deck->levels.peak_right = static_cast<int>(sums.peak[1]);
  }
  return done;
}

// A count query's answer, or the error of a handle without a song.
int CountOr(const xmdeck* deck, int count) {
  if (deck == nullptr) return XMDECK_ERROR_ARGUMENT;
  if (!deck->loaded) return XMDECK_ERROR_NO_SONG;
  return count;
}

const Instrument* FindInstrument(const xmdeck* deck, int instrument) {
  if (deck == nullptr || !deck->loaded) return nullptr;
  if (instrument < 0 || instrument >= deck->state.song.instrument_count) return nullptr;
  return &deck->state.song.instruments[instrument];
}

// Samples of an instrument: the loaded ones fill its first slots.
int SampleCount(const Instrument& in) {
  int count = 0;
  while (count < 16 && in.samples[count] != nullptr) ++count;
  return count;
}

}  // namespace

extern "C" {

const char* xmdeck_version(void) { return XMDECK_VERSION_STRING; }

const char* xmdeck_error_text(int code) {
  switch (code) {
    case XMDECK_OK: return "no error";
    case XMDECK_ERROR_ARGUMENT: return "invalid argument";
    case XMDECK_ERROR_NO_SONG: return "no song loaded";
    case XMDECK_ERROR_OPEN: return "cannot open or read the file";
    case XMDECK_ERROR_FORMAT: return "not an XM module this player plays";
    case XMDECK_ERROR_LIMIT: return "past the player's limits";
    case XMDECK_ERROR_MEMORY: return "out of memory";
    default: return "unknown error code";
  }
}

xmdeck* xmdeck_new(void) { return new (std::nothrow) xmdeck(); }

void xmdeck_free(xmdeck* deck) {
  if (deck == nullptr) return;
  UnloadSong(deck->state);
  delete deck;
}

int xmdeck_load_memory(xmdeck* deck, const void* data, size_t size, unsigned flags) {
  if (deck == nullptr) return XMDECK_ERROR_ARGUMENT;
  if (data == nullptr) {
    Unload(*deck);
    return Fail(deck, XMDECK_ERROR_ARGUMENT, "no module bytes (null pointer)");
  }
  return Load(deck, data, size, flags);
}

int xmdeck_load_file(xmdeck* deck, const char* path, unsigned flags) {
  if (deck == nullptr) return XMDECK_ERROR_ARGUMENT;
  Unload(*deck);
  if (path == nullptr) return Fail(deck, XMDECK_ERROR_ARGUMENT, "no file name (null pointer)");
  if ((flags & ~kKnownFlags) != 0) return Fail(deck, XMDECK_ERROR_ARGUMENT, "unknown flags 0x%x", flags);
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
  const int error = ReadFile(path, bytes, size);
  if (error == EFBIG) {
    return Fail(deck, XMDECK_ERROR_LIMIT, "the file is larger than %zu bytes", kMaxModuleBytes);
  }
  if (error == ENOMEM) return Fail(deck, XMDECK_ERROR_MEMORY, "out of memory for the file's bytes");
  if (error != 0) {
    return Fail(deck, XMDECK_ERROR_OPEN, "%s", error > 0 ? std::strerror(error) : "not a regular file");
  }
  return Load(deck, bytes.get(), size, flags);
}

const char* xmdeck_message(const xmdeck* deck) { return deck != nullptr ? deck->message : "no handle"; }

int xmdeck_render_s16(xmdeck* deck, int16_t* out, int frames) { return Render(deck, out, frames); }

int xmdeck_render_float(xmdeck* deck, float* out, int frames) { return Render(deck, out, frames); }

int xmdeck_jump(xmdeck* deck, int order) {
  if (deck == nullptr) return XMDECK_ERROR_ARGUMENT;
  if (!deck->loaded) return Fail(deck, XMDECK_ERROR_NO_SONG, "no song loaded");
  const int orders = deck->state.song.song_length;
  if (order < 0 || order >= orders) {
    return Fail(deck, XMDECK_ERROR_ARGUMENT, "order %d is not 0..%d", order, orders - 1);
  }
  // An ended song plays on from the jump; what the current block still
  // held is dropped, so the jump is heard with the next frame.
  deck->state.song_ended = false;
  JumpToOrder(deck->state, order);
  deck->block_pos = deck->block_frames = 0;
  deck->ended = false;
  deck->jumped = true;
  deck->jump_order = order;
  deck->since_origin = 0;
  return XMDECK_OK;
}

const char* xmdeck_title(const xmdeck* deck) {
  if (deck == nullptr || !deck->loaded) return nullptr;
  return deck->title;
}

const char* xmdeck_rules(const xmdeck* deck) {
  if (deck == nullptr || !deck->loaded) return nullptr;
  return deck->state.song.rules->name;
}

const char* xmdeck_instrument_name(const xmdeck* deck, int instrument) {
  const Instrument* in = FindInstrument(deck, instrument);
  return in != nullptr ? in->name : nullptr;
}

const char* xmdeck_sample_name(const xmdeck* deck, int instrument, int sample) {
  const Instrument* in = FindInstrument(deck, instrument);
  if (in == nullptr || sample < 0 || sample >= SampleCount(*in)) return nullptr;
  return in->samples[sample]->name;
}

int xmdeck_channels(const xmdeck* deck) {
  return CountOr(deck, deck != nullptr ? deck->state.song.channel_count : 0);
}

int xmdeck_orders(const xmdeck* deck) {
  return CountOr(deck, deck != nullptr ? deck->state.song.song_length : 0);
}

int xmdeck_patterns(const xmdeck* deck) {
  return CountOr(deck, deck != nullptr ? deck->state.song.stored_patterns : 0);
}

int xmdeck_instruments(const xmdeck* deck) {
  return CountOr(deck, deck != nullptr ? deck->state.song.instrument_count : 0);
}

int xmdeck_samples(const xmdeck* deck, int instrument) {
  const int check = CountOr(deck, 0);
  if (check < 0) return check;
  const Instrument* in = FindInstrument(deck, instrument);
  return in != nullptr ? SampleCount(*in) : XMDECK_ERROR_ARGUMENT;
}

int64_t xmdeck_length(const xmdeck* deck) {
  const int check = CountOr(deck, 0);
  if (check < 0) return check;
  return deck->scan.ended ? deck->scan.frames : 0;
}

int xmdeck_get_position(const xmdeck* deck, xmdeck_position* out) {
  if (deck == nullptr || out == nullptr) return XMDECK_ERROR_ARGUMENT;
  if (!deck->loaded) return XMDECK_ERROR_NO_SONG;
  *out = {};
  const Song& song = deck->state.song;
  const int order = deck->jumped ? deck->jump_order : song.order;
  out->order = order;
  out->pattern = order >= 0 && order < 256 ? song.order_table[order] : 0;
  out->row = deck->jumped ? 0 : song.row;
  out->speed = song.speed;
  out->bpm = song.frames_per_tick > 0 ? 120000 / song.frames_per_tick : 0;
  out->frame = SongFrame(*deck);
  out->time_ms = out->frame * 1000 / XMDECK_RATE;
  return XMDECK_OK;
}

int xmdeck_get_levels(const xmdeck* deck, xmdeck_levels* out) {
  if (deck == nullptr || out == nullptr) return XMDECK_ERROR_ARGUMENT;
  if (!deck->loaded) return XMDECK_ERROR_NO_SONG;
  *out = deck->levels;
  return XMDECK_OK;
}

}  // extern "C"

const PlayerState& XmdeckState(const xmdeck& deck) { return deck.state; }
