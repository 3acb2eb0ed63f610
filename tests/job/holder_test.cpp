// Holder, lamp, carriage and scan-mode operations against the device model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "job/boj.h"
#include "job/globals.h"
#include "job/holder.h"
#include "lumbra.h"
#include "messages/keys.h"
#include "support/capture.h"
#include "support/direct_scanner.h"

namespace lumbra::test {
using lumbra::test::OutputCapture;

namespace {

// Lamp waits run on a fast clock.
const int kFastClock = setenv("LUMBRA_TIME_SCALE", "1000", 1);

// Opcodes of the commands the device model logged since the last DirectClearLog, in the order
// sent.
std::vector<int> Opcodes() {
  std::vector<int> ops;
  for (int i = 0; i < DirectCommandCount(); ++i) ops.push_back(DirectOpcode(i));
  return ops;
}

class HolderTest : public ::testing::Test {
 protected:
  // Each attach starts a fresh device model from env, resets g to defaults, clears any abort
  // request and empties the command log, so a test's opcode lists hold only its own commands.
  void Attach(std::initializer_list<std::pair<const char*, const char*>> env) {
    (void)kFastClock;
    ASSERT_TRUE(AttachDirectScanner(env));
    SetDefaults(65536, -1);
    abort_flag.store(0);
    DirectClearLog();
  }
  void TearDown() override { DetachDirectScanner(); }
};

// Without a holder both calibration positions come back as -1.
TEST_F(HolderTest, HolderTypeAndCalibrationPositions) {
  struct Case {
    const char* holder;
    int type, offset_position, gain_position;
  } cases[] = {{"none", 0, -1, -1}, {"neg", 1, 90, 34}, {"pos", 2, 798, 674}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holder);
    Attach({{"VSCAN_HOLDER", c.holder}});
    EXPECT_EQ(lumk_GetHolderType(), c.type);
    EXPECT_EQ(OffsetCalPosition(), c.offset_position);
    EXPECT_EQ(GainCalPosition(), c.gain_position);
    // Each asks the scanner afresh.
    EXPECT_EQ(Opcodes(), std::vector<int>(3, kOpGetFilmStatus));
  }
}

// In each call here MoveTo reads the film status first and sends MovePosition only when the
// reported position differs from the target; -1 is below any reported position, so it homes the
// carriage to 0.
TEST_F(HolderTest, MoveToSendsOnlyTheMovesThatChangeSomething) {
  Attach({{"VSCAN_HOLDER", "neg"}});
  ASSERT_EQ(MoveTo(500), 0);
  ASSERT_EQ(Opcodes(), (std::vector<int>{kOpGetFilmStatus, kOpMovePosition}));
  std::vector<uint8_t> block = DirectBlock(1);
  ASSERT_GE(block.size(), 6u);
  EXPECT_EQ(block[1], 1);  // selector 1: the holder
  EXPECT_EQ(block[2], 4);  // selector 2: to a position
  // The target travels big-endian in bytes 3 and 4 of the second command's block.
  EXPECT_EQ(block[3] << 8 | block[4], 500);

  DirectClearLog();
  ASSERT_EQ(MoveTo(500), 0);  // already there
  EXPECT_EQ(Opcodes(), std::vector<int>{kOpGetFilmStatus});
  EXPECT_EQ(g.film_status.film_position, 500);

  DirectClearLog();
  ASSERT_EQ(MoveTo(-1), 0);  // no reported position is negative: home
  EXPECT_EQ(Opcodes(), (std::vector<int>{kOpGetFilmStatus, kOpMovePosition}));
  // Reading the status again confirms the home move reached 0.
  GetFilmStatus(&g.film_status);
  EXPECT_EQ(g.film_status.film_position, 0);

  DirectClearLog();
  ASSERT_EQ(MoveTo(0), 0);  // home already
  EXPECT_EQ(Opcodes(), std::vector<int>{kOpGetFilmStatus});
}

TEST_F(HolderTest, AMoveBeyondTheTravelFails) {
  Attach({{"VSCAN_HOLDER", "neg"}});
  // 60000 lies past the neg holder's travel, so the model refuses the move and MoveTo returns
  // nonzero.
  EXPECT_NE(MoveTo(60000), 0);
}

TEST_F(HolderTest, SetFrameIsRememberedAndReported) {
  Attach({{"VSCAN_HOLDER", "pos"}});
  // 0 is included so that clearing the frame is stored and reported too.
  for (int value : {1, 8, 0}) {
    EXPECT_EQ(SetFrame(value), 0);
    EXPECT_EQ(g.frame_setting, value);
    EXPECT_EQ(ReportedFrame(), value);
  }
}

// A lamp already on for 20 s meets a 15 s wait at once: one SetLamp, one GetLamp and no countdown
// text.
TEST_F(HolderTest, WaitLampWithAWarmLampAsksOnce) {
  Attach({{"VSCAN_LAMP_ON", "20"}});
  OutputCapture out;
  EXPECT_EQ(WaitLamp(15), 0);
  EXPECT_EQ(Opcodes(), (std::vector<int>{kOpSetLamp, kOpGetLamp}));
  EXPECT_EQ(out.Take(), "");
}

TEST_F(HolderTest, WaitLampCountsDownUntilTheLampIsWarm) {
  Attach({{"VSCAN_LAMP_ON", nullptr}});
  OutputCapture out;
  EXPECT_EQ(WaitLamp(30), 0);
  EXPECT_GE(+g.lamp.visible_seconds, 30u);  // packed field: by value
  EXPECT_EQ(g.lamp.visible_on, 1);
  // Every pass switches the lamp on again before it asks, and shows the
  // seconds still to wait from the answer; the wait ends at the first answer
  // of 30 s or more. How many passes that takes depends on the machine: the
  // seconds are the device's, on the fast clock.
  std::string expected;
  bool warm = false;
  const int n = DirectCommandCount();
  ASSERT_EQ(n % 2, 0);
  for (int i = 0; i < n; i += 2) {
    ASSERT_FALSE(warm) << "asked again after a warm answer";
    EXPECT_EQ(DirectOpcode(i), kOpSetLamp);
    ASSERT_EQ(DirectOpcode(i + 1), kOpGetLamp);
    const std::vector<uint8_t> answer = DirectReply(i + 1);
    ASSERT_GE(answer.size(), 5u);
    // Bytes 1 to 4 of the GetLamp reply hold the on-time in seconds, big-endian; each cold answer
    // adds a countdown line of 30 minus that time.
    const uint32_t on = answer[1] << 24 | answer[2] << 16 | answer[3] << 8 | answer[4];
    warm = on >= 30;
    if (!warm) expected += "Waiting for lamp (" + std::to_string(30 - on) + ")  \r";
  }
  EXPECT_TRUE(warm);
  EXPECT_EQ(out.Take(), expected);
}

// With an abort already requested, WaitLamp asks once and returns 0 without waiting, and
// show_progress 0 keeps the countdown silent. The flag is cleared afterwards so later steps are
// not aborted.
TEST_F(HolderTest, WaitLampStopsOnAbortAndStaysQuietWithoutProgress) {
  Attach({{"VSCAN_LAMP_ON", nullptr}});
  g.show_progress = 0;
  abort_flag.store(kAbortRequested);
  OutputCapture out;
  EXPECT_EQ(WaitLamp(1000), 0);
  EXPECT_EQ(out.Take(), "");
  EXPECT_EQ(Opcodes(), (std::vector<int>{kOpSetLamp, kOpGetLamp}));
  abort_flag.store(0);
}

// A lamp on for 30 s is switched off and read back: both the visible and infrared lamps report
// off.
TEST_F(HolderTest, LampOffSwitchesBothLampsOff) {
  Attach({{"VSCAN_LAMP_ON", "30"}});
  EXPECT_EQ(LampOff(0), 0);
  GetLampInfo(&g.lamp);
  EXPECT_EQ(g.lamp.visible_on, 0);
  EXPECT_EQ(g.lamp.infrared_on, 0);
}

// Dark scans zero the shutter times; a first_sample of 0 turns format 0x01 into 0x21; last reaches
// byte 37 as given, with -1 giving 0. Gain and offsets come from g's defaults: 47, -25 as 281, -8
// as 264.
TEST_F(HolderTest, ScanModeCarriesTheExposureSettings) {
  struct Case {
    int dark, first_sample, last;
    uint16_t shutter0;
    uint8_t format, byte37;
  } cases[] = {
      {0, 120, -1, 750, 0x01, 0x00},
      {1, 120, 3, 0, 0x01, 0x03},
      {0, 0, 7, 750, 0x21, 0x07},
  };
  for (const Case& c : cases) {
    // The sums 119, 223 and 7 tell the three cases apart in failure output.
    SCOPED_TRACE(c.dark * 100 + c.first_sample + c.last);
    Attach({});
    g.dark = c.dark;
    g.first_sample = c.first_sample;
    ASSERT_EQ(SetScanMode(3, 1, c.last), 0);
    ScanModeInfo m{};
    ASSERT_EQ(GetScanModeInfo(&m), 0);
    EXPECT_EQ(m.scanning_speed, 3);
    EXPECT_EQ(m.unknown2[4], c.format);
    EXPECT_EQ(m.unknown6, c.byte37);
    EXPECT_EQ(m.gain[0], 47);
    // Packed fields at odd offsets are compared by value (+), not bound to
    // a reference.
    EXPECT_EQ(+m.offset[0], 281);  // -25 in sign-magnitude form
    EXPECT_EQ(+m.offset[1], 264);
    EXPECT_EQ(+m.shutter[0], c.shutter0);
    EXPECT_EQ(+m.shutter[2], c.dark ? 0 : 235);
  }
}

TEST_F(HolderTest, ScanWindowReachesTheScanner) {
  Attach({});
  // Only resolutions, width, length and depth are checked on read-back; x and y are not.
  ASSERT_EQ(SetScanWindow(4000, 500, 0, 0, 4000, 5904, 14), 0);
  uint16_t xr = 0, yr = 0;
  uint32_t x = 1, y = 1, w = 0, l = 0;
  uint8_t bpp = 0;
  ASSERT_EQ(GetWindow(&xr, &yr, &x, &y, &w, &l, &bpp), 0);
  EXPECT_EQ(xr, 4000);
  EXPECT_EQ(yr, 500);
  EXPECT_EQ(w, 4000u);
  EXPECT_EQ(l, 5904u);
  EXPECT_EQ(bpp, 14);
}

// BojWorker caps max_transfer, stores the data event and resets speed to 2; after a Cancel it
// polls TestUnitReady until the model stops reporting not ready, then reads status, lamp, scan
// mode and window and writes mode and window back.
TEST_F(HolderTest, BeginOfJobBringsTheScannerIntoAKnownState) {
  // Not ready twice, then ready.
  Attach({{"VSCAN_FAULTS", "sense=00/02/04/01@1,sense=00/02/04/01@2"}});
  g.speed = 7;
  ASSERT_EQ(BojWorker(1 << 20, 42), 0);
  EXPECT_EQ(g.max_transfer, 65536u);
  EXPECT_EQ(g.data_event, 42);
  EXPECT_EQ(g.speed, 2);
  EXPECT_EQ(Opcodes(), (std::vector<int>{kOpCancel, kOpTestUnitReady, kOpTestUnitReady,
                                         kOpTestUnitReady, kOpGetFilmStatus, kOpGetLamp,
                                         kOpGetScanMode, kOpDefineScanMode, kOpGetWindow,
                                         kOpSetWindow}));
  EXPECT_EQ(g.scan_mode.scanning_speed, 2);
  EXPECT_EQ(g.scan_mode.unknown2[4], 0);
  EXPECT_EQ(g.film_status.film_holder, 1);
}

// Each failed step prints its own line and the worker still returns 0.
TEST_F(HolderTest, BeginOfJobReportsFailedReadsAndGoesOn) {
  Attach({{"VSCAN_FAULTS", "sense=E1,sense=25"}});
  OutputCapture out;
  EXPECT_EQ(BojWorker(65536, -1), 0);
  // The window that could not be read goes back empty, and is refused.
  EXPECT_EQ(out.Take(),
            "Error on BOJ GetFilmStatus\r\nError on BOJ GetWindowInfo\r\n"
            "Error on BOJ PutWindowInfo\r\n");
}

// With a scanner that never becomes ready, an abort requested beforehand makes BojWorker return -1
// instead of polling on.
TEST_F(HolderTest, BeginOfJobGivesUpOnAbortWhileNotReady) {
  Attach({{"VSCAN_FAULTS", "never_ready"}});
  abort_flag.store(kAbortRequested);
  EXPECT_EQ(BojWorker(65536, -1), -1);
  abort_flag.store(0);
}

}  // namespace

}  // namespace lumbra::test
