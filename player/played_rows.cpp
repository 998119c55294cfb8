/*
 * Keeps one byte per row of each order position in a flat table, located through first_slot.
 * StartPlayedRows must run before RowEndsSong, which marks each row as played and reports a repeat
 * only when the row it reaches right after a jump or wrap is already marked.
 */
#include "player/played_rows.h"

#include <cstddef>

namespace {

// Rows kept for the pattern at an order position; a pattern of 0 rows plays
// as one empty row.
uint32_t RowsAt(const Song& song, int order) {
  const int index = song.order_table[order];
  if (song.patterns == nullptr || index >= song.pattern_count) return 1;
  const uint32_t rows = song.patterns[index].rows;
  return rows > 0 ? rows : 1;
}

}  // namespace

void StartPlayedRows(PlayedRows& rows, const Song& song) {
  // Only the first 256 positions are tracked. The extra last entry holds the total, so with
  // patterns of 64 and 32 rows first_slot is {0, 64, 96} and played has 96 bytes.
  const int length = song.song_length <= 256 ? song.song_length : 256;
  rows.first_slot.assign(static_cast<size_t>(length) + 1, 0);
  uint32_t total = 0;
  for (int order = 0; order < length; ++order) {
    rows.first_slot[order] = total;
    total += RowsAt(song, order);
  }
  rows.first_slot[length] = total;
  rows.played.assign(total, 0);
  rows.after_jump = false;
}

bool RowEndsSong(PlayedRows& rows, const Song& song, TickEvent event) {
  // A position or row outside the table is neither marked nor ever ends the song.
  if (song.order < 0 || static_cast<size_t>(song.order) + 1 >= rows.first_slot.size()) {
    return false;
  }
  const uint32_t first = rows.first_slot[song.order];
  const uint32_t count = rows.first_slot[song.order + 1] - first;
  if (song.row < 0 || static_cast<uint32_t>(song.row) >= count) return false;
  uint8_t& played = rows.played[first + song.row];
  const bool repeat = rows.after_jump && played != 0;
  played = 1;
  // Set from this row's event, so that only the next call can treat a marked row as a repeat.
  rows.after_jump = event == TICK_ROW_JUMP || event == TICK_ROW_WRAP;
  return repeat;
}
