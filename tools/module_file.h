// Loading a module file for the command-line tools, with the one line on
// stderr that tells the user why a file was not loaded.
#pragma once

#include <cstdint>

struct PlayerState;

// Loads the XM file at `path` into `state` through the player's file source
// with the loader `flags`. When the file cannot be opened or the loader
// refuses it, prints "TOOL: PATH: cannot open: WHY" or "TOOL: PATH: refused:
// WHY" on stderr and returns false; the caller still owns `state` and
// unloads it as after a success (UnloadSong is safe either way).
bool LoadModuleFile(const char* tool, const char* path, uint32_t flags, PlayerState& state);
