/*
 * Steps a song loaded with PlayBytes one tick at a time, recording one channel after each
 * AdvanceTick and then mixing that tick's frames in pieces of at most one block.
 */
#include "tests/support/tick_trace.h"

#include "player/mixer.h"
#include "player/sequencer.h"
#include "tests/support/play_module.h"

std::vector<TickTrace> TraceTicks(const std::vector<uint8_t>& bytes, const PlaybackRules& rules,
                                  int ticks, int channel) {
  std::vector<TickTrace> trace;
  TestPlayer state = PlayBytes(bytes, 0, rules);
  if (!state) return trace;
  Song& song = state->song;
  for (int i = 0; i < ticks; ++i) {
    AdvanceTick(song, false);
    const Channel& ch = song.channels[channel];
    const Voice& voice = *ch.voice;
    const int32_t played = ch.volume + ch.volume_offset;
    // Scales pitch_step by 48000 and divides by 2^32, adding 2^31 first to round to nearest: a
    // step of 2^31 gives 24000.
    const auto hz = static_cast<int32_t>((ch.pitch_step * 48000 + (uint64_t{1} << 31)) >> 32);
    trace.push_back({hz, ch.period, played < 0 ? 0 : (played > 64 ? 64 : played),
                     voice.volume, voice.panning, voice.position, voice.sample != nullptr});
    while (song.frames_left > 0) {
      const int n = song.frames_left < kBlockFrames ? song.frames_left : kBlockFrames;
      MixVoices(song.voices, 2 * song.channel_count, state->accumulator, n);
      song.frames_left -= n;
    }
  }
  return trace;
}
