// The part of the begin of job that is the same on every transport.
#include <cstring>

#include "commands/commands.h"
#include "job/boj.h"
#include "job/calibrated.h"
#include "job/globals.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "platform/clock.h"
#include "transport/sense_repeats.h"

namespace lumbra {

namespace {

// A scanner takes seconds to become ready. A pause of 50 ms between tries
// adds at most that much to the wait and lets an abort in as quickly, while
// the poll costs twenty exchanges a second instead of a whole core and a
// flood of sense lines (the same refusal each time is folded into a count).
constexpr uint32_t kReadyPollPauseMs = 50;

// 0 once TEST UNIT READY succeeds; -1 on an abort.
int WaitUntilReady() {
  BeginSensePoll();
  int result = 0;
  while (TestUnitReady() != 0) {
    if (CheckAbort()) {
      result = -1;
      break;
    }
    platform::SleepMs(kReadyPollPauseMs);
  }
  EndSensePoll();
  return result;
}

}  // namespace

int BojWorker(uint32_t max_transfer, int data_event) {
  SetDefaults(max_transfer, data_event);
  ForgetCalibration();
  Cancel();  // whatever the scanner was doing
  SetInBits(14);
  if (WaitUntilReady() != 0) return -1;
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
