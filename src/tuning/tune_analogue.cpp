// The three analogue stages: searches over shutter time, offset and gain.
#include <algorithm>

#include "job/globals.h"
#include "job/holder.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "messages/progress.h"
#include "output/dump_tiff.h"
#include "tuning/search.h"
#include "tuning/settle.h"
#include "tuning/statistics.h"
#include "tuning/tune_stages.h"

namespace lumbra {
namespace {

// Wanted mean above the level measured at shutter 0.
constexpr uint16_t kShutterTarget = 40000;
constexpr uint16_t kGainTarget = 62000;

// One search line: the values now measured and the three image-area means.
void SearchLine(const char* label, const SearchState* states, const ChannelStats* stats) {
  Message("%s = %4d %4d %4d, R = %5u, G = %5u, B = %5u\r\n", label, states[0].current,
          states[1].current, states[2].current, stats[0].mean, stats[1].mean, stats[2].mean);
}

// Margin means are shown only when the line has columns before first_sample.
void MarginLine(const ChannelStats* stats) {
  if (g.first_sample > 0)
    Message("Margin                    R = %5u, G = %5u, B = %5u\r\n", stats[kMarginRed].mean,
            stats[kMarginRed + 1].mean, stats[kMarginRed + 2].mean);
}

void MinsLine(const char* label, const ChannelStats* stats) {
  if (g.testing) Message("%s  %5d %5d %5d\r\n", label, stats[0].min, stats[1].min, stats[2].min);
}

}  // namespace

// Finds per-channel shutter times at gain 0. The search spans 0 to max_shutter and writes each
// next value into g.shutter, so the following measurement uses it.
int TuneShutters(int speed, int lines) {
  ProgressText("Shutters");
  SetMeasureWindow(lines);
  WaitLamp(5);
  MoveTo(GainCalPosition());
  SearchState states[3];
  for (int c = 0; c < 3; ++c) {
    g.gain[c] = 0;
    g.shutter[c] = 0;
    states[c] = StartSearch(0, g.max_shutter, 0, kShutterTarget);
  }
  // Zeroed so that a first measurement that fails leaves defined numbers.
  ChannelStats stats[kMeasureRecords] = {};
  for (int pass = 0;; ++pass) {
    MeasureLines(speed, stats);
    // The first pass runs with every shutter at 0. Its means become each channel's base, so the
    // search aims at base + 40000.
    if (pass == 0)
      for (int c = 0; c < 3; ++c) states[c].base = stats[c].mean;  // the level at shutter 0
    const int n = SearchStep(states, stats, g.shutter);
    if (g.testing || n == 3) SearchLine("Shutter", states, stats);
    // Stops at the step point's signal or once all three channels keep their value.
    if (StepPoint() || n == 3) break;
  }
  // The gains are left at 63 once the shutters are found.
  for (int c = 0; c < 3; ++c) g.gain[c] = 63;
  return CheckAbort();
}

int TuneAnalogueOffsets(int speed, int lines) {
  ProgressText("Analogue Offsets");
  SetMeasureWindow(lines);
  // Offsets are measured at the offset calibration position with dark set.
  MoveTo(OffsetCalPosition());
  g.dark = 1;
  ChannelStats stats[kMeasureRecords] = {};
  SearchState states[3];
  for (int c = 0; c < 3; ++c) g.offset[c] = 200;
  MeasureLines(speed, stats);
  MinsLine("mins at 200", stats);
  // The darkest column at offset 200 is held briefly in target.
  for (int c = 0; c < 3; ++c) states[c] = StartSearch(-255, 255, 0, stats[c].min);
  for (int c = 0; c < 3; ++c) g.offset[c] = 100;
  MeasureLines(speed, stats);
  MinsLine("mins at 100", stats);
  // The rise of the darkest column per offset step.
  for (int c = 0; c < 3; ++c)
    states[c].target =
        static_cast<uint16_t>(RoundDiv(std::max(0, states[c].target - stats[c].min), 100));
  if (g.testing)
    Message("wanted       %5d %5d %5d\r\n", states[0].target, states[1].target, states[2].target);
  // The search spans −255 to 255 and its first measurement is at offset 0.
  for (int c = 0; c < 3; ++c) g.offset[c] = 0;
  for (;;) {
    MeasureLines(speed, stats);
    const int n = SearchStep(states, stats, g.offset);
    if (g.testing || n == 3) {
      SearchLine("Offset ", states, stats);
      MarginLine(stats);
    }
    if (StepPoint() || n == 3) break;
  }
  // In testing, the last offset scan is dumped.
  if (g.testing) WriteDumpTiff("-TAnOffs.tif", &g.scan_record);
  // dark is cleared so later stages measure with light.
  g.dark = 0;
  return CheckAbort();
}

int TuneAnalogueGains(int speed, int lines) {
  ProgressText("Analogue Gains");
  SetMeasureWindow(lines);
  WaitLamp(5);
  MoveTo(GainCalPosition());
  SearchState states[3];
  for (int c = 0; c < 3; ++c) {
    // Gains start at 32, mid-range. The search over 0 to 63 aims each image mean at 62000 with no
    // base.
    g.gain[c] = 32;
    states[c] = StartSearch(0, 63, 0, kGainTarget);
  }
  ChannelStats stats[kMeasureRecords] = {};
  for (;;) {
    MeasureLines(speed, stats);
    const int n = SearchStep(states, stats, g.gain);
    if (g.testing || n == 3) {
      SearchLine("Gain   ", states, stats);
      MarginLine(stats);
    }
    if (StepPoint() || n == 3) break;
  }
  if (g.testing) WriteDumpTiff("-TAnGains.tif", &g.scan_record);
  return CheckAbort();
}

}  // namespace lumbra
