// Zero-filled memory blocks.
#include <cstdlib>

#include "platform/numbers.h"

void* AllocateMemory(int64_t bytes) {
  // Zero or negative sizes give null before calloc is reached.
  if (bytes <= 0) return nullptr;
  return std::calloc(1, static_cast<size_t>(bytes));
}

// std::free ignores null, so releasing a failed allocation is harmless.
void ReleaseMemory(void* block) { std::free(block); }
