// Shared set-up of the tuning tests on the device model: a fresh scanner,
// the defaults, a record of the stage texts, and a host abort at a chosen
// stage.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "job/globals.h"
#include "lumbra.h"
#include "messages/keys.h"
#include "support/capture.h"
#include "support/direct_scanner.h"
#include "support/files.h"

namespace lumbra::test {

// The tuning's waits run on a fast clock; set before the clock's first use.
inline const int kFastClock = setenv("LUMBRA_TIME_SCALE", "100", 1);

// The stage texts of the run (waits and lamp lines left out), and the
// progress value at the end.
inline std::vector<std::string> stages;
inline int last_value = 0;
// Abort when this stage text appears for the abort_count-th time.
inline std::string abort_stage;
inline int abort_count = 1;
// Called at every stage text, after the abort decision.
inline void (*at_stage)(const std::string& text) = nullptr;

inline void RecordProgress(void*) {
  last_value = g.progress.value;
  if (g.progress.value != -1) return;
  const std::string text = g.progress.text;
  if (text.empty() || text.rfind("Lamp variation", 0) == 0 || text.rfind("Waiting", 0) == 0)
    return;
  stages.push_back(text);
  if (text == abort_stage && --abort_count == 0) LUM_SetAbort();
  if (at_stage) at_stage(text);
}

class TuningTest : public ::testing::Test {
 protected:
  void Attach(const char* holder, const char* faults = nullptr) {
    (void)kFastClock;
    ASSERT_TRUE(AttachDirectScanner({{"VSCAN_HOLDER", holder},
                                                  {"VSCAN_FAULTS", faults}}));
    SetDefaults(65536, -1);
    g.show_progress = 0;
    abort_flag = 0;
    stages.clear();
    abort_stage.clear();
    abort_count = 1;
    at_stage = nullptr;
    LUM_SetCallback(&RecordProgress);
  }
  void TearDown() override {
    LUM_SetCallback(nullptr);
    DetachDirectScanner();
    abort_flag = 0;
  }
};

// The settings a tuning writes, for comparing before and after.
struct Calibration {
  int32_t gain[3], offset[3], shutter[3], boost[3], neg_mode;
  PixelCal pixel_cal[kPixelCalEntries];
};

inline Calibration SaveCalibration() {
  Calibration c;
  std::memcpy(c.gain, g.gain, sizeof c.gain);
  std::memcpy(c.offset, g.offset, sizeof c.offset);
  std::memcpy(c.shutter, g.shutter, sizeof c.shutter);
  std::memcpy(c.boost, g.boost, sizeof c.boost);
  c.neg_mode = g.neg_mode;
  std::memcpy(c.pixel_cal, g.pixel_cal, sizeof c.pixel_cal);
  return c;
}

inline bool SameCalibration(const Calibration& a, const Calibration& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace lumbra::test
