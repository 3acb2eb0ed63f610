// The positive tuning end to end on the device model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "acquisition/scan_reader.h"
#include "commands/commands.h"
#include "frontend/console.h"
#include "job/globals.h"
#include "job/holder.h"
#include "lumbra.h"
#include "support/capture.h"
#include "support/direct_scanner.h"
#include "tuning/statistics.h"

namespace lumbra {
namespace {

// The setenv call runs during static initialisation, before any test body, so the device model's
// clock is already scaled when the first device is attached; the int only holds the call's result.
const int kFastClock = setenv("LUMBRA_TIME_SCALE", "100", 1);

class TuneTest : public ::testing::Test {
 protected:
  void Attach(const char* holder) {
    (void)kFastClock;
    ASSERT_TRUE(lumbra_test::AttachDirectScanner({{"VSCAN_HOLDER", holder}}));
    SetDefaults(65536, -1);
    // The in-place progress lines follow show_progress, so turning it off keeps them out of the
    // captured text.
    g.show_progress = 0;
    abort_flag = 0;
  }
  void TearDown() override {
    lumbra_test::DetachDirectScanner();
    abort_flag = 0;
  }
};

// Only the zero result of LUM_Tune is checked, for each holder in turn; the printed text and
// exposure settings are there for reading.
TEST_F(TuneTest, Experiment) {
  for (const char* holder : {"neg", "pos"}) {
    Attach(holder);
    test::OutputCapture out;
    EXPECT_EQ(LUM_Tune(-1), 0);
    std::string text = out.Take();
    printf("%s\n", text.c_str());
    printf("gain %d %d %d offset %d %d %d shutter %d %d %d\n", g.gain[0], g.gain[1], g.gain[2],
           g.offset[0], g.offset[1], g.offset[2], g.shutter[0], g.shutter[1], g.shutter[2]);
  }
}

}  // namespace
}  // namespace lumbra
