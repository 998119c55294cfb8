// Seeding the generator behind RandomUpTo. Internal to the platform and
// its tests: RandomUpTo seeds itself from the clocks at its first use.
#pragma once

#include <cstdint>

// Starts the sequence from the seed, as if RandomUpTo had been seeded so.
void SeedRandom(uint64_t seed);

// Makes the next RandomUpTo seed itself from the clocks again.
void ForgetRandomSeed();
