// One frame value of SET FRAME exercised with a positioned holder and an
// 8-bit read; the reader's own messages are the output.
#include "acquisition/scan_reader.h"
#include "commands/commands.h"
#include "job/globals.h"
#include "job/holder.h"
#include "messages/keys.h"
#include "operations/diagnostics.h"

namespace lumbra {

int FrameTest(int position, int frame) {
  ReserveUnit();
  ControlLed(kLedBlinking);
  SetLamp(kLampOn, kLampOff);
  MovePosition(kMoveHolder, kMoveTo, 590);
  MovePosition(kMoveHead, kMoveTo, position);
  // Straight to the scanner: the frame setting of the record stays.
  SelectFrame(frame);
  QueryFilmStatus(0, nullptr, nullptr, nullptr, nullptr);
  SetScanMode(0, 3);
  SetWindow(4000, 4000, 0, 0, 4000, 1000, 8);
  if (!StepPoint()) {
    StartScan();
    ReadScan(&g.scan_record, 3, 8, 0, 0, nullptr);
    StepPoint();
  }
  MovePosition(kMoveHead, kMoveHome, 0);
  ControlLed(kLedOff);
  ReleaseUnit();
  return 0;
}

}  // namespace lumbra
