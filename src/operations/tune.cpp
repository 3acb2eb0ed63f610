// LUM_Tune: the calibration for positive film.
#include "commands/commands.h"
#include "job/globals.h"
#include "job/holder.h"
#include "lumbra.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "messages/progress.h"
#include "tuning/tune_stages.h"

using namespace lumbra;

extern "C" LUMBRA_EXPORT int LUM_Tune(int speed) {
  ProgressBegin("Tuning");
  ReserveUnit();
  ControlLed(kLedBlinking);
  TestUnitReady();
  PushDebug(0);
  if (speed < 0) speed = g.speed;
  if (g.in_bits < 14)
    WriteMessage("Can't TUNE when bits/sample < 14\r\n");
  else if (OffsetCalPosition() < 0)
    WriteMessage("No film holder\r\n");
  else if (RunTuningStages(speed) == 0)
    g.neg_mode = 0;
  PopDebug();
  ControlLed(kLedOff);
  ReleaseUnit();
  ProgressEnd();
  return CheckAbort() ? 1 : 0;
}
