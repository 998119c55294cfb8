/*
 * Loads test songs into a PlayerState owned by a TestPlayer and drives the player's render and
 * tick steps directly, with no device or thread; PlayerRelease unloads the song before deleting
 * the state.
 */
#include "tests/support/play_module.h"

#include <gtest/gtest.h>

#include "player/mixer.h"
#include "player/output_stream.h"
#include "player/sequencer.h"

void PlayerRelease::operator()(PlayerState* state) const {
  UnloadSong(*state);
  delete state;
}

TestPlayer PlayBytes(const std::vector<uint8_t>& bytes, uint32_t flags,
                     const PlaybackRules& rules) {
  TestPlayer state(new PlayerState());
  // The rules are kept by address, so they must outlive the returned player.
  state->rules = &rules;
  ModuleReader reader;
  InitReader(reader, bytes.data(), static_cast<uint32_t>(bytes.size()));
  LoadStatus status{};
  MemorySource.Open(reader);
  const bool loaded = LoadSong(*state, MemorySource, reader, flags, &status);
  MemorySource.Close(reader);
  if (!loaded) {
    ADD_FAILURE() << "load refused: " << status.message;
    return nullptr;
  }
  return state;
}

std::vector<int16_t> RenderFrames(PlayerState& state, int frames) {
  std::vector<int16_t> out;
  while (static_cast<int>(out.size()) < 2 * frames) {
    const int16_t* block = nullptr;
    const int n = RenderNextBlock(state, &block);
    const int wanted = frames - static_cast<int>(out.size()) / 2;
    const int take = n < wanted ? n : wanted;
    out.insert(out.end(), block, block + 2 * take);
    // A block shorter than a full one means the song ended; with 1024-frame blocks, asking for
    // 1500 frames takes 1024 frames, then 476.
    if (n < kBlockFrames) break;
  }
  return out;
}

void PlayTicks(PlayerState& state, int ticks) {
  Song& song = state.song;
  for (int i = 0; i < ticks; ++i) {
    AdvanceTick(song, state.play_once);
    while (song.frames_left > 0) {
      const int n = song.frames_left < kBlockFrames ? song.frames_left : kBlockFrames;
      MixVoices(song.voices, 2 * song.channel_count, state.accumulator, n);
      song.frames_left -= n;
    }
  }
}
