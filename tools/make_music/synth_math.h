// Pinned arithmetic for the instrument synthesis: sine, exponential and a
// noise generator built from IEEE additions, multiplications and divisions
// only, so that the module comes out byte for byte the same with any C
// library (the library's sin and exp may differ in their last bit between
// versions and CPU paths, which could flip a rounded 8-bit sample).
#pragma once

#include <cmath>
#include <cstdint>

namespace synth {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kTwoPi = 2 * kPi;

// sin(x) for any finite x; error below 1e-9 after range reduction.
inline double Sine(double x) {
  double turns = std::floor(x / kTwoPi + 0.5);  // floor is exact
  double r = x - turns * kTwoPi;                // -pi..pi
  if (r > kPi / 2) r = kPi - r;                 // fold to -pi/2..pi/2
  if (r < -kPi / 2) r = -kPi - r;
  double r2 = r * r;
  // Taylor series to the 17th power: the last term is below 1e-11 on this range.
  double term = r;
  double sum = r;
  for (int n = 1; n <= 8; ++n) {
    term = -term * r2 / ((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}

// e^x for x in -700..700.
inline double Exp(double x) {
  constexpr double kLn2 = 0.69314718055994530942;
  double n = std::floor(x / kLn2 + 0.5);
  double r = x - n * kLn2;  // |r| <= ln2 / 2
  double term = 1;
  double sum = 1;
  for (int k = 1; k <= 14; ++k) {
    term = term * r / k;
    sum += term;
  }
  return std::ldexp(sum, static_cast<int>(n));  // exact scaling by 2^n
}

// White noise in -1..1 from a 32-bit xorshift generator with a fixed seed.
struct Noise {
  uint32_t state;  // never 0
  explicit Noise(uint32_t seed) : state(seed ? seed : 1) {}
  double Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double>(state) / 2147483648.0 - 1.0;
  }
};

// One-pole low-pass: y += k * (x - y), k in 0..1.
struct OnePole {
  double k;      // smoothing factor 0..1; 1 = no filtering
  double y = 0;  // last output
  double Run(double x) { return y += k * (x - y); }
};

// Soft saturation that keeps small values and bends large ones below 1.
inline double Saturate(double x) { return x / (1 + std::fabs(x)); }

}  // namespace synth
