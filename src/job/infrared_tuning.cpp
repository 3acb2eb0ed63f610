/*
 * Keeps the current infrared tuning in one file-local record and converts its shutter times to
 * another speed.
 */
#include "job/infrared_tuning.h"

#include <algorithm>
#include <cstdint>

namespace lumbra {

namespace {
InfraredTuning current;
}  // namespace

const InfraredTuning& CurrentInfraredTuning() { return current; }
void SetInfraredTuning(const InfraredTuning& tuning) { current = tuning; }
void ForgetInfraredTuning() { current = InfraredTuning{}; }

int32_t InfraredShutterAt(const InfraredTuning& tuning, int c, int speed) {
  // Speed 0 integrates like speed 1.
  const int64_t scaled = (int64_t{tuning.shutter[c]} * std::max(tuning.speed, 1) +
                          std::max(speed, 1) / 2) / std::max(speed, 1);
  // Adding half the divisor rounds to the nearest value: shutter 1000 tuned at speed 2 gives (2000
  // + 2) / 4 = 500 at speed 4.
  return static_cast<int32_t>(std::clamp<int64_t>(scaled, 1, 65535));
}

}  // namespace lumbra
