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

SongScan ScanSong(ToolSong& song, int64_t cap_frames) { return ScanPlayOnce(*song.state, cap_frames); }

int64_t ElapsedFrames(const SongScan& scan, const ModulePositionInfo& position) {
  return FramesIntoPass(scan, position.start_order, position.frames);
}

std::string SongTitle(const PlayerState& state) {
  const std::string title = state.title;
  const size_t first = title.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return title.substr(first, title.find_last_not_of(' ') - first + 1);
}
