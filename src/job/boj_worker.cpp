// The part of the begin of job that is the same on every transport.
#include <cstring>

#include "commands/commands.h"
#include "job/boj.h"
#include "job/globals.h"
#include "messages/keys.h"
#include "messages/messages.h"

namespace lumbra {

int BojWorker(uint32_t max_transfer, int data_event) {
  SetDefaults(max_transfer, data_event);
  Cancel();  // whatever the scanner was doing
  SetInBits(14);
  // No pause between tries: the scanner answers as soon as it can.
  while (TestUnitReady() != 0)
    if (CheckAbort()) return -1;
  if (GetFilmStatus(&g.film_status)) Message("Error on BOJ GetFilmStatus\r\n");
  if (GetLampInfo(&g.lamp)) Message("Error on BOJ GetLampInfo\r\n");
  if (GetScanModeInfo(&g.scan_mode)) Message("Error on BOJ GetScanModeInfo\r\n");
  ScanModeInfo& m = g.scan_mode;
  std::memset(m.unknown1 + 6, 0, 9);  // bytes 6 to 14
  m.scanning_speed = static_cast<uint8_t>(g.speed);
  m.unknown2[4] = 0;  // data format
  m.unknown2[5] = 0;
  m.unknown6 = 0;
  if (PutScanModeInfo(&g.scan_mode)) Message("Error on BOJ PutScanModeInfo\r\n");
  if (GetWindowInfo(&g.window)) Message("Error on BOJ GetWindowInfo\r\n");
  if (PutWindowInfo(&g.window)) Message("Error on BOJ PutWindowInfo\r\n");
  return 0;
}

}  // namespace lumbra
