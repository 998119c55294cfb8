// Song engine: what the command-line tools use of the player engine, in one
// place (xmrender renders offline with it, xmplay measures songs with it and
// plays them through the player's own operations).
//
// A ToolSong is a module file loaded into a player state of the tool's own,
// by a rule set, ready to render block by block without a thread: once (to
// the song's end, its last row included, or to where a position jump, a
// pattern break or the restart position leads back to a row already played:
// the end xmplay --once hears) or looping. ScanSong finds, without mixing,
// how long that one pass lasts and where each order position begins in it.
// Load failures print one line on stderr: "TOOL: PATH: cannot open: WHY" or
// "TOOL: PATH: refused: WHY". Single-threaded; each ToolSong is independent.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "player/played_rows.h"
#include "player/player.h"

inline constexpr int kOutputRate = 48000;  // frames per second of everything the engine renders

struct ToolSongRelease {
  void operator()(PlayerState* state) const;
};

struct ToolSong {
  std::unique_ptr<PlayerState, ToolSongRelease> state;  // the engine's record of the song
  PlayedRows played;                                    // the play-once watch (unused when looping)
};

// Loads the module file at `path` to be played by `rules`, once or looping.
// Null after printing why on stderr (prefixed with `tool`).
std::unique_ptr<ToolSong> OpenSong(const char* tool, const char* path, const PlaybackRules& rules,
                                   bool once);

// Renders the song's next 1024 frames into *frames (interleaved stereo, valid
// until the next call); returns how many of them belong to the song: 1024,
// fewer in the block where a play-once song ends, 0 after it.
int RenderSongBlock(ToolSong& song, const int16_t** frames);

// One play-once pass of a song, measured.
struct SongScan {
  int64_t frames;                     // length in frames, last row included; the cap when not ended
  bool ended;                         // false: no end within the cap (the song loops for ever)
  std::array<int64_t, 256> order_at;  // frame at which each order position is first reached; -1: never
};

// Measures the play-once pass of a song opened with `once` set and not yet
// rendered (the scan moves the song on: render from a fresh OpenSong). Looks
// at most `cap_frames` frames far. Runs the sequencer alone, so it takes a
// few milliseconds even for a long song.
SongScan ScanSong(ToolSong& song, int64_t cap_frames);

// Where a song stands in its play-once pass when the player reports
// `position` (ModulePosition): the start of the order it last started at or
// jumped to, plus the frames played since. An order the pass never reaches
// counts from the nearest earlier order that it does.
int64_t ElapsedFrames(const SongScan& scan, const ModulePositionInfo& position);

// The song's title without the blanks around it.
std::string SongTitle(const PlayerState& state);
