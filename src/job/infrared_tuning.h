// The exposure of the infrared pass, from a short tuning on the clear
// opening of the holder with the infrared lamp alone. It belongs to the
// calibration it was made on (the gains, offsets and per-sample correction
// in force then), so a new calibration or a loaded file replaces it; the
// calibration file keeps it under keys of its own, written only when there is
// one, so that files without it are what they always were.
#pragma once
#include <cstdint>

namespace lumbra {

struct InfraredTuning {
  bool valid = false;
  int32_t shutter[3] = {0, 0, 0};  // per colour row, at speed
  int32_t level[3] = {0, 0, 0};    // what the clear opening reads, corrected, 16-bit scale
  int32_t speed = 0;               // the speed the shutter times were found at
};

const InfraredTuning& CurrentInfraredTuning();
void SetInfraredTuning(const InfraredTuning& tuning);
void ForgetInfraredTuning();

// The shutter time of colour c for a pass at speed: the same exposure as at
// the tuning's speed (exposure grows with shutter time x speed), within
// 1..65535.
int32_t InfraredShutterAt(const InfraredTuning& tuning, int c, int speed);

}  // namespace lumbra
