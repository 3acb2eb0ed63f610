// The lamps: a thermal state that warms while the lamp is on and cools while
// it is off; brightness follows the warmth, then drifts slightly. The visible
// lamp and the infrared lamp differ only in their model (physics.h).
// Times are device milliseconds on the scaled clock.
#pragma once
#include <cstdint>

#include "physics.h"

namespace vscan {

struct Lamp {
  bool on = false;
  uint64_t switched_ms = 0;     // when the lamp last changed state
  double warmth_at_switch = 0;  // 0 cold .. 1 warm, at that moment
  phys::LampModel model = phys::kVisibleLamp;
};

// Switches the lamp; switching to the state it is in changes nothing (the
// on-time keeps running).
void LampSwitch(Lamp* lamp, bool on, uint64_t now_ms);

// Warmth 0..1 now.
double LampWarmth(const Lamp& lamp, uint64_t now_ms);

// Relative brightness: 0 when off; when on, the model's cold level (about
// 0.7 for the visible lamp) moving to 1.0 as the lamp warms.
double LampBrightness(const Lamp& lamp, uint64_t now_ms);

// Whole seconds the lamp has been on (0 when off).
uint32_t LampOnSeconds(const Lamp& lamp, uint64_t now_ms);

// A visible lamp that has been on for `seconds` at `now_ms`, warmed from cold.
Lamp LampAlreadyOn(double seconds, uint64_t now_ms);

}  // namespace vscan
