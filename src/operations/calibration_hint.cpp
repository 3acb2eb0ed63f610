#include "operations/calibration_hint.h"

#include <atomic>

#include "job/calibrated.h"
#include "messages/notices.h"

namespace lumbra {

void HintIfUncalibrated() {
  // Once is enough: every later picture of the run has the same cause.
  static std::atomic<bool> given{false};
  if (Calibrated() || given.exchange(true)) return;
  Notice(
      "not calibrated since the scanner was found, so pictures get an orange cast: "
      "run 'tune' ('tuneg' for negatives) first, then 'dump' to keep it for 'load' next "
      "time.");
}

}  // namespace lumbra
