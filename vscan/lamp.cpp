/*
 * Models each lamp's warmth as an exponential approach towards 1 while on and towards 0 while off,
 * restarted from the warmth recorded at each switch. Brightness scales from the model's cold level
 * towards 1 with warmth, then adds a sine drift timed from the last switch.
 */
#include "lamp.h"

#include <cmath>

#include "physics.h"

namespace vscan {

namespace {
// Times before the switch count as zero.
double Seconds(const Lamp& lamp, uint64_t now_ms) {
  return now_ms > lamp.switched_ms ? static_cast<double>(now_ms - lamp.switched_ms) / 1000.0
                                   : 0.0;
}
}  // namespace

void LampSwitch(Lamp* lamp, bool on, uint64_t now_ms) {
  if (lamp->on == on) return;
  // Must read the warmth before on flips, or the other branch of LampWarmth would be used.
  lamp->warmth_at_switch = LampWarmth(*lamp, now_ms);
  lamp->on = on;
  lamp->switched_ms = now_ms;
}

double LampWarmth(const Lamp& lamp, uint64_t now_ms) {
  double t = Seconds(lamp, now_ms);
  double w0 = lamp.warmth_at_switch;
  // Example: cold start, 4 s time constant, t 4 s gives 1 - e^-1 = 0.63.
  if (lamp.on) return 1.0 - (1.0 - w0) * std::exp(-t / lamp.model.warm_seconds);
  return w0 * std::exp(-t / lamp.model.cool_seconds);
}

double LampBrightness(const Lamp& lamp, uint64_t now_ms) {
  if (!lamp.on) return 0.0;
  double w = LampWarmth(lamp, now_ms);
  double t = Seconds(lamp, now_ms);
  const phys::LampModel& m = lamp.model;
  double drift = m.drift * std::sin(2.0 * M_PI * t / m.drift_period_seconds);
  return (m.cold_level + (1.0 - m.cold_level) * w) * (1.0 + drift);
}

uint32_t LampOnSeconds(const Lamp& lamp, uint64_t now_ms) {
  if (!lamp.on) return 0;
  return static_cast<uint32_t>(Seconds(lamp, now_ms));
}

Lamp LampAlreadyOn(double seconds, uint64_t now_ms) {
  Lamp lamp;
  lamp.on = true;
  uint64_t ms = static_cast<uint64_t>(seconds * 1000.0);
  // A start-up time before the clock's origin keeps the warmth it would have.
  if (ms <= now_ms) {
    lamp.switched_ms = now_ms - ms;
  } else {
    lamp.switched_ms = 0;
    double missing = static_cast<double>(ms - now_ms) / 1000.0;
    // Starting warmed by the missing time gives the same warmth as `seconds` of warming from cold,
    // since exponential steps compose.
    lamp.warmth_at_switch = 1.0 - std::exp(-missing / lamp.model.warm_seconds);
  }
  return lamp;
}

}  // namespace vscan
