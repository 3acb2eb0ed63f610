// Speed and shutter times from the histogram of an exposure pass.
#pragma once
#include "job/scan_record.h"

namespace lumbra {

// Works on the 16-bit pass in scan_buffer that record describes; changes
// speed and shutter in the settings and returns the speed (unchanged, and
// nothing else changed, when the pass is not a 16-bit 4000-pixel line).
int CalcExposure(const ScanRecord& record);

}  // namespace lumbra
