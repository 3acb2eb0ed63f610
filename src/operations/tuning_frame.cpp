/*
 * Wraps a tuning callback in paired setup and teardown (progress, unit reservation, LED, debug
 * trace) and turns the abort state into 1 or 0.
 */
#include "operations/tuning_frame.h"

#include "commands/commands.h"
#include "job/globals.h"
#include "messages/keys.h"
#include "messages/notices.h"
#include "messages/progress.h"

namespace lumbra {

int RunTuning(int speed, const std::function<void(int speed)>& tune) {
  ProgressBegin("Tuning");
  ReserveUnit();
  ControlLed(kLedBlinking);
  TestUnitReady();
  PushDebug(0);
  // A negative speed means the record's speed, g.speed.
  tune(speed < 0 ? g.speed : speed);
  PopDebug();
  ControlLed(kLedOff);
  ReleaseUnit();
  ProgressEnd();
  return CheckAbort() ? 1 : 0;
}

void NoteTooFewBits() {
  FailureNotice("tuning measures 14-bit samples: give in14 (or in16) before it");
}

}  // namespace lumbra
