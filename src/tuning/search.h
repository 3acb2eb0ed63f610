// The bracketing search the analogue tuning stages share: one value per
// channel moves until the channel's mean hits its target.
#pragma once
#include <cstdint>

#include "tuning/statistics.h"

namespace lumbra {

struct SearchState {
  int32_t low;         // last value measured with error <= 0; starts at the range's lower end
  int32_t high;        // last value measured with error >= 0; starts at the upper end
  int32_t low_error;   // error measured at low; 0 at the start
  int32_t high_error;  // error measured at high; 0 at the start
  int32_t current;     // the value the last measurement was made with
  uint16_t base;       // level subtracted from the measured mean
  uint16_t target;     // wanted value of mean - base
};

// A state for the range low..high with this base and target.
SearchState StartSearch(int32_t low, int32_t high, uint16_t base, uint16_t target);

// One step for the three channels after a measurement made with values:
// updates states and values in place and returns how many channels (0 to 3)
// keep their value. Only the image records 0 to 2 of stats are read.
int SearchStep(SearchState* states, const ChannelStats* stats, int32_t* values);

}  // namespace lumbra
