#include "player/arena.h"

#include <cstdint>
#include <cstdlib>

// Small blocks are carved from shared chunks; a block bigger than a quarter of
// a chunk gets a chunk of its own, so little is wasted either way.
struct ArenaChunk {
  ArenaChunk* next;  // older chunk, or null
  size_t size;       // usable bytes after this header
  size_t used;       // bytes of them handed out
};

namespace {

constexpr size_t kAlign = 16;
constexpr size_t kChunkBytes = 64 * 1024;
constexpr size_t kHeaderBytes = (sizeof(ArenaChunk) + kAlign - 1) / kAlign * kAlign;

uint8_t* ChunkData(ArenaChunk* chunk) {
  return reinterpret_cast<uint8_t*>(chunk) + kHeaderBytes;
}

ArenaChunk* NewChunk(size_t size) {
  // calloc: the whole chunk is zero, so every block carved from it is too.
  auto* chunk = static_cast<ArenaChunk*>(std::calloc(1, kHeaderBytes + size));
  if (chunk) chunk->size = size;
  return chunk;
}

}  // namespace

void ArenaInit(Arena& arena, size_t cap) {
  arena.chunks = nullptr;
  arena.used = 0;
  arena.cap = cap;
}

void* ArenaAlloc(Arena& arena, size_t bytes) {
  if (bytes > arena.cap || bytes > SIZE_MAX - kAlign) return nullptr;  // rounding must not wrap
  size_t rounded = (bytes + kAlign - 1) / kAlign * kAlign;
  if (rounded == 0) rounded = kAlign;
  if (rounded > arena.cap - arena.used) return nullptr;

  ArenaChunk* chunk = arena.chunks;
  if (rounded > kChunkBytes / 4) {
    // A chunk of its own, linked behind the current one so that the current
    // chunk keeps serving small blocks.
    ArenaChunk* own = NewChunk(rounded);
    if (!own) return nullptr;
    own->used = rounded;
    if (chunk) {
      own->next = chunk->next;
      chunk->next = own;
    } else {
      arena.chunks = own;
    }
    arena.used += rounded;
    return ChunkData(own);
  }
  if (!chunk || chunk->size - chunk->used < rounded) {
    chunk = NewChunk(kChunkBytes);
    if (!chunk) return nullptr;
    chunk->next = arena.chunks;
    arena.chunks = chunk;
  }
  void* block = ChunkData(chunk) + chunk->used;
  chunk->used += rounded;
  arena.used += rounded;
  return block;
}

void* ArenaAllocArray(Arena& arena, size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  return ArenaAlloc(arena, count * size);
}

void ArenaRelease(Arena& arena) {
  ArenaChunk* chunk = arena.chunks;
  while (chunk) {
    ArenaChunk* next = chunk->next;
    std::free(chunk);
    chunk = next;
  }
  arena.chunks = nullptr;
  arena.used = 0;
}
