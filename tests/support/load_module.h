// Loads XM bytes in memory the way the player does, for tests: memory source,
// an arena bounded as for a real load, the status of a refusal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/arena.h"
#include "player/playback_rules.h"
#include "player/song.h"

struct LoadedModule {
  Song song{};
  char title[kTitleBytes]{};
  Arena arena{};
  LoadStatus status{};
  int result = 0;  // LoadModule's result: nonzero = loaded
  int64_t end_position = 0;  // where the loader left the memory reader: the file's size when
                             // it read everything up to the last sample's data

  LoadedModule() = default;
  LoadedModule(const LoadedModule&) = delete;  // the song points into the arena
  LoadedModule& operator=(const LoadedModule&) = delete;
  ~LoadedModule() { ArenaRelease(arena); }
};

// Loads the bytes with ModuleArenaCap of their size, or the given cap, for
// playing by the given rules.
std::unique_ptr<LoadedModule> LoadBytes(const std::vector<uint8_t>& bytes, size_t cap = 0,
                                        const PlaybackRules& rules = kNativeRules);

// Checks what the rest of the player relies on in a loaded song: every
// pattern slot has its cells, instrument numbers stay within the count
// (where the song's rules clear the others), every sample's loop lies within
// its data, and envelopes fit their records. Reports through GoogleTest;
// returns false at the first broken rule.
bool SongModelIsSound(const Song& song);

// Reads a whole file; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
