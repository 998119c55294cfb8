// Player state: everything one playing song needs, in one record.
//
// Internal operations (the block fill, the sequencer, the mixer) take this
// record or the Song in it as a parameter, so a test or an offline renderer
// owns its own instance. The song model's records live in the song's arena
// (released in one step); nothing is allocated while playing. Fields marked
// "shared" are read by another thread than the one filling blocks.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/arena.h"
#include "player/mixer.h"
#include "player/module_source.h"
#include "player/song.h"

struct PlayedRows;  // played_rows.h

inline constexpr int kRingBlocks = 16;                  // blocks in the output ring
inline constexpr int kRingFrames = kRingBlocks * kBlockFrames;
inline constexpr int kOutputDivisorUnity = 16;          // output divisor that leaves the mix as is

// Flags of StartModule that the block fill uses.
inline constexpr uint32_t PLAY_ONCE = 8;
inline constexpr uint32_t START_PAUSED = 16;

// One slot of the level ring: what a block sounded like and when it ended.
struct LevelSlot {
  std::atomic<uint32_t> level;    // left mean |sample| << 16 | right mean |sample|, each 0..32768
  std::atomic<uint32_t> time_ms;  // song time at the end of the block, milliseconds
};

struct PlayerState {
  Song song;                                // song model and tick clock
  char title[kTitleBytes];                  // up to 20 printable characters, zero-filled
  Arena arena;                              // holds every record of the loaded song
  float accumulator[2 * kBlockFrames];      // block mix, left/right per frame, 16-bit units
  int16_t ring[2 * kRingFrames];            // output ring: 16 blocks of 1024 stereo frames
  LevelSlot level_ring[kRingBlocks];        // shared: per block level word and song time
  uint32_t write_block;                     // W, 0..15: the block the next fill writes
  std::atomic<uint32_t> read_slot;          // R, 0..15; shared: slot the readers report
  std::atomic<bool> paused;                 // shared (written by the controlling thread)
  bool play_once;                           // PLAY_ONCE: the song's end stops the fill
  bool song_ended;                          // set by the fill at the song's end; the owner stops
  int32_t end_frames;                       // frames of the last filled block before the end
  int32_t output_divisor;                   // samples x 16 / divisor; 16 = unchanged
  PlayedRows* played_rows;                  // offline renders: ends at a jump back; null = off
};

// Loads a module from an opened reader (LoadModule with an arena capped for
// the source's size; the caller opens and closes the source) and prepares
// it for playback with StartPlayback. Returns false with status (when
// given) set on a refused file or a failed allocation; the caller then
// calls UnloadSong.
bool LoadSong(PlayerState& state, const SourceOps& ops, ModuleReader& reader, uint32_t flags,
              LoadStatus* status);

// Releases everything the loaded song holds and clears the song, the title,
// the level ring and W and R; the paused and play-once flags and the output
// divisor stay as they are. Safe to call when nothing is loaded.
void UnloadSong(PlayerState& state);

// Prepares a freshly loaded song for playback: allocates its voice and
// channel tables from the arena, attaches them (SetBpm and the tick clock
// are the loader's) and resets the stream with the start flags. Returns
// false, leaving the state unplayable, when the arena refuses.
bool StartPlayback(PlayerState& state, uint32_t flags);

// Clears the stream part of the state for a freshly loaded song: ring and
// levels zero, W = R = 0, not ended, the divisor unchanged, not paused
// unless START_PAUSED, play-once from PLAY_ONCE. The song is left alone.
void ResetStream(PlayerState& state, uint32_t flags);
