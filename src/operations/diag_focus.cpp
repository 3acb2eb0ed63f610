// Focus and exposure: shutter time 0 to 1000 on a one-line window with the
// margin and scanned pixels of each read summed up, and the focus position
// swept over a short full-width window.
#include <algorithm>
#include <cstdint>

#include "acquisition/scan_reader.h"
#include "commands/commands.h"
#include "job/globals.h"
#include "job/holder.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "operations/diagnostics.h"
#include "platform/clock.h"
#include "tuning/settle.h"
#include "tuning/statistics.h"

namespace lumbra {
namespace {

// The margin is the line's first 40 pixels, read per channel at a stride of 3 samples.
constexpr int kMarginPixels = 40;
// Right after the margin: 40 pixels of 3 samples each.
constexpr int kScannedStart = 120;  // samples; whatever first_sample says

// The sums, means, extremes and differences of the margin and the scanned
// pixels of the first line of the buffer.
void ReportFirstLine(uint32_t width) {
  const ScanRecord& r = g.scan_record;
  const uint16_t* q = ScanSamples(r);
  // The buffer may be gone (failed read), hold 8-bit samples, or hold
  // fewer samples than the reported width asks for: read only what it has.
  if (q == nullptr || ScanLines(r) == 0 || r.bits_per_sample != 16) return;
  const int n = static_cast<int>(r.bytes_per_scanline / 2);
  if (n < kScannedStart) return;
  // The pixels past the margin bound the count: 300 bytes per line give n = 150, and (150 - 120) /
  // 3 = 10 cuts a width of 20 to 10.
  const int w = static_cast<int>(std::min<uint32_t>(width, (n - kScannedStart) / 3));
  int32_t sum[3], mean[3];
  for (int c = 0; c < 3; ++c) {
    sum[c] = SumSamples(q + c, 3, kMarginPixels);
    mean[c] = MeanSamples(q + c, 3, kMarginPixels);
  }
  Message("margin %08X  %08X  %08X  = %08X  %08X  %08X\n", sum[0], sum[1], sum[2], mean[0],
          mean[1], mean[2]);
  const uint16_t* s = q + kScannedStart;
  for (int c = 0; c < 3; ++c) {
    sum[c] = SumSamples(s + c, 3, w);
    mean[c] = MeanSamples(s + c, 3, w);
  }
  Message("scanned %08X  %08X  %08X  = %08X  %08X  %08X\n", sum[0], sum[1], sum[2], mean[0],
          mean[1], mean[2]);
  // Each channel's minimum and maximum, its samples starting at s, s + 1 and s + 2.
  Message("Min/max       %04X/%04X %04X/%04X %04X/%04X\n", MinSamples(s, 3, w),
          MaxSamples(s, 3, w), MinSamples(s + 1, 3, w), MaxSamples(s + 1, 3, w),
          MinSamples(s + 2, 3, w), MaxSamples(s + 2, 3, w));
  const int d = 0;
  Message("Diff %d totals  %08X  %08X  %08X\n", d, DiffTotal(s, 3, w, d),
          DiffTotal(s + 1, 3, w, d), DiffTotal(s + 2, 3, w, d));
}

}  // namespace

int FocusExposureTest() {
  ReserveUnit();
  ControlLed(kLedBlinking);
  TestUnitReady();
  uint8_t holder = 0, frames = 0, focus = 0;
  uint16_t film_position = 0;
  QueryFilmStatus(0, &holder, &frames, &film_position, &focus);
  // Without a negative or positive holder nothing is read: the lamp goes off and only the homing
  // and release below run.
  if (holder != kHolderNegative && holder != kHolderPositive) {
    Message("No film holder\n");
    NoteNoHolder();
    SetLamp(kLampOff, kLampOff);
  } else {
    SetLamp(kLampOn, kLampOff);
    uint8_t visible = 0, infrared = 0;
    uint32_t seconds = 0, infrared_seconds = 0;
    QueryLamp(&visible, &seconds, &infrared, &infrared_seconds);
    // Waits until the lamp has been on three seconds: with seconds at 1 it sleeps 2000 ms.
    if (seconds < 3) platform::SleepMs((3 - seconds) * 1000);
    MovePosition(kMoveHead, kMoveHome, 0);
    MovePosition(kMoveHolder, kMoveTo, 670);
    // Read again after the move to 670, so the focus handed to ExecuteAfAe is the one reported
    // there.
    QueryFilmStatus(0, &holder, &frames, &film_position, &focus);
    ExecuteAfAe(kAfAeFocusTo, 0, 0, focus, 0, 1);

    uint16_t x_res = 0, y_res = 0;
    uint32_t x = 0, y = 0, width = 0, length = 0;
    uint8_t bpp = 0;
    GetWindow(&x_res, &y_res, &x, &y, &width, &length, &bpp);
    // A one-line window 20 pixels wide from x 10 at 14 bits; the GetWindow after it reads back
    // what the scanner kept, and the reads and the report use that width and bpp.
    SetWindow(x_res, y_res, 10, 0, 20, 1, 14);
    GetWindow(&x_res, &y_res, &x, &y, &width, &length, &bpp);
    SelectFrame(12);

    // Five reads at shutter 0, 250, 500, 750 and 1000, with gain and offset at 0.
    for (int t = 0; t <= 1000; t += 250) {
      for (int c = 0; c < 3; ++c) {
        g.gain[c] = 0;
        g.offset[c] = 0;
        g.shutter[c] = t;
      }
      PushDebug(0);
      SetScanMode(0, 0);
      StartScan();
      ReadScan(&g.scan_record, 3, bpp, 0, 0, nullptr);
      PopDebug();
      Message("SensorGain = %d/1000\n", g.shutter[0]);
      ReportFirstLine(width);
      // Focus over the window's own pixels; the status is then read again, so the next step
      // focuses from the new position.
      ExecuteAfAe(kAfAeFocusTo, 0, 0, focus, static_cast<uint16_t>(x),
                  static_cast<uint16_t>(x + width));
      QueryFilmStatus(0, &holder, &frames, &film_position, &focus);
      if (StepPoint()) break;
    }
  }
  // Both branches reach this, so the head goes home even without a holder.
  MovePosition(kMoveHead, kMoveHome, 0);
  ControlLed(kLedOff);
  ReleaseUnit();
  return 0;
}

int FocusTest() {
  ReserveUnit();
  ControlLed(kLedBlinking);
  TestUnitReady();
  PushDebug(0);
  // Sixteen lines at shutter 500 with gain and offset 0, then 126 focus positions measured at
  // holder position 300.
  SetMeasureWindow(16);
  for (int c = 0; c < 3; ++c) {
    g.gain[c] = 0;
    g.offset[c] = 0;
    g.shutter[c] = 500;
  }
  WaitLamp(5);
  MoveTo(300);
  ChannelStats stats[kMeasureRecords] = {};
  for (int f = 75; f <= 200; ++f) {
    ExecuteAfAe(kAfAeFocusTo, 0, 0, f, 0, 0);
    MeasureLines(2, stats);
    Message("Focus = %4d, R = %5u, G = %5u, B = %5u\n", f, stats[0].mean, stats[1].mean,
            stats[2].mean);
    if (StepPoint()) break;
  }
  PopDebug();
  ControlLed(kLedOff);
  ReleaseUnit();
  return 0;
}

}  // namespace lumbra
