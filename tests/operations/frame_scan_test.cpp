// The frame scan's sequence on the device model: positions, direction, the
// settings it restores, refusals and the abort of the final read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "job/globals.h"
#include "lumbra.h"
#include "messages/keys.h"
#include "operations/picture_outcome.h"
#include "support/capture.h"
#include "support/direct_scanner.h"
#include "support/run.h"

namespace lumbra::test {
using lumbra::test::OutputCapture;
using lumbra::test::TempDir;

namespace {

const int kFastClock = setenv("LUMBRA_TIME_SCALE", "1000", 1);

// Abort once the final read has reached a few percent.
bool abort_in_final_read = false;
bool final_read = false;

void Progress(void*) {
  if (g.progress.value == -1) final_read = std::string(g.progress.text) == "Reading";
  if (abort_in_final_read && final_read && g.progress.value >= 5 && g.progress.value <= 100)
    LUM_SetAbort();
}

struct Move {
  int selector1, selector2, position;
};

class FrameScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)kFastClock;
    ASSERT_EQ(getcwd(cwd_, sizeof cwd_), cwd_);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    abort_in_final_read = false;
  }
  void TearDown() override {
    LUM_SetCallback(nullptr);
    DetachDirectScanner();
    EXPECT_EQ(chdir(cwd_), 0);
  }
  void Attach(const char* holder) {
    ASSERT_TRUE(AttachDirectScanner({{"VSCAN_HOLDER", holder}, {"VSCAN_LAMP_ON", "100"}}));
    SetDefaults(65536, -1);
    abort_flag.store(0);
    g.show_progress = 0;
    LUM_SetCallback(&Progress);
    DirectClearLog();
  }
  std::vector<Move> Moves() const {
    std::vector<Move> moves;
    for (int i = 0; i < DirectCommandCount(); ++i) {
      std::vector<uint8_t> b = DirectBlock(i);
      if (b[0] == kOpMovePosition) moves.push_back({b[1], b[2], b[3] << 8 | b[4]});
    }
    return moves;
  }
  // The SET FRAME values in the order they were sent.
  std::vector<int> Frames() const {
    std::vector<int> frames;
    for (int i = 0; i < DirectCommandCount(); ++i)
      if (DirectBlock(i)[0] == kOpSetFrame) frames.push_back(DirectBlock(i)[1]);
    return frames;
  }
  std::vector<int> LastOpcodes(int n) const {
    std::vector<int> ops;
    for (int i = DirectCommandCount() - n; i < DirectCommandCount(); ++i) ops.push_back(DirectBlock(i)[0]);
    return ops;
  }

  TempDir dir_;
  char cwd_[4096];
};

TEST_F(FrameScanTest, FocusesBeforeTheFrameAndScansAtIt) {
  struct Case {
    const char* holder;
    int index, focus_at, scan_at;
  } cases[] = {{"neg", 0, 364, 600}, {"pos", 3, 2647, 2883}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holder);
    Attach(c.holder);
    g.tif = 0;
    OutputCapture out;
    EXPECT_EQ(LUM_Scan("-Scan000+.tif", c.index, 0), 0);
    EXPECT_EQ(LastPictureOutcome(), PictureOutcome::kMade);
    std::vector<Move> moves = Moves();
    ASSERT_GE(moves.size(), 4u);
    EXPECT_EQ(moves[1].position, c.focus_at);
    EXPECT_EQ(moves[1].selector2, 4);
    EXPECT_EQ(moves[2].position, c.scan_at);
    // Without an exposure pass the frame is read forward.
    std::vector<int> frames = Frames();
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames.front(), 0);
    EXPECT_EQ(frames[frames.size() - 2], 0);  // the final read
    EXPECT_EQ(std::count(frames.begin(), frames.end(), 8), 0);
    EXPECT_NE(out.Take().find("Frame " + std::to_string(c.index + 1) + ", speed = 2, red = 750, green = 352, blue = 235\r\n"),
              std::string::npos);
  }
}

TEST_F(FrameScanTest, TheExposurePassHoldsForThisFrameOnly) {
  Attach("neg");
  g.tif = 0;
  g.ae_speed = 2;
  g.shutter[0] = 300;
  OutputCapture out;
  EXPECT_EQ(LUM_Scan("-Scan000+.tif", 0, 1), 0);
  // Exposure pass with SET FRAME 8, then the final read in reverse.
  std::vector<int> frames = Frames();
  ASSERT_GE(frames.size(), 3u);
  EXPECT_EQ(frames[1], 8);
  EXPECT_EQ(frames[frames.size() - 2], 1);
  EXPECT_EQ(frames.back(), 0);
  EXPECT_EQ(g.speed, 2);
  EXPECT_EQ(g.shutter[0], 300);
  EXPECT_EQ(g.shutter[1], 352);
  EXPECT_NE(out.Take().find("Frame 1, speed = "), std::string::npos);
}

