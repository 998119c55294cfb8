// Hashes of the PCM that the golden fixtures render (golden_render_test.cpp).
// Written by scripts/update-golden-renders.sh; never edit by hand.
#pragma once

#include <cstdint>

struct GoldenRender {
  const char* name;  // fixture
  uint64_t hash;     // FNV-1a 64 of the little-endian 16-bit samples
};

inline constexpr GoldenRender kGoldenRenders[] = {
    {"forward_loop_melody", 0x4540dc016069e087ull},
    {"pingpong_vibrato", 0x6440efc6af319f16ull},
    {"amiga_packed_retriggers", 0xca51aaf99f36586cull},
};
