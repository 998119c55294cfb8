/*
 * Opens the file through the player's file source, loads it into the caller's state with LoadSong
 * and the given flags, then closes it, printing one line on stderr on failure.
 */
#include "tools/module_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "player/module_source.h"
#include "player/player.h"

bool LoadModuleFile(const char* tool, const char* path, uint32_t flags, PlayerState& state) {
  ModuleReader reader;
  InitReader(reader, path, 0);
  // Cleared first, so an errno left over from earlier calls is not printed as the reason the open
  // failed.
  errno = 0;
  FileSource.Open(reader);
  if (!reader.file) {
    // The source turns down a directory or a pipe without an errno.
    std::fprintf(stderr, "%s: %s: cannot open: %s\n", tool, path,
                 errno ? std::strerror(errno) : "not a regular file");
    return false;
  }
  LoadStatus status{};
  const bool ok = LoadSong(state, FileSource, reader, flags, &status);
  FileSource.Close(reader);
  if (!ok) std::fprintf(stderr, "%s: %s: refused: %s\n", tool, path, status.message);
  return ok;
}
