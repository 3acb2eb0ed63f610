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
      "lumbra: no 'tune', 'tuneg' or 'load' since the scanner was found, so this picture "
      "will have an orange cast and overflows; run 'tune' ('tuneg' for negatives, and "
      "'dump' to keep it) or 'load' first");
}

}  // namespace lumbra
