// The positive tuning end to end on the device model.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "acquisition/scan_reader.h"
#include "commands/commands.h"
#include "commands/trace.h"
#include "job/holder.h"
#include "operations/tuning_fixture.h"
#include "state.h"  // the virtual scanner's model
#include "support/run.h"
#include "tuning/statistics.h"

namespace lumbra::test {
namespace {


// Spread of the column means across the image of each channel, (largest -
// smallest) / mean, and the mean, of a 100-line scan of the gain
// calibration area, with or without the per-sample correction.
struct Flatness {
  double spread[3];
  int mean[3];
};

Flatness ScanGainArea(int speed, bool calibrate) {
  SetWindow(4000, 4000, 0, 0, 4000, 100, g.in_bits);
  MoveTo(GainCalPosition());
  SetScanMode(speed, DepthCode());
  StartScan();
  EXPECT_EQ(ReadScan(&g.scan_record, 3, g.in_bits, calibrate, 0, nullptr), 0);
  ChannelStats stats[kMeasureRecords];
  MeasureColumns(g.scan_record, stats);
  Flatness f;
  for (int c = 0; c < 3; ++c) {
    f.mean[c] = stats[c].mean;
    f.spread[c] = stats[c].mean ? double(stats[c].max - stats[c].min) / stats[c].mean : 1.0;
  }
  return f;
}

struct TuneCase {
  const char* holder;
  int speed;  // the speed setting; the word "tune" tunes at it
};

class TuneEndToEnd : public TuningTest,
                     public ::testing::WithParamInterface<TuneCase> {};

TEST_P(TuneEndToEnd, ConvergesAndFlattensTheImage) {
  const TuneCase& c = GetParam();
  Attach(c.holder);
  g.speed = c.speed;
  g.neg_mode = 1;
  debug = 1;
  OutputCapture out;

  EXPECT_EQ(LUM_ProcessWord("tune"), 0);

  const std::string text = out.Take();
  EXPECT_EQ(debug, 1);
  EXPECT_EQ(g.debug_stack, 0);
  debug = 0;
  EXPECT_EQ(std::string(g.progress.title), "Tuning");
  EXPECT_EQ(stages, (std::vector<std::string>{"Shutters", "Analogue Offsets", "Analogue Gains",
                                              "Digital Offsets", "Digital Gains"}));
  EXPECT_EQ(last_value, 102);
  // Without "testing": the settled line of each search, its margin line,
  // and the two cell reports at the tuning's speed.
  EXPECT_EQ(Count(text, "Shutter = "), 1) << text;
  EXPECT_EQ(Count(text, "Offset  = "), 1) << text;
  EXPECT_EQ(Count(text, "Gain    = "), 1) << text;
  EXPECT_EQ(Count(text, "\r\nMargin                    R = "), 2) << text;
  char report[64];
  std::snprintf(report, sizeof report, "  Exposure = %2d, Scanlines = 100\r\n", c.speed);
  EXPECT_EQ(Count(text, report), 2) << text;
  EXPECT_EQ(Count(text, "mins at"), 0);

  // Every search settled inside its range, not at an end.
  for (int ch = 0; ch < 3; ++ch) {
    EXPECT_GT(g.shutter[ch], 50) << ch;
    EXPECT_LT(g.shutter[ch], 850) << ch;
    EXPECT_GT(g.gain[ch], 0) << ch;
    EXPECT_LT(g.gain[ch], 63) << ch;
    EXPECT_GT(g.offset[ch], -255) << ch;
    EXPECT_LT(g.offset[ch], 255) << ch;
    EXPECT_EQ(g.boost[ch], 256);
  }
  EXPECT_EQ(g.neg_mode, 0);
  EXPECT_EQ(g.dark, 0);
  // The reference samples keep the neutral entry; image samples were tuned.
  for (int s = 0; s < g.first_sample; ++s) {
    ASSERT_EQ(g.pixel_cal[s].offset, 0) << s;
    ASSERT_EQ(g.pixel_cal[s].multiplier, 16384) << s;
  }
  for (int s = g.first_sample; s < kPixelCalEntries; ++s) {
    ASSERT_GT(g.pixel_cal[s].multiplier, 16384 * 8 / 10) << s;
    ASSERT_LE(g.pixel_cal[s].multiplier, 100007) << s;
  }

  // A corrected scan of the bright reference is flat and at 64000.
  const Flatness raw = ScanGainArea(c.speed, false);
  const Flatness corrected = ScanGainArea(c.speed, true);
  for (int ch = 0; ch < 3; ++ch) {
    EXPECT_LE(corrected.spread[ch], raw.spread[ch] / 3) << ch;
    EXPECT_NEAR(corrected.mean[ch], 64000, 640) << ch;
    std::printf("%s holder, %c: column spread %.2f %% uncorrected, %.2f %% corrected, mean %d\n",
                c.holder, "RGB"[ch], raw.spread[ch] * 100, corrected.spread[ch] * 100,
                corrected.mean[ch]);
  }
}

INSTANTIATE_TEST_SUITE_P(Holders, TuneEndToEnd,
                         ::testing::Values(TuneCase{"neg", 2}, TuneCase{"pos", 4}));

using TuneTest = TuningTest;

// A dead column (no light at all) and a dusty one (a tenth of it) lie far
// below the others: each gets the largest multiplier the tuning gives, and
// the calibration file dumped from the tuning loads back as it was.
TEST_F(TuneTest, DeadAndDustyColumnsGetTheCappedMultiplier) {
  Attach("pos");
  constexpr int kDeadCell = 1234, kDustyCell = 3000;
  DirectDevice()->sensor.prnu[1][kDeadCell] = 0.0f;
  DirectDevice()->sensor.prnu[2][kDustyCell] = 0.1f;
  OutputCapture out;
  ASSERT_EQ(LUM_Tune(-1), 0);
  // 64000 / 10485 in units of 1/16384: the brightest 10485 counts a column
  // is taken for.
  constexpr int32_t kCapped = 100007;
  const int dead = g.first_sample + 3 * kDeadCell + 1, dusty = g.first_sample + 3 * kDustyCell + 2;
  EXPECT_EQ(g.pixel_cal[dead].multiplier, kCapped);
  EXPECT_EQ(g.pixel_cal[dusty].multiplier, kCapped);
  for (int s = g.first_sample; s < kPixelCalEntries; ++s) {
    if (s == dead || s == dusty) continue;
    ASSERT_GT(g.pixel_cal[s].multiplier, 16384 * 8 / 10) << s;
    ASSERT_LT(g.pixel_cal[s].multiplier, kCapped) << s;
  }

  TempDir dir;
  const std::string path = dir.path() + "/tuned.cal";
  const Calibration tuned = SaveCalibration();
  ASSERT_EQ(lumk_DumpCalInfo(path.c_str()), 0);
  ResetPixelCal();
  ASSERT_EQ(lumk_LoadCalInfo(path.c_str()), 0);
  EXPECT_TRUE(SameCalibration(SaveCalibration(), tuned));
  const std::string text = out.Take();
  EXPECT_EQ(text.find(path), std::string::npos) << text;  // no complaint about the file
}

TEST_F(TuneTest, TestingWritesEveryPassAndTheFourDumps) {
  Attach("neg");
  g.testing = 1;
  TempDir dir;
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  OutputCapture out;
  const int result = LUM_Tune(2);
  const std::string text = out.Take();
  ASSERT_EQ(chdir(here), 0);
  EXPECT_EQ(result, 0);

  EXPECT_GT(Count(text, "Shutter = "), 5);
  EXPECT_GT(Count(text, "Offset  = "), 5);
  EXPECT_GT(Count(text, "Gain    = "), 3);
  EXPECT_EQ(Count(text, "Margin                    R = "),
            Count(text, "Offset  = ") + Count(text, "Gain    = "));
  EXPECT_EQ(Count(text, "mins at 200  "), 1);
  EXPECT_EQ(Count(text, "mins at 100  "), 1);
  EXPECT_EQ(Count(text, "wanted       "), 1);
  struct Dump {
    const char* name;
    uint32_t lines;
  } dumps[] = {{"-TAnOffs.tif", 16}, {"-TAnGains.tif", 16}, {"-TDgOffs.tif", 100},
               {"-TDgGains.tif", 100}};
  for (const Dump& d : dumps) {
    SCOPED_TRACE(d.name);
    EXPECT_EQ(Count(text, std::string("** Dump file ") + d.name + " created\r\n"), 1);
    TIFF* tiff = TIFFOpen((dir.path() + "/" + d.name).c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    uint32_t width = 0, length = 0;
    uint16_t bits = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &length);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFClose(tiff);
    EXPECT_EQ(width, 4040u);
    EXPECT_EQ(length, d.lines);
    EXPECT_EQ(bits, 16);
  }
}

struct AbortCase {
  const char* stage;  // the stage during which the host aborts
  const char* absent;  // a line that a further pass or stage would print
  std::vector<std::string> stages_seen;
};

class TuneAbort : public TuningTest,
                  public ::testing::WithParamInterface<AbortCase> {};

TEST_P(TuneAbort, StopsAtTheNextStepPoint) {
  const AbortCase& c = GetParam();
  Attach("pos");
  g.neg_mode = 1;
  abort_stage = c.stage;
  OutputCapture out;
  EXPECT_EQ(LUM_Tune(-1), 1);
  const std::string text = out.Take();
  EXPECT_EQ(stages, c.stages_seen);
  EXPECT_EQ(Count(text, c.absent), 0) << text;
  EXPECT_EQ(g.neg_mode, 1);
  EXPECT_EQ(g.dark, 0);
  for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(g.gain[ch], 63);
  EXPECT_EQ(last_value, 102);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, TuneAbort,
    // Aborted at its start, the shutter search makes one pass and does not
    // settle. (A search whose measurements all fail works on zero means.)
    ::testing::Values(AbortCase{"Shutters", "Shutter = ", {"Shutters"}},
                      AbortCase{"Analogue Offsets", "Gain    = ", {"Shutters", "Analogue Offsets"}}));

TEST_F(TuneTest, TuneTestRunsTheSpeedsInTurnUntilAnAbort) {
  Attach("pos");
  abort_stage = "Shutters";
  abort_count = 2;  // during the second tuning
  OutputCapture out;
  EXPECT_EQ(LUM_ProcessWord("tunetest"), 1);
  const std::string text = out.Take();
  EXPECT_NE(text.find("**** Speed = 0\r\n"), std::string::npos);
  EXPECT_NE(text.find("  Exposure =  0, Scanlines = 100\r\n"), std::string::npos);
  EXPECT_NE(text.find("**** Speed = 1\r\n"), std::string::npos);
  EXPECT_EQ(text.find("**** Speed = 2\r\n"), std::string::npos);
  EXPECT_EQ(text.find("  Exposure =  1"), std::string::npos);
}

struct RefusalCase {
  const char* name;
  int (*tune)(int);
  const char* holder;
  int in_bits;
  const char* message;
};

const RefusalCase kRefusals[] = {
    {"tune, no holder", &LUM_Tune, "none", 14, "No film holder\r\n"},
    {"tune, 8 bits", &LUM_Tune, "pos", 8, "Can't TUNE when bits/sample < 14\r\n"},
    {"tune, 8 bits and no holder", &LUM_Tune, "none", 8, "Can't TUNE when bits/sample < 14\r\n"},
    {"tuneg, positive holder", &LUM_NegTune, "pos", 14, "No negative film holder\r\n"},
    {"tuneg, positive holder at 8 bits", &LUM_NegTune, "pos", 8, "No negative film holder\r\n"},
    {"tuneg, no holder", &LUM_NegTune, "none", 16, "No negative film holder\r\n"},
    {"tuneg, 8 bits", &LUM_NegTune, "neg", 8, "Can't TUNE when bits/sample < 14\r\n"},
};

class TuneRefusal : public TuningTest,
                    public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(TuneRefusal, WritesOnlyItsMessageAndReleasesTheUnit) {
  const RefusalCase& c = GetParam();
  Attach(c.holder);
  g.in_bits = c.in_bits;
  g.neg_mode = 1;
  const Calibration before = SaveCalibration();
  DirectClearLog();
  OutputCapture out;
  EXPECT_EQ(c.tune(-1), 0);
  EXPECT_EQ(out.Take(), c.message);
  EXPECT_TRUE(SameCalibration(SaveCalibration(), before));
  EXPECT_TRUE(stages.empty());
  EXPECT_EQ(last_value, 102);
  // Reserved, LED blinking, ... LED off, released: nothing was scanned.
  std::vector<int> ops;
  for (int i = 0; i < DirectCommandCount(); ++i)
    ops.push_back(DirectOpcode(i));
  ASSERT_GE(ops.size(), 5u);
  EXPECT_EQ(ops.front(), kOpReserveUnit);
  EXPECT_EQ(ops.back(), kOpReleaseUnit);
  for (int op : ops) EXPECT_NE(op, kOpScan);
}

INSTANTIATE_TEST_SUITE_P(Cases, TuneRefusal, ::testing::ValuesIn(kRefusals));

}  // namespace
}  // namespace lumbra::test
