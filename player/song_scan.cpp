/*
 * Runs the sequencer alone, tick by tick, adding up each tick's frames without mixing and noting
 * the frame at which each order position is first reached; FramesIntoPass then places an order and
 * the frames played since on that pass.
 */
#include "player/song_scan.h"

#include <algorithm>

#include "player/played_rows.h"
#include "player/sequencer.h"

SongScan ScanPlayOnce(PlayerState& state, int64_t cap_frames, int64_t cap_ticks) {
  Song& song = state.song;
  SongScan scan{};
  scan.order_at.fill(-1);
  // FillBlock's end rules, without its mixing.
  int64_t frames = 0;
  bool last_row = false;
  for (int64_t ticks = 0; frames < cap_frames && ticks < cap_ticks; ++ticks) {
    const TickEvent event = AdvanceTick(song, state.play_once);
    // A row start that comes after the last row was flagged ends the scan before that row's frames
    // are counted.
    if (event != TICK_LATER && last_row) {
      scan.ended = true;
      break;
    }
    if (event == TICK_SONG_END) {
      last_row = true;
    } else if (event != TICK_LATER && state.played_rows != nullptr &&
               RowEndsSong(*state.played_rows, song, event)) {
      scan.ended = true;
      break;
    }
    if (event != TICK_LATER && song.order >= 0 && song.order < 256 && scan.order_at[song.order] < 0) {
      scan.order_at[song.order] = frames;
    }
    frames += song.frames_left;
    song.frames_left = 0;  // played, as the fill would have mixed them
  }
  scan.frames = std::min(frames, cap_frames);
  return scan;
}

int64_t FramesIntoPass(const SongScan& scan, uint32_t start_order, int64_t frames) {
  // Walks back to the nearest reached order: with order 5 never reached and order 3 reached at
  // frame 1000, the result is 1000 + frames.
  for (int order = static_cast<int>(start_order % 256); order >= 0; --order) {
    if (scan.order_at[order] >= 0) return scan.order_at[order] + frames;
  }
  return frames;
}
