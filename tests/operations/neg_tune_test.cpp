// The negative tuning: its computation on worked numbers, the base colour
// search on a built buffer, and the whole run on the device model.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "acquisition/scan_buffer.h"
#include "operations/tuning_fixture.h"
#include "tuning/neg_tune.h"

namespace lumbra::test {
namespace {


struct ExposureCase {
  const char* name;
  int32_t gain[3], shutter[3], base[3], max;
  int result;
  NegExposure expected;  // when the result is kNegExposureOk
};

const ExposureCase kExposures[] = {
    {"worked example", {40, 40, 40}, {600, 300, 200}, {30000, 12000, 6000}, 890,
     kNegExposureOk, {{54, 56, 61}, {781, 888, 890}, {256, 256, 256}}},
    {"blue needs more than the scanner gives: all scaled alike",
     {40, 40, 40}, {600, 300, 200}, {30000, 12000, 3000}, 890,
     kNegExposureOk, {{37, 42, 63}, {798, 868, 890}, {256, 256, 256}}},
    // Red: gain 32 (172 %) leaves a shutter of 894, so the boost makes up 894 / 890.
    {"shutter over max after the gain step takes a boost",
     {0, 40, 40}, {600, 300, 200}, {24967, 12000, 6000}, 890,
     kNegExposureOk, {{32, 56, 61}, {890, 888, 890}, {257, 256, 256}}},
    {"no base colour for green", {40, 40, 40}, {600, 300, 200}, {30000, 0, 6000}, 890,
     kNegNoBase, {}},
    {"a tuned shutter of 0", {40, 40, 40}, {600, 0, 200}, {30000, 12000, 6000}, 890,
     kNegNoShutter, {}},
    {"a shutter too short for a bright base", {40, 40, 40}, {600, 300, 1}, {30000, 12000, 60000},
     890, kNegNoShutter, {}},
    {"no shutter time allowed", {40, 40, 40}, {600, 300, 200}, {30000, 12000, 6000}, 0,
     kNegNoShutter, {}},
};

class NegExposureTable : public ::testing::TestWithParam<ExposureCase> {};

TEST_P(NegExposureTable, Distributes) {
  const ExposureCase& c = GetParam();
  NegExposure out;
  std::memset(&out, 0x5A, sizeof out);
  NegExposure untouched = out;
  ASSERT_EQ(ComputeNegExposure(c.gain, c.shutter, c.base, c.max, &out), c.result);
  if (c.result != kNegExposureOk) {
    EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0);
    return;
  }
  for (int ch = 0; ch < 3; ++ch) {
    EXPECT_EQ(out.gain[ch], c.expected.gain[ch]) << ch;
    EXPECT_EQ(out.shutter[ch], c.expected.shutter[ch]) << ch;
    EXPECT_EQ(out.boost[ch], c.expected.boost[ch]) << ch;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, NegExposureTable, ::testing::ValuesIn(kExposures));

// A thumbnail-sized buffer whose lines carry one colour each.
class BaseColourTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDefaults(65536, -1);
    g.scan_record.num_scanlines = 800;
    g.scan_record.bytes_per_scanline = 12120 * 2;
    ASSERT_EQ(AllocScanBuffer(&g.scan_record, 3, 16), 0);
    for (int y = 0; y < 800; ++y) {
      Line(y)[0] = 7;  // a reference sample, to see what the search overwrites
      Paint(y, 47000, 21000, 15000);  // brighter than any examined line
    }
    for (int y = 280; y <= 300; ++y) Paint(y, 1000, 1000, 1000);
    Paint(280, 30000, 12000, 6000);
    Paint(290, 50000, 20000, 9000);   // red over its limit
    Paint(300, 40000, 15000, 8000);   // the best total
    Paint(746, 45000, 16000, 16001);  // blue over its limit
    for (int y = 747; y < 800; ++y) Paint(y, 0, 0, 0);
  }
  void TearDown() override { FreeScanBuffer(&g.scan_record); }
  uint16_t* Line(int y) { return reinterpret_cast<uint16_t*>(scan_buffer) + y * 12120; }
  // Image pixels alternate one below and one above the wanted mean.
  void Paint(int y, int r, int gr, int b) {
    const int v[3] = {r, gr, b};
    for (int p = 0; p < 4000; ++p)
      for (int c = 0; c < 3; ++c)
        Line(y)[120 + 3 * p + c] = static_cast<uint16_t>(v[c] ? v[c] + (p % 2 ? 1 : -1) : 0);
  }
};

TEST_F(BaseColourTest, TakesTheBrightestFilmOfTheExaminedLines) {
  const BaseColour b = FindBaseColour(g.scan_record);
  EXPECT_EQ(b.base[0], 45000);
  EXPECT_EQ(b.base_line[0], 746);
  EXPECT_EQ(b.base[1], 20000);
  EXPECT_EQ(b.base_line[1], 290);
  EXPECT_EQ(b.base[2], 9000);
  EXPECT_EQ(b.base_line[2], 290);
  EXPECT_EQ(b.best_total, 63000);
  EXPECT_EQ(b.best_line, 300);
  // Examined lines carry their means, 0 for a channel over its limit.
  EXPECT_EQ(Line(290)[0], 0);
  EXPECT_EQ(Line(290)[1], 20000);
  EXPECT_EQ(Line(290)[2], 9000);
  EXPECT_EQ(Line(746)[2], 0);
  EXPECT_EQ(Line(279)[0], 7);
  EXPECT_EQ(Line(301)[0], 7);
}

