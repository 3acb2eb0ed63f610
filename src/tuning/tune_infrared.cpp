#include "tuning/tune_infrared.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "acquisition/scan_reader.h"
#include "commands/commands.h"
#include "job/globals.h"
#include "job/holder.h"
#include "job/infrared_tuning.h"
#include "messages/keys.h"
#include "messages/notices.h"
#include "messages/progress.h"
#include "tuning/settle.h"
#include "tuning/statistics.h"

namespace lumbra {

namespace {

// Seconds of on-time after which the infrared lamp (an LED, which starts a
// little brighter and settles within seconds) is steady enough to measure.
constexpr int kSettleSeconds = 5;
constexpr int kLines = 16;
// The first read's shutter time: well below clipping even at the highest
// analogue gains; a clipped read is repeated at half the time.
constexpr int32_t kTrialShutter = 250;
constexpr int kTries = 3;
constexpr uint16_t kClipped = 65000;
// Less than this at the trial time is no infrared light to speak of.
constexpr int32_t kLeastMean = 500;

// What the exposure settings were, put back however the tuning ends.
class SavedExposure {
 public:
  SavedExposure() : in_bits_(g.in_bits) {
    std::memcpy(shutter_, g.shutter, sizeof shutter_);
    std::memcpy(boost_, g.boost, sizeof boost_);
  }
  ~SavedExposure() {
    std::memcpy(g.shutter, shutter_, sizeof shutter_);
    std::memcpy(g.boost, boost_, sizeof boost_);
    g.in_bits = in_bits_;
    SetLamp(kLampOff, kLampOff);
  }
  SavedExposure(const SavedExposure&) = delete;
  SavedExposure& operator=(const SavedExposure&) = delete;

 private:
  int32_t in_bits_;
  int32_t shutter_[3], boost_[3];
};

}  // namespace

int TuneInfrared(int speed) {
  ProgressText("Infrared exposure");
  if (GainCalPosition() < 0) {
    FailureNotice("the infrared exposure is tuned on the holder's clear opening: insert a holder");
    return -1;
  }
  SavedExposure saved;
  if (WaitInfrared(kSettleSeconds) != 0) {
    FailureNotice("the infrared lamp does not report being on: no infrared exposure");
    return -1;
  }
  if (CheckAbort()) return 1;
  MoveTo(GainCalPosition());
  // The corrected 16-bit samples, whatever the depth of the pictures.
  g.in_bits = std::max<int32_t>(g.in_bits, 14);
  SetMeasureWindow(kLines);
  for (int c = 0; c < 3; ++c) g.boost[c] = 256;

  int32_t trial = kTrialShutter;
  ChannelStats stats[kMeasureRecords];
  for (int attempt = 0;; ++attempt) {
    for (int c = 0; c < 3; ++c) g.shutter[c] = trial;
    PushDebug(0);
    SetScanMode(speed & 0xFF, DepthCode());
    StartScan();
    const int read = ReadScan(&g.scan_record, 3, g.in_bits, 1, 0, nullptr);
    PopDebug();
    if (read != 0) return CheckAbort() ? 1 : -1;
    MeasureColumns(g.scan_record, stats);
    const uint16_t top = std::max({stats[kImageRed].max, stats[kImageRed + 1].max, stats[kImageRed + 2].max});
    if (top < kClipped || attempt + 1 == kTries) break;
    trial /= 2;
  }

  InfraredTuning t;
  t.speed = speed;
  for (int c = 0; c < 3; ++c) {
    const int32_t mean = stats[kImageRed + c].mean;
    if (mean < kLeastMean) {
      FailureNotice("the infrared lamp gives too little light on the clear opening (%d at shutter %d)",
                    static_cast<int>(mean), static_cast<int>(trial));
      return -1;
    }
    const double wanted = static_cast<double>(trial) * kInfraredTarget / mean;
    t.shutter[c] = static_cast<int32_t>(std::clamp<double>(std::lround(wanted), 1, g.max_shutter));
    t.level[c] = static_cast<int32_t>(
        std::clamp<double>(std::lround(static_cast<double>(mean) * t.shutter[c] / trial), 1, 65535));
  }
  t.valid = true;
  SetInfraredTuning(t);
  Notice("infrared exposure: shutter %d %d %d at speed %d, clear opening %d %d %d",
         static_cast<int>(t.shutter[0]), static_cast<int>(t.shutter[1]), static_cast<int>(t.shutter[2]),
         speed, static_cast<int>(t.level[0]), static_cast<int>(t.level[1]), static_cast<int>(t.level[2]));
  return CheckAbort() ? 1 : 0;
}

}  // namespace lumbra
