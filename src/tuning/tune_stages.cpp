/*
 * Runs the tuning stages in a fixed order, each with its window length, and stops at the first
 * non-zero result.
 */
#include "tuning/tune_stages.h"

#include "tuning/settle.h"

namespace lumbra {

int RunTuningStages(int speed) {
  if (PrepareTuning(speed, 16)) return 1;
  if (TuneShutters(speed, 16)) return 1;
  if (TuneAnalogueOffsets(speed, 16)) return 1;
  if (TuneAnalogueGains(speed, 16)) return 1;
  // The per-sample stages measure 100-line windows; the stages before them measure 16 lines.
  if (TuneDigitalOffsets(speed, 100)) return 1;
  if (TuneDigitalGains(speed, 100)) return 1;
  return 0;
}

}  // namespace lumbra
