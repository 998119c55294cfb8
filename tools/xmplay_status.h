// xmplay's status line: what a listener wants to see while a song plays, in
// one line that fits the terminal.
//
// StatusLine lays the parts out in this order: a pause mark, the title, the
// file's place in the list, elapsed / total time, order / pattern / row,
// speed / BPM, a level bar per side on a decibel scale, the volume. When the
// width does not hold them all, the less important parts shrink and then go,
// one step at a time, the pause mark, the time and the order last. The line
// is ASCII only and never longer than width - 1 characters, so that the
// cursor never reaches the last column and the terminal never wraps it.
#pragma once

#include <cstdint>
#include <string>

struct PlayStatus {
  std::string title;       // the song's title (or its file name), as shown
  int file_index;          // 1-based place of the file in the list
  int file_count;          // files in the list; the place shows only above 1
  int64_t elapsed_frames;  // where the song stands, 48000 frames a second
  int64_t total_frames;    // its play-once length
  bool total_known;        // false: the song found no end
  uint32_t order;          // order position, 0-based
  uint32_t orders;         // song length in order positions
  uint32_t pattern;        // pattern number
  uint32_t row;            // row within the pattern
  uint32_t speed;          // ticks per row
  uint32_t bpm;            // beats per minute
  uint32_t level_left;     // mean |sample| of the block heard, 0..32768
  uint32_t level_right;
  int volume_db;           // output volume in dB, 0 or below
  bool muted;              // volume off
  bool paused;
};

// The status line for a terminal `width` columns wide (at least 1).
std::string StatusLine(const PlayStatus& status, int width);

// m:ss.t for a frame count at 48000 frames a second (h:mm:ss.t from an hour).
std::string ClockText(int64_t frames, bool tenths = true);
