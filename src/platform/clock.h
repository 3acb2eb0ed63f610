// Millisecond tick count and sleeping on a clock that a simulated world can
// speed up: with LUMBRA_TIME_SCALE = k the ticks run k times faster and every
// sleep is k times shorter.
#pragma once
#include <cstdint>

namespace lumbra::platform {

// The scale factor, read once from LUMBRA_TIME_SCALE (default 1; anything that
// is not a positive number counts as 1).
double TimeScale();

// Scaled milliseconds since an arbitrary start; wraps like a 32-bit tick count.
uint32_t TickCount();

// Sleeps for ms scaled milliseconds, or until a stop signal (see
// stop_signals.h).
void SleepMs(uint32_t ms);

}  // namespace lumbra::platform
