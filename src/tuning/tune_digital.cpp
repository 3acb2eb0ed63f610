// The two per-sample stages: offsets from a dark scan, multipliers from a
// bright one, for every image sample of the line.
#include <algorithm>
#include <cstdint>

#include "commands/commands.h"
#include "job/globals.h"
#include "job/holder.h"
#include "messages/keys.h"
#include "messages/progress.h"
#include "output/dump_tiff.h"
#include "tuning/settle.h"
#include "tuning/statistics.h"
#include "tuning/tune_stages.h"

namespace lumbra {
namespace {

constexpr int32_t kDarkTarget = 32;
constexpr int32_t kMinBright = 10485;
constexpr int32_t kBrightDividend = 64000 * 16384;

// Calls f(s, column mean) for every image sample s of the last measurement
// that has a pixel_cal entry. False, with nothing done, when the read left
// no 16-bit buffer: a failed read must not change the table.
template <typename F>
bool ForEachImageColumn(F f) {
  const ScanRecord& r = g.scan_record;
  const uint16_t* samples = ScanSamples(r);
  const int lines = static_cast<int>(ScanLines(r));
  if (samples == nullptr || lines == 0 || r.bits_per_sample != 16) return false;
  const uint16_t n = static_cast<uint16_t>(r.bytes_per_scanline / 2);
  for (uint16_t s = static_cast<uint16_t>(g.first_sample); s < n && s < kPixelCalEntries; ++s)
    f(s, MeanSamples(samples + s, n, lines));
  return true;
}

}  // namespace

int TuneDigitalOffsets(int speed, int lines) {
  ProgressText("Digital Offsets");
  SetMeasureWindow(lines);
  GetLampInfo(&g.lamp);
  // With the lamp off the dark signal is there wherever the holder stands.
  if (g.lamp.visible_on) {
    MoveTo(OffsetCalPosition());
    g.dark = 1;
  }
  ChannelStats stats[kMeasureRecords];
  MeasureLines(speed, stats);
  if (ForEachImageColumn([](int s, int32_t mean) { g.pixel_cal[s].offset = kDarkTarget - mean; })) {
    ReportCells(speed, &g.scan_record);
    if (g.testing) WriteDumpTiff("-TDgOffs.tif", &g.scan_record);
  }
  g.dark = 0;
  return CheckAbort();
}

int TuneDigitalGains(int speed, int lines) {
  ProgressText("Digital Gains");
  SetMeasureWindow(lines);
  WaitLamp(5);
  MoveTo(GainCalPosition());
  ChannelStats stats[kMeasureRecords];
  MeasureLines(speed, stats);
  if (ForEachImageColumn([](int s, int32_t mean) {
        // Widened: a host may have written any offset into the table.
        int64_t m = static_cast<int64_t>(mean) + g.pixel_cal[s].offset;
        m = std::clamp<int64_t>(m, kMinBright, INT32_MAX);
        g.pixel_cal[s].multiplier = RoundDiv(kBrightDividend, static_cast<int32_t>(m));
      })) {
    ReportCells(speed, &g.scan_record);
    if (g.testing) WriteDumpTiff("-TDgGains.tif", &g.scan_record);
  }
  return CheckAbort();
}

}  // namespace lumbra
