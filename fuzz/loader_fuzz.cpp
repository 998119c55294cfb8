// libFuzzer entry: any bytes go through the xmdeck library's memory load,
// as a program that embeds the player loads a module, once under each rule
// set (native, then ft2: they load and play differently); the load also
// scans the play-once pass. A loaded song is then walked (through the
// handle's engine record) so that ASan sees every cell and sample the player
// could read, every query is asked, and the song plays for two seconds in
// render calls of changing sizes and both formats (sequencer, voice update,
// mixer, conversion), with a jump half-way.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "lib/xmdeck.h"
#include "lib/xmdeck_internal.h"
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

// Asks every query; the sum keeps the answers from being dropped.
uint32_t Ask(const xmdeck* deck) {
  uint32_t sum = static_cast<uint32_t>(std::strlen(xmdeck_title(deck)) + std::strlen(xmdeck_rules(deck)));
  sum += static_cast<uint32_t>(xmdeck_channels(deck) + xmdeck_orders(deck) + xmdeck_patterns(deck));
  const int instruments = xmdeck_instruments(deck);
  for (int i = 0; i < instruments; ++i) {
    sum += static_cast<uint32_t>(std::strlen(xmdeck_instrument_name(deck, i)));
    const int samples = xmdeck_samples(deck, i);
    for (int n = 0; n < samples; ++n) sum += static_cast<uint32_t>(std::strlen(xmdeck_sample_name(deck, i, n)));
  }
  if (xmdeck_length(deck) < 0) __builtin_trap();
  return sum;
}

// Loads the bytes under one rule set and plays what loads.
void LoadAndPlay(xmdeck* deck, const uint8_t* data, size_t size, unsigned flags) {
  constexpr int kFrames = 2 * XMDECK_RATE;  // two seconds of output
  static int16_t s16[2 * 4096];
  static float f32[2 * 4096];
  if (xmdeck_load_memory(deck, data, size, flags) != XMDECK_OK) return;
  const Song& song = XmdeckState(*deck).song;
  if (std::strcmp(song.rules->name, (flags & XMDECK_NATIVE) ? "native" : "ft2") != 0) __builtin_trap();
  volatile uint32_t sink = Walk(song) + Ask(deck);
  (void)sink;
  int done = 0;
  for (int call = 0; done < kFrames; ++call) {
    const int chunk = 1 + (call * 1237 + static_cast<int>(size)) % 4096;
    const int n = call % 3 == 2 ? xmdeck_render_float(deck, f32, chunk) : xmdeck_render_s16(deck, s16, chunk);
    if (n < 0 || n > chunk) __builtin_trap();
    if (n < chunk) break;  // a play-once song ended
    done += n;
    if (call == 20 && xmdeck_jump(deck, static_cast<int>(size % static_cast<size_t>(xmdeck_orders(deck)))) != 0) {
      __builtin_trap();
    }
  }
  xmdeck_position position;
  xmdeck_levels levels;
  if (xmdeck_get_position(deck, &position) != 0 || xmdeck_get_levels(deck, &levels) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static xmdeck* deck = xmdeck_new();
  if (deck == nullptr) return 0;
  for (unsigned flags : {XMDECK_NATIVE, 0u}) LoadAndPlay(deck, data, size, flags);
  return 0;
}
