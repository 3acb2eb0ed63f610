// Measurements on the device model: a real scan started, read and reduced.
#include <gtest/gtest.h>

#include <cstring>

#include "acquisition/scan_buffer.h"
#include "commands/commands.h"
#include "commands/trace.h"
#include "job/globals.h"
#include "messages/keys.h"
#include "support/direct_scanner.h"
#include "tuning/statistics.h"

namespace lumbra::test {
namespace {

class MeasureLinesTest : public ::testing::Test {
 protected:
  void Attach(const char* faults) {
    ASSERT_TRUE(AttachDirectScanner(
        {{"VSCAN_HOLDER", "neg"}, {"VSCAN_LAMP_ON", "600"}, {"VSCAN_FAULTS", faults}}));
    SetDefaults(65536, -1);
    abort_flag = 0;
    // The window every tuning measurement uses: full width, 16 lines, at the
    // negative holder's clear opening with the lamp on.
    SetWindow(4000, 4000, 0, 0, 4000, 16, g.in_bits);
    SetLamp(1, 0);
    MovePosition(1, 4, 34);
  }
  void TearDown() override {
    DetachDirectScanner();
    abort_flag = 0;
    debug = 0;
  }
};

TEST_F(MeasureLinesTest, MeasuresTheWholeLine) {
  Attach(nullptr);
  debug = 1;  // the measurement's commands must not be traced, and the switch comes back
  ChannelStats s[6];
  ASSERT_EQ(MeasureLines(2, s), 0);
  EXPECT_EQ(debug, 1);
  EXPECT_EQ(g.debug_stack, 0);
  EXPECT_EQ(g.scan_record.num_scanlines, 16u);
  EXPECT_EQ(g.scan_record.bytes_per_scanline, 12120u * 2);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(s[kImageRed + c].count, 4000);
    EXPECT_EQ(s[kMarginRed + c].count, 40);
    EXPECT_LE(s[kImageRed + c].min, s[kImageRed + c].mean);
    EXPECT_GE(s[kImageRed + c].max, s[kImageRed + c].mean);
    // The masked cells see no light; the open cells do.
    EXPECT_GT(s[kImageRed + c].mean, s[kMarginRed + c].mean + 1000) << c;
  }
  // The exposure settings went to the scanner with the speed.
  EXPECT_EQ(g.scan_mode.scanning_speed, 2);
  EXPECT_EQ(g.scan_mode.gain[0], 47);
  EXPECT_EQ(static_cast<int>(g.scan_mode.offset[0]), 281);  // packed: no reference to it
  EXPECT_EQ(static_cast<int>(g.scan_mode.shutter[2]), 235);
}

TEST_F(MeasureLinesTest, DarkSendsZeroShuttersAndReadsBlack) {
  Attach(nullptr);
  ChannelStats lit[6], dark[6];
  ASSERT_EQ(MeasureLines(2, lit), 0);
  g.dark = 1;
  ASSERT_EQ(MeasureLines(2, dark), 0);
  EXPECT_EQ(static_cast<int>(g.scan_mode.shutter[0]), 0);
  EXPECT_EQ(g.scan_mode.gain[0], 47);
  for (int c = 0; c < 3; ++c) EXPECT_LT(dark[kImageRed + c].mean, lit[kImageRed + c].mean / 4) << c;
}

TEST_F(MeasureLinesTest, FailedReadLeavesTheRecordsAndTheTraceSwitch) {
  Attach("read_fail");
  debug = 1;
  ChannelStats s[6];
  std::memset(s, 0x5A, sizeof s);
  ChannelStats before[6];
  std::memcpy(before, s, sizeof s);
  EXPECT_EQ(MeasureLines(2, s), -1);
  EXPECT_EQ(std::memcmp(before, s, sizeof s), 0);
  EXPECT_EQ(debug, 1);
  EXPECT_EQ(scan_buffer, nullptr);
  EXPECT_EQ(g.scan_record.buffer, 0u);
}

}  // namespace
}  // namespace lumbra::test
