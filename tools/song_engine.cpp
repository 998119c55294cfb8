#include "tools/song_engine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "player/module_source.h"
#include "player/output_stream.h"
#include "player/sequencer.h"

void ToolSongRelease::operator()(PlayerState* state) const {
  UnloadSong(*state);
  delete state;
}

std::unique_ptr<ToolSong> OpenSong(const char* tool, const char* path, const PlaybackRules& rules,
                                   bool once) {
  auto song = std::make_unique<ToolSong>();
  song->state.reset(new PlayerState());
  PlayerState& state = *song->state;
  state.rules = &rules;
  ModuleReader reader;
  InitReader(reader, path, 0);
  errno = 0;
  FileSource.Open(reader);
  if (!reader.file) {
    // The source turns down a directory or a pipe without an errno.
    std::fprintf(stderr, "%s: %s: cannot open: %s\n", tool, path,
                 errno ? std::strerror(errno) : "not a regular file");
    return nullptr;
  }
  LoadStatus status{};
  const bool loaded = LoadSong(state, FileSource, reader, once ? PLAY_ONCE : 0, &status);
  FileSource.Close(reader);
  if (!loaded) {
    std::fprintf(stderr, "%s: %s: refused: %s\n", tool, path, status.message);
    return nullptr;
  }
  if (once) {
    // The same end as the player's PLAY_ONCE with SetModuleEndsAtRepeat.
    StartPlayedRows(song->played, state.song);
    state.played_rows = &song->played;
  }
  return song;
}

int RenderSongBlock(ToolSong& song, const int16_t** frames) {
  return RenderNextBlock(*song.state, frames);
}

SongScan ScanSong(ToolSong& tool_song, int64_t cap_frames) {
  PlayerState& state = *tool_song.state;
  Song& song = state.song;
  SongScan scan{};
  scan.order_at.fill(-1);
  // The fill's end rules without its mixing: a play-once song ends at the
  // first row start after its last row has played, or before a row that the
  // played-rows watch finds repeated.
  int64_t frames = 0;
  bool last_row = false;
  while (frames < cap_frames) {
    const TickEvent event = AdvanceTick(song, state.play_once);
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
  scan.frames = frames < cap_frames ? frames : cap_frames;
  return scan;
}

int64_t ElapsedFrames(const SongScan& scan, const ModulePositionInfo& position) {
  for (int order = static_cast<int>(position.start_order % 256); order >= 0; --order) {
    if (scan.order_at[order] >= 0) return scan.order_at[order] + position.frames;
  }
  return position.frames;
}

std::string SongTitle(const PlayerState& state) {
  const std::string title = state.title;
  const size_t first = title.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return title.substr(first, title.find_last_not_of(' ') - first + 1);
}
