// Uniform random integers from a small generator (SplitMix64), seeded from
// the clocks at first use.
#include "platform/clock.h"
#include "platform/numbers.h"
#include "platform/random_seed.h"

namespace {

bool seeded = false;
uint64_t state = 0;

uint64_t Next() {
  state += 0x9E3779B97F4A7C15u;
  uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

}  // namespace

void SeedRandom(uint64_t seed) {
  state = seed;
  seeded = true;
}

void ForgetRandomSeed() { seeded = false; }

// The tick counter is the seed; the high-resolution counter is mixed in
// because the first call comes at nearly the same tick after every start.
// Both come from the platform clock, so a test clock makes the sequence
// repeatable.
int32_t RandomUpTo(int32_t max) {
  if (!seeded) {
    SeedRandom(static_cast<uint64_t>(static_cast<uint32_t>(TickMillis())) ^
               static_cast<uint64_t>(HighResCounter()) << 32);
  }
  if (max <= 0) return 0;
  // Draws above the last whole multiple of the range would favour the low
  // results; they are drawn again.
  const uint64_t range = static_cast<uint64_t>(max) + 1;
  const uint64_t limit = UINT64_MAX - UINT64_MAX % range;
  uint64_t draw;
  do {
    draw = Next();
  } while (draw >= limit);
  return static_cast<int32_t>(draw % range);
}
