// Scan-mode bytes 20 (data format) and 37 swept over all their values, one
// picture per value. A picture that exists is not scanned again, so a long
// run that was interrupted continues where it stopped.
#include <cstdint>
#include <cstdio>
#include <utility>

#include "acquisition/scan_buffer.h"
#include "acquisition/scan_reader.h"
#include "commands/commands.h"
#include "job/globals.h"
#include "job/holder.h"
#include "messages/keys.h"
#include "operations/diagnostics.h"
#include "output/tiff_writer.h"
#include "platform/clock.h"
#include "platform/file.h"

namespace lumbra {
namespace {

struct Sweep {
  int bits;            // window and read
  const char* format;  // file name from stem and two bytes
  bool j_first;        // j is the first byte of the name (and the format byte)
  int fixed;           // the other byte of the name
};

const Sweep kSweeps[] = {
    {14, "%sEx%02Xx%02X.tif", false, 0},  // format 0, byte 37 = j
    {8, "%s8x%02Xx%02X.tif", false, 3},   // format 3, byte 37 = j
    {8, "%s8x%02Xx%02X.tif", true, 0},    // format j, byte 37 = 0
    {16, "%sEx%02Xx%02X.tif", true, 0},   // format j, byte 37 = 0
};

// The buffer of a read that left one behind (a failed read leaves none).
bool HaveScanData() { return g.scan_record.buffer != 0 && scan_buffer != nullptr; }

}  // namespace

void SwapSampleBytes(uint8_t* data, size_t bytes) {
  for (size_t i = 0; i + 1 < bytes; i += 2) std::swap(data[i], data[i + 1]);
}

int ScanModeTest(const char* stem) {
  ReserveUnit();
  ControlLed(kLedBlinking);
  SetLamp(kLampOn, kLampOff);
  MovePosition(kMoveHolder, kMoveTo, 1072);
  MovePosition(kMoveHead, kMoveHome, 0);
  uint8_t visible = 0, infrared = 0;
  uint32_t seconds = 0, infrared_seconds = 0;
  QueryLamp(&visible, &seconds, &infrared, &infrared_seconds);
  if (seconds < 3) platform::SleepMs((3 - seconds) * 1000);
  SelectFrame(0);
  ExecuteAfAe(kAfAeAuto, 0, 0, 0, 500, 3500);
  QueryFilmStatus(0, nullptr, nullptr, nullptr, nullptr);

  bool stop = false;
  for (int sweep = 0; sweep < 4 && !stop; ++sweep) {
    const Sweep& s = kSweeps[sweep];
    if (sweep > 0 && StepPoint()) break;
    SetWindow(4000, 4000, 0, 0, 4000, 1016, s.bits);
    for (int j = 0; j <= 255; ++j) {
      const int format_byte = s.j_first ? j : s.fixed;
      const int last = s.j_first ? 0 : j;
      char name[kNameSize];
      const int len = std::snprintf(name, sizeof name, s.format, stem, format_byte, last);
      // A cut name could match some other file: no step without its own name.
      if (len < 0 || len >= static_cast<int>(sizeof name)) continue;
      if (platform::FileExists(name)) continue;
      if (SetScanMode(0, format_byte, last) != 0) continue;  // the scanner refuses the page
      if (StartScan() == 0) {
        PushDebug(0);
        ReadScan(&g.scan_record, 3, s.bits, 0, 0, nullptr);
        PopDebug();
        // After a failed read no file is written, so a later run scans
        // this step again.
        if (HaveScanData()) {
          if (sweep == 3 && (j & 1))
            SwapSampleBytes(scan_buffer, g.scan_record.buffer_bytes);
          WriteScanTiff(name, &g.scan_record, 4000);
        }
      }
      if (StepPoint()) {
        stop = true;
        break;
      }
    }
  }
  ControlLed(kLedOff);
  ReleaseUnit();
  return 0;
}

}  // namespace lumbra
