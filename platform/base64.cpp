// Base64 decoding, group by group.
#include "platform/numbers.h"

namespace {

// The 6-bit value of a character of the standard alphabet; '=' and any
// character outside the alphabet count as 0, so every group of four still
// gives its bytes.
uint32_t SextetOf(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<uint32_t>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<uint32_t>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '/') return 63;
  return 0;
}

}  // namespace

// Bytes that would not leave room for the terminator inside
// destination_length are dropped, so the result is always terminated and
// counts what was written.
int32_t DecodeBase64(const char* source, int32_t source_length, char* destination,
                     int32_t destination_length) {
  if (!destination || destination_length < 1) return 0;
  if (!source || source_length < 0) source_length = 0;
  const int32_t room = destination_length - 1;  // bytes before the terminator
  int32_t written = 0;
  const auto put = [&](uint32_t byte) {
    if (written < room) destination[written++] = static_cast<char>(byte & 0xFF);
  };
  int32_t at = 0;
  while (source_length - at >= 4) {
    const char* group = source + at;
    const uint32_t bits = SextetOf(group[0]) << 18 | SextetOf(group[1]) << 12 |
                          SextetOf(group[2]) << 6 | SextetOf(group[3]);
    put(bits >> 16);
    if (group[2] != '=') put(bits >> 8);
    if (group[3] != '=') put(bits);
    at += 4;
  }
  destination[written] = '\0';
  return source_length - at > 0 ? 0 : written;
}
