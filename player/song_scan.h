// Song scan: how long a song lasts played once, found without mixing.
//
// Runs the sequencer alone, tick by tick, with the block fill's end rules:
// a play-once song ends at the first row start after its last row has
// played (all its ticks and repeats), or, when the state watches played
// rows (played_rows.h), before a row that a jump, a break or the restart
// position leads back to. It notes where each order position is first
// reached, so that a player can tell how far into that pass a position
// lies. A scan moves the song on as playing would (effects write channel
// state and may change a sample's finetune): scan a freshly loaded song
// and load it again to play it. Allocates nothing; a few milliseconds for
// a song of a few minutes.
#pragma once

#include <array>
#include <cstdint>

#include "player/player.h"

// One play-once pass of a song, measured.
struct SongScan {
  int64_t frames;                     // length in frames, last row included; how far it looked
                                      // when not ended
  bool ended;                         // false: no end within the cap (the song loops for ever)
  std::array<int64_t, 256> order_at;  // frame at which each order position is first reached; -1: never
};

// Scans a song loaded with PLAY_ONCE and not yet rendered, at most
// `cap_frames` frames and `cap_ticks` ticks far (a tick may be as short as
// a frame: the tick cap bounds the work).
SongScan ScanPlayOnce(PlayerState& state, int64_t cap_frames, int64_t cap_ticks = INT64_MAX);

// The frame of the play-once pass at which order position `start_order`
// begins, plus `frames`: where a song stands that started at or jumped to
// that order and has played `frames` since. An order the pass never reaches
// counts from the nearest earlier order that it does.
int64_t FramesIntoPass(const SongScan& scan, uint32_t start_order, int64_t frames);