TEST_F(BaseColourTest, ExaminesNothingWithoutWholeLines) {
  // Lines too short for 4000 pixels after the reference samples, and no
  // buffer at all: no base, nothing written.
  g.first_sample = 240;
  BaseColour b = FindBaseColour(g.scan_record);
  EXPECT_EQ(b.base[0] + b.base[1] + b.base[2] + b.best_total, 0);
  EXPECT_EQ(Line(290)[0], 7);
  g.first_sample = 120;
  FreeScanBuffer(&g.scan_record);
  b = FindBaseColour(g.scan_record);
  EXPECT_EQ(b.base[0] + b.base[1] + b.base[2] + b.best_total, 0);
}

// The positive calibration as the base colour step finds it.
Calibration positive;
void SnapshotAtBaseColour(const std::string& text) {
  if (text == "Determine base colour") positive = SaveCalibration();
}

using NegTuneTest = TuningTest;

TEST_F(NegTuneTest, FindsTheFilmBaseAndRedistributesTheExposure) {
  Attach("neg");
  at_stage = &SnapshotAtBaseColour;
  OutputCapture out;
  EXPECT_EQ(LUM_ProcessWord("tuneg"), 0);
  const std::string text = out.Take();
  EXPECT_EQ(stages, (std::vector<std::string>{"Shutters", "Analogue Offsets", "Analogue Gains",
                                              "Digital Offsets", "Digital Gains",
                                              "Determine base colour"}));
  const size_t at = text.find("\nLine ");
  ASSERT_NE(at, std::string::npos) << text;
  int line[3], base[3];
  ASSERT_EQ(std::sscanf(text.c_str() + at + 1, "Line %d %d %d, %d %d %d", &line[0], &line[1],
                        &line[2], &base[0], &base[1], &base[2]),
            6);
  for (int c = 0; c < 3; ++c) {
    EXPECT_TRUE((line[c] >= 280 && line[c] <= 300) || line[c] >= 746) << line[c];
    EXPECT_GT(base[c], 1000) << c;
    EXPECT_LE(base[c], kBaseLimit[c]) << c;
  }
  EXPECT_GT(base[0], base[1]);  // the orange base: red high, blue low
  EXPECT_GT(base[1], base[2]);
  // The new exposure is the computation on the positive tuning's values.
  NegExposure expected;
  ASSERT_EQ(ComputeNegExposure(positive.gain, positive.shutter, base, 890, &expected),
            kNegExposureOk);
  char lines[160];
  std::snprintf(lines, sizeof lines,
                "Shutter %4d %4d %4d\r\nAGain   %4d %4d %4d\r\nBoost   %4d %4d %4d\r\n",
                expected.shutter[0], expected.shutter[1], expected.shutter[2], expected.gain[0],
                expected.gain[1], expected.gain[2], expected.boost[0], expected.boost[1],
                expected.boost[2]);
  EXPECT_NE(text.find(lines), std::string::npos) << text;
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(g.gain[c], expected.gain[c]);
    EXPECT_EQ(g.shutter[c], expected.shutter[c]);
    EXPECT_EQ(g.boost[c], expected.boost[c]);
    EXPECT_EQ(g.offset[c], positive.offset[c]);
  }
  EXPECT_EQ(std::memcmp(g.pixel_cal, positive.pixel_cal, sizeof g.pixel_cal), 0);
  EXPECT_EQ(g.neg_mode, 1);
}

struct FailureCase {
  const char* name;
  const char* faults;
  int max_shutter;
  const char* message;
  int result;
};

const FailureCase kFailures[] = {
    // The thumbnail scan is refused: the read that follows fails and leaves
    // no buffer (a fatal read error, so the result reports the abort).
    {"no buffer to search", "sense=D8", 890,
     "No film base colour found, exposure left as tuned\r\n", 1},
    {"shutters tuned to 0", nullptr, 0,
     "Shutter time too short for the film base, exposure left as tuned\r\n", 0},
};

class NegTuneFailure : public TuningTest,
                       public ::testing::WithParamInterface<FailureCase> {};

TEST_P(NegTuneFailure, LeavesThePositiveTuningInPlace) {
  const FailureCase& c = GetParam();
  Attach("neg", c.faults);
  g.max_shutter = c.max_shutter;
  at_stage = &SnapshotAtBaseColour;
  OutputCapture out;
  EXPECT_EQ(LUM_NegTune(-1), c.result);
  const std::string text = out.Take();
  EXPECT_EQ(Count(text, c.message), 1) << text;
  EXPECT_EQ(Count(text, "AGain"), 0);
  ASSERT_FALSE(stages.empty());
  EXPECT_EQ(stages.back(), "Determine base colour");
  EXPECT_TRUE(SameCalibration(SaveCalibration(), positive));
  EXPECT_EQ(g.neg_mode, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, NegTuneFailure, ::testing::ValuesIn(kFailures));

TEST_F(NegTuneTest, AnAbortInTheStagesLeavesNegModeAlone) {
  Attach("neg");
  g.neg_mode = 0;
  abort_stage = "Analogue Gains";
  OutputCapture out;
  EXPECT_EQ(LUM_NegTune(-1), 1);
  const std::string text = out.Take();
  ASSERT_FALSE(stages.empty());
  EXPECT_EQ(stages.back(), "Analogue Gains");
  EXPECT_EQ(Count(text, "Line "), 0);
  EXPECT_EQ(g.neg_mode, 0);
}

}  // namespace
}  // namespace lumbra::test