TEST_F(FrameScanTest, AFrameBeyondTheHolderDoesNothingVisible) {
  for (int index : {4, -1}) {
    Attach("pos");
    OutputCapture out;
    EXPECT_EQ(LUM_Scan("-Scan000+.tif", index, 0), 0);
    EXPECT_EQ(LastPictureOutcome(), PictureOutcome::kNoSuchFrame);
    EXPECT_EQ(out.Take(), "");
    // Only the opening and the end sequence.
    EXPECT_EQ(LastOpcodes(4), (std::vector<int>{kOpSetFrame, kOpMovePosition, kOpControlLed,
                                                 kOpReleaseUnit}));
    EXPECT_EQ(Frames(), std::vector<int>{0});
  }
}

TEST_F(FrameScanTest, NoHolderSwitchesTheLampsOff) {
  Attach("none");
  OutputCapture out;
  EXPECT_EQ(LUM_Scan("-Scan000+.tif", 0, 0), 0);
  EXPECT_EQ(LastPictureOutcome(), PictureOutcome::kNoHolder);
  EXPECT_EQ(out.Take(), "No film holder\r\n");
  GetLampInfo(&g.lamp);
  EXPECT_EQ(+g.lamp.visible_on, 0);
}

TEST_F(FrameScanTest, AnAbortDuringTheFinalReadEndsCleanly) {
  Attach("neg");
  g.raw = 1;
  abort_in_final_read = true;
  OutputCapture out;
  EXPECT_EQ(LUM_Scan("-Scan000+.tif", 0, 0), 1);
  EXPECT_EQ(LastPictureOutcome(), PictureOutcome::kAborted);
  EXPECT_EQ(LastOpcodes(5), (std::vector<int>{kOpCancel, kOpSetFrame, kOpMovePosition,
                                                kOpControlLed, kOpReleaseUnit}));
  EXPECT_FALSE(Exists(dir_.path() + "/-Scan000.tif"));
  // The raw file written during the read says it is incomplete.
  std::string raw = dir_.path() + "/-Raw0000.dat";
  FILE* f = fopen(raw.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  uint32_t header_size = 1;
  EXPECT_EQ(fread(&header_size, 4, 1, f), 1u);
  fclose(f);
  EXPECT_EQ(header_size, 0u);
  EXPECT_EQ(g.speed, 2);
}

TEST_F(FrameScanTest, AnAbortDuringTheThumbnailReadEndsCleanly) {
  Attach("pos");
  abort_in_final_read = true;  // the thumbnail's one read is its "Reading" stage
  OutputCapture out;
  EXPECT_EQ(LUM_Thumbnail("-Thumb00+.tif"), 1);
  EXPECT_EQ(LastPictureOutcome(), PictureOutcome::kAborted);
  EXPECT_EQ(LastOpcodes(3), (std::vector<int>{kOpCancel, kOpControlLed, kOpReleaseUnit}));
  EXPECT_FALSE(Exists(dir_.path() + "/-Thumb00.tif"));
  EXPECT_EQ(out.Take().find("** File"), std::string::npos);
}

// A host that takes the picture from the scan buffer learns whether the last
// operation put a new one there: a thumbnail does, and a frame scan that does
// nothing afterwards says why instead of leaving the thumbnail as its own.
TEST_F(FrameScanTest, TheOutcomeSaysWhetherTheBufferHoldsANewPicture) {
  Attach("pos");
  g.tif = 0;
  OutputCapture out;
  EXPECT_EQ(LUM_Thumbnail("-Thumb00+.tif"), 0);
  EXPECT_EQ(LastPictureOutcome(), PictureOutcome::kMade);
  EXPECT_EQ(LUM_Scan("-Scan000+.tif", 4, 0), 0);
  EXPECT_EQ(LastPictureOutcome(), PictureOutcome::kNoSuchFrame);
  DetachDirectScanner();

  Attach("none");
  EXPECT_EQ(LUM_Thumbnail("-Thumb00+.tif"), 0);
  EXPECT_EQ(LastPictureOutcome(), PictureOutcome::kNoHolder);
  DetachDirectScanner();

  // A READ the scanner refuses is a failure, not an abort.
  ASSERT_TRUE(AttachDirectScanner(
      {{"VSCAN_HOLDER", "neg"}, {"VSCAN_LAMP_ON", "100"}, {"VSCAN_FAULTS", "read_fail"}}));
  SetDefaults(65536, -1);
  g.show_progress = 0;
  LUM_Thumbnail("-Thumb00+.tif");  // the failed read marks a fatal read error
  EXPECT_EQ(LastPictureOutcome(), PictureOutcome::kFailed);
}

}  // namespace

}  // namespace lumbra::test
