// The lamp's warm-up, measured on a clock slow enough that the time a scan
// takes on a busy machine does not warm the lamp by itself.
#include "measure.h"
#include "platform/clock.h"
#include "vscan_fixture.h"

using namespace vscan_test;

namespace {

// Set before the clock reads its scale for the first time.
const int kSlowClock = setenv("LUMBRA_TIME_SCALE", "5", 1);

TEST(VscanPhysics, LampApproachesItsSteadyLevel) {
  (void)kSlowClock;
  DevicePtr d(MakeDevice({}));
  ASSERT_EQ(Lamp(d.get(), true), 0);
  Mode m;
  std::vector<double> level;
  for (int i = 0; i < 6; ++i) {
    level.push_back(Measure(d.get(), m, 34, 4).Mean(1));
    lumbra::platform::SleepMs(6000);  // scaled: 6 s of on-time
  }
  for (size_t i = 1; i < level.size(); ++i) EXPECT_GT(level[i], level[i - 1] - 30) << i;
  EXPECT_LT(level[0], level.back() * 0.85);
  EXPECT_NEAR(level[5], level[4], level.back() * 0.01);
}

}  // namespace
