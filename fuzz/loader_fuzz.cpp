// libFuzzer entry: any bytes go through the loader from memory, as the demo
// loads its module, once under each rule set (native, then ft2: they load
// and play differently); a loaded song is then walked so that ASan sees every
// cell and sample the player could read, and played for two seconds through
// the block fill (sequencer, voice update, mixer, conversion).
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "player/arena.h"
#include "player/module_source.h"
#include "player/output_stream.h"
#include "player/playback_rules.h"
#include "player/player.h"
#include "player/song.h"

namespace {

// Touches what playback reads; the sum keeps the reads from being dropped.
uint32_t Walk(const Song& song) {
  uint32_t sum = 0;
  for (int p = 0; p < song.pattern_count; ++p) {
    const Pattern& pattern = song.patterns[p];
    size_t cells = size_t{pattern.rows} * song.channel_count;
    for (size_t c = 0; c < cells; ++c) sum += pattern.cells[c].note + pattern.cells[c].instrument;
  }
  for (int i = 0; i < song.instrument_count; ++i) {
    const Instrument& in = song.instruments[i];
    if (in.volume_envelope.count > 12 || in.panning_envelope.count > 12) __builtin_trap();
    for (const Sample* s : in.samples) {
      if (!s) continue;
      if (int64_t{s->loop_start} + s->loop_length > s->length) __builtin_trap();
      for (int32_t n = 0; n < s->length + 3; ++n) sum += static_cast<uint16_t>(s->data[n]);
    }
  }
  return sum;
}

// Loads the bytes under one rule set and plays what loads.
void LoadAndPlay(const uint8_t* data, size_t size, const PlaybackRules& rules) {
  constexpr int kBlocks = 94;  // two seconds of output
  auto* state = new PlayerState();
  state->rules = &rules;
  ModuleReader reader;
  InitReader(reader, data, static_cast<uint32_t>(size));
  MemorySource.Open(reader);
  LoadStatus status;
  const bool loaded = LoadSong(*state, MemorySource, reader, 0, &status);
  MemorySource.Close(reader);
  if (loaded) {
    if (state->song.rules != &rules) __builtin_trap();
    volatile uint32_t sink = Walk(state->song);
    (void)sink;
    for (int block = 0; block < kBlocks; ++block) FillBlock(*state);
  }
  UnloadSong(*state);
  delete state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  for (const PlaybackRules* rules : {&kNativeRules, &kFt2Rules}) LoadAndPlay(data, size, *rules);
  return 0;
}
