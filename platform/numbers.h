// Numbers, colours, Base64 and memory.
#pragma once

#include <cstdint>

#include "platform/types.h"

// Decodes standard Base64: groups of four characters while at least four
// remain; each group gives one byte, a second unless its third character is
// '=', a third unless its fourth is '='. A terminating zero byte follows the
// last byte. Returns the bytes written, but 0 when a remainder of one to
// three characters was left over. Never writes past destination_length
// bytes (terminator included).
int32_t DecodeBase64(const char* source, int32_t source_length, char* destination,
                     int32_t destination_length);

// A uniform integer from 0 to max inclusive; seeds itself from the tick
// counter at first use.
int32_t RandomUpTo(int32_t max);

inline int32_t RedOf(Color colour) { return static_cast<int32_t>(colour & 0xFF); }
inline int32_t GreenOf(Color colour) { return static_cast<int32_t>((colour >> 8) & 0xFF); }
inline int32_t BlueOf(Color colour) { return static_cast<int32_t>((colour >> 16) & 0xFF); }

// r + g x 256 + b x 65536, without masking.
inline Color MakeColor(int32_t r, int32_t g, int32_t b) {
  return static_cast<Color>(r + g * 256 + b * 65536);
}

// A zero-filled block; null when bytes <= 0 or memory is short.
void* AllocateMemory(int64_t bytes);
void ReleaseMemory(void* block);
