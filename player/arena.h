// Arena: the player's private heap for one loaded song.
//
// Hands out zero-filled, 16-byte aligned blocks and releases them all in one
// step; nothing is freed one by one. It is bounded: once the bytes handed out
// would pass its cap, an allocation fails (returns null) exactly as when the
// system has no memory left, so a hostile file cannot make the loader reserve
// gigabytes. Single-threaded: used while loading, in the caller's thread, and
// released only after playback has stopped.
#pragma once

#include <cstddef>

struct ArenaChunk;

struct Arena {
  ArenaChunk* chunks;  // newest first; null when nothing is held
  size_t used;         // bytes handed out so far (rounded up to 16 each)
  size_t cap;          // most bytes it may hand out in all
};

// Empties the arena (it must hold nothing) and sets its cap in bytes.
void ArenaInit(Arena& arena, size_t cap);

// A zero-filled block of `bytes` bytes (0 is allowed and gives a valid
// pointer). Null when the cap would be passed or the system refuses.
void* ArenaAlloc(Arena& arena, size_t bytes);

// A zero-filled array of count records of size bytes; null as ArenaAlloc,
// and also when count x size overflows.
void* ArenaAllocArray(Arena& arena, size_t count, size_t size);

// Frees every block at once; the arena keeps its cap and can be used again.
void ArenaRelease(Arena& arena);
