// The visible lamp: a thermal state that warms while the lamp is on and
// cools while it is off; brightness follows the warmth, then drifts slightly.
// Times are device milliseconds on the scaled clock.
#pragma once
#include <cstdint>

namespace vscan {

struct Lamp {
  bool on = false;
  uint64_t switched_ms = 0;     // when the lamp last changed state
  double warmth_at_switch = 0;  // 0 cold .. 1 warm, at that moment
};

// Switches the lamp; switching to the state it is in changes nothing (the
// on-time keeps running).
void LampSwitch(Lamp* lamp, bool on, uint64_t now_ms);

// Warmth 0..1 now.
double LampWarmth(const Lamp& lamp, uint64_t now_ms);

// Relative brightness: 0 when off, about 0.7 cold .. 1.0 warm when on.
double LampBrightness(const Lamp& lamp, uint64_t now_ms);

// Whole seconds the lamp has been on (0 when off).
uint32_t LampOnSeconds(const Lamp& lamp, uint64_t now_ms);

// A lamp that has been on for `seconds` at `now_ms`, warmed from cold.
Lamp LampAlreadyOn(double seconds, uint64_t now_ms);

}  // namespace vscan
