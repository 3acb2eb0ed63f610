// Shutter time 0 to 1000 in four cases: lamp off and on, at the offset and
// at the gain calibration position of the holder.
#include "commands/commands.h"
#include "job/globals.h"
#include "job/holder.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "operations/diagnostics.h"
#include "tuning/settle.h"
#include "tuning/statistics.h"

namespace lumbra {
namespace {

void PrepareCase(int which) {
  switch (which) {
    case 0:
      LampOff(1);
      MoveTo(OffsetCalPosition());
      break;
    case 2:
      LampOff(1);
      MoveTo(GainCalPosition());
      break;
    default:
      WaitLamp(5);
      break;
  }
}

}  // namespace

int ShutterTest() {
  ReserveUnit();
  ControlLed(kLedBlinking);
  TestUnitReady();
  SetMeasureWindow(16);
  for (int c = 0; c < 3; ++c) {
    g.gain[c] = 0;
    g.offset[c] = 0;
    g.shutter[c] = 0;
  }
  ChannelStats stats[kMeasureRecords] = {};
  for (int which = 0; which < 4; ++which) {
    PrepareCase(which);
    int measured = -1;
    for (int t = 0; t <= 1000; t += 100) {
      for (int c = 0; c < 3; ++c) g.shutter[c] = t;
      measured = MeasureLines(2, stats);
      Message("Shutter = %4d, R = %5u, G = %5u, B = %5u\n", t, stats[0].mean, stats[1].mean,
              stats[2].mean);
      if (StepPoint()) break;
    }
    // A failed read leaves no buffer to report on (after an abort every
    // later read fails at once).
    if (measured == 0) ReportCells(2, &g.scan_record);
  }
  ControlLed(kLedOff);
  ReleaseUnit();
  return 0;
}

}  // namespace lumbra
