// Per-cell tables of the CCD line, fixed for the life of a device and built
// from its seed: illumination profile, response spread with a few weak cells,
// dark signal (the 40 masked cells first), and a table of normal deviates
// for temporal noise.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "physics.h"

namespace vscan {

constexpr int kAllCells = phys::kMaskedCells + phys::kImageCells;

struct Sensor {
  std::vector<float> illumination;  // kImageCells
  std::vector<float> prnu[3];       // kImageCells each
  std::vector<float> dark[3];       // kAllCells each: masked cells first
  std::vector<float> gauss;         // kGaussTable standard normal deviates
};

constexpr int kGaussBits = 16;

void BuildSensor(uint32_t seed, Sensor* sensor);

// Small deterministic generators for the tables, the noise and the dust.
inline uint32_t Mix32(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// A stream of deterministic uniform and normal deviates from a seed.
struct Rng {
  uint32_t state;
  double Uniform() {  // (0, 1)
    state = Mix32(state + 0x9E3779B9U);
    return (state + 0.5) / 4294967296.0;
  }
  double Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
  double Normal() {
    double u = Uniform(), v = Uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * M_PI * v);
  }
};

}  // namespace vscan
