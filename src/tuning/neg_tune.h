// The negative tuning's own steps: the film base colour found in a thumbnail
// scan of the negative holder, and the exposure that brings it to 64000.
#pragma once
#include <cstdint>

#include "job/scan_record.h"

namespace lumbra {

struct BaseColour {
  int32_t base[3];       // largest line mean of each channel taken as film; 0 when none
  int32_t base_line[3];  // the line where it was found (0 when none)
  int32_t best_total;    // largest sum of the three means of one line
  int32_t best_line;
};

// Largest line means still taken as film, R, G, B.
constexpr int32_t kBaseLimit[3] = {48000, 21333, 16000};

// Searches lines 280 to 300 and 746 onwards of the buffer record describes
// for the brightest film base, writing each examined line's three channel
// means (0 where over the limit) over its first three samples. Without a
// 16-bit buffer whose lines hold first_sample + 4000 pixels' samples nothing
// is examined and every base stays 0.
BaseColour FindBaseColour(const ScanRecord& record);

struct NegExposure {
  int32_t gain[3];
  int32_t shutter[3];
  int32_t boost[3];
};

constexpr int kNegExposureOk = 0;
constexpr int kNegNoBase = -1;     // a channel has no base colour
constexpr int kNegNoShutter = -2;  // a channel's shutter at 40000 would be 0 (or max is)

// Distributes each channel's exposure for a base colour of 64000 between
// analogue gain and shutter time (at most max), scaling all channels alike
// when one needs more than the scanner can give; boost only where the
// shutter would still exceed max. Writes out only on kNegExposureOk.
int ComputeNegExposure(const int32_t gain[3], const int32_t shutter[3], const int32_t base[3],
                       int32_t max, NegExposure* out);

}  // namespace lumbra
