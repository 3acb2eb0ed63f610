// Begin of job, after a transport has been chosen.
#pragma once
#include <cstdint>

namespace lumbra {

// Resets the settings to their defaults with the transport's largest
// transfer and completion event, then brings the scanner into a known state.
// Returns 0, or -1 when the operator aborts while the scanner is not ready.
int BojWorker(uint32_t max_transfer, int data_event);

}  // namespace lumbra
