/*
 * Builds a device's fixed sensor tables from one seed: a quartic illumination falloff across the
 * image cells, a response spread per colour with kWeakCells random cells given weaker values,
 * non-negative dark levels for every cell, and the shared table of normal deviates. The draws come
 * in a fixed order, so a seed always gives the same tables.
 */
#include "sensor.h"

#include <algorithm>
#include <cmath>

namespace vscan {

void BuildSensor(uint32_t seed, Sensor* s) {
  Rng rng{Mix32(seed ^ 0x5CA77E12U)};
  s->illumination.resize(phys::kImageCells);
  for (int i = 0; i < phys::kImageCells; ++i) {
    double x = (i + 0.5) / phys::kImageCells * 2.0 - 1.0;
    s->illumination[i] = static_cast<float>(1.0 - phys::kIlluminationFalloff * x * x * x * x);
  }
  for (int c = 0; c < 3; ++c) {
    s->prnu[c].resize(phys::kImageCells);
    for (float& p : s->prnu[c])
      p = static_cast<float>(1.0 + phys::kPrnuSpread * (2.0 * rng.Uniform() - 1.0));
    for (int k = 0; k < phys::kWeakCells; ++k) {
      // Weak cells are drawn at random and may repeat.
      int cell = static_cast<int>(rng.Uniform() * phys::kImageCells);
      s->prnu[c][cell] = static_cast<float>(
          phys::kWeakCellMin + (phys::kWeakCellMax - phys::kWeakCellMin) * rng.Uniform());
    }
    s->dark[c].resize(kAllCells);
    for (float& d : s->dark[c])
      d = static_cast<float>(std::max(0.0, phys::kDarkMean + phys::kDarkSpread * rng.Normal()));
  }
  s->gauss.resize(1u << kGaussBits);
  for (float& g : s->gauss) g = static_cast<float>(rng.Normal());
}

}  // namespace vscan
