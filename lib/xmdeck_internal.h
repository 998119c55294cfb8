// The handle behind xmdeck.h, for the library's own implementation and for
// in-tree programs built with the engine's sources (the fuzz target), which
// look at the loaded song through it. Not installed; nothing here is part of
// the library's interface.
#pragma once

#include <cstdint>

#include "lib/xmdeck.h"
#include "player/played_rows.h"
#include "player/player.h"
#include "player/song_scan.h"

struct xmdeck {
  PlayerState state;        // the engine's record: song, ring, rules (state.rules)
  PlayedRows played;        // the play-once watch; sized at each load
  SongScan scan;            // the play-once pass, measured at load
  bool loaded;              // a song is loaded and plays
  bool ended;               // the song ended within the current block (fewer frames)
  bool jumped;              // a jump waits for the next block; it is where the song stands
  int32_t jump_order;       // that jump's order position
  const int16_t* block;     // the current block in the ring; null until the first render
  int32_t block_frames;     // frames of it that belong to the song, 0..1024
  int32_t block_pos;        // frames of it already handed out, 0..block_frames
  int64_t since_origin;     // frames handed out since the start or the last jump
  xmdeck_levels levels;     // of the last render call
  char title[kTitleBytes];  // the song's title without the blanks around it
  char message[128];        // why the last call failed; "" after a good load
};

// The engine's record of a handle's song.
const PlayerState& XmdeckState(const xmdeck& deck);
