// Played rows: finds where a song that loops back by a jump ends.
//
// Many songs never reach the end of their order list: they close with a
// position jump or pattern break back to an earlier row. A renderer that
// plays a song once stops it when a jump or break, or the wrap from the end
// of the order list to the restart position, leads to a row that was
// already played; pattern loops (E6y) are not jumps. Unlike the player's
// play-once end, this keeps the song's last row. The record is
// set up before playback (it allocates once, sized by the order list) and
// is then consulted by the block fill at every row start.
#pragma once

#include <cstdint>
#include <vector>

#include "player/sequencer.h"
#include "player/song.h"

struct PlayedRows {
  std::vector<uint32_t> first_slot;  // per order position: slot of its row 0
  std::vector<uint8_t> played;       // per (order position, row): 1 once played
  bool after_jump;                   // the previous row chose its successor by a jump or wrap
};

// Sizes the record for the song's order list; every row unplayed.
void StartPlayedRows(PlayedRows& rows, const Song& song);

// Called at a row start (after the row was processed, before it is mixed)
// with what AdvanceTick reported. Marks the row played; returns true when
// the song ends here: a jump, break or wrap led to a row already played.
bool RowEndsSong(PlayedRows& rows, const Song& song, TickEvent event);
