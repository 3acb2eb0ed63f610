#include <cstdint>

#include "job/globals.h"
#include "tuning/neg_tune.h"

namespace lumbra {

int ComputeNegExposure(const int32_t gain[3], const int32_t shutter[3], const int32_t base[3],
                       int32_t max, NegExposure* out) {
  for (int c = 0; c < 3; ++c)
    if (base[c] <= 0) return kNegNoBase;
  // Widened products: a host may have written any shutter or limit.
  const int64_t ref = static_cast<int64_t>(AnalogueGainPercent(63)) * max;
  int64_t top = ref;
  for (int c = 0; c < 3; ++c) {
    const double need =
        static_cast<double>(shutter[c]) * AnalogueGainPercent(gain[c]) * 64000 / base[c];
    if (need > static_cast<double>(top)) top = static_cast<int64_t>(need);
  }
  NegExposure e;
  for (int c = 0; c < 3; ++c) {
    // The shutter time that would bring the base colour to 40000 at the
    // present gain; 0 (or a limit of 0) leaves nothing to divide by.
    int64_t s = static_cast<int64_t>(shutter[c]) * 40000 / base[c];
    if (s > max) s = max;
    if (s <= 0) return kNegNoShutter;
    const int64_t exposure = static_cast<int64_t>(AnalogueGainPercent(gain[c])) * shutter[c];
    // In this order, so that the result is the same to the last unit.
    const int64_t wanted = static_cast<int64_t>(static_cast<double>(exposure) * 64000 / base[c] *
                                                static_cast<double>(ref) / static_cast<double>(top));
    int g_code = 63;
    for (int k = 0; k < 63; ++k) {
      if (AnalogueGainPercent(k) >= wanted / s) {
        g_code = k;
        break;
      }
    }
    int64_t t = wanted / AnalogueGainPercent(g_code);
    int64_t boost = 256;
    if (t > max) {
      boost = t * 256 / max;
      t = max;
    }
    e.gain[c] = g_code;
    e.shutter[c] = static_cast<int32_t>(t);
    e.boost[c] = static_cast<int32_t>(boost);
  }
  *out = e;
  return kNegExposureOk;
}

}  // namespace lumbra
