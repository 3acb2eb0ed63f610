#include "acquisition/scan_buffer.h"
#include "tuning/statistics.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "job/globals.h"
#include "support/capture.h"

namespace lumbra::test {
namespace {

struct RoundCase {
  int32_t a, b, want;
};

class RoundDivTest : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundDivTest, HalvesAwayFromZeroForPositives) {
  const RoundCase& c = GetParam();
  EXPECT_EQ(RoundDiv(c.a, c.b), c.want) << c.a << " / " << c.b;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoundDivTest,
    ::testing::Values(RoundCase{5, 2, 3}, RoundCase{7, 3, 2}, RoundCase{7, 2, 4},
                      RoundCase{6, 4, 2}, RoundCase{0, 5, 0},
                      // Both divisions truncate toward zero: -5 + 1 = -4, / 2.
                      RoundCase{-5, 2, -2}, RoundCase{-7, 2, -3}, RoundCase{-1, 3, 0},
                      RoundCase{5, -2, -2},  // (5 + -1) / -2
                      // The ends of the range neither overflow nor trap.
                      RoundCase{INT32_MAX, 2, 1073741824}, RoundCase{INT32_MIN, -1, INT32_MIN},
                      RoundCase{9, 0, 0}));

struct ColumnCase {
  const char* name;
  std::vector<uint16_t> data;
  int step, n;
  int32_t sum, mean;
  uint16_t min, max;
};

class ColumnTest : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(ColumnTest, WalksTheColumn) {
  const ColumnCase& c = GetParam();
  const uint16_t* p = c.data.empty() ? nullptr : c.data.data();
  EXPECT_EQ(SumSamples(p, c.step, c.n), c.sum);
  EXPECT_EQ(MeanSamples(p, c.step, c.n), c.mean);
  EXPECT_EQ(MinSamples(p, c.step, c.n), c.min);
  EXPECT_EQ(MaxSamples(p, c.step, c.n), c.max);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnTest,
    ::testing::Values(
        ColumnCase{"RoundsHalfUp", {1, 2, 2}, 1, 3, 5, 2, 1, 2},
        ColumnCase{"HalfGoesUp", {1, 2}, 1, 2, 3, 2, 1, 2},
        ColumnCase{"Empty", {}, 1, 0, 0, 0, 65535, 0},
        // Step 3 takes 10, 30, 50 and never the samples between.
        ColumnCase{"Strided", {10, 999, 0, 30, 999, 0, 50}, 3, 3, 90, 30, 10, 50},
        // Samples are unsigned: 65535 is the largest, not -1.
        ColumnCase{"FullScale", {65535, 65535, 0}, 1, 3, 131070, 43690, 0, 65535}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DiffTotalTest, FirstSampleCountsAgainstItself) {
  const uint16_t v[] = {10, 20, 15};
  EXPECT_EQ(DiffTotal(v, 1, 3, 3), 0 + 7 + 2);
  EXPECT_EQ(DiffTotal(v, 1, 3, -1), 1 + 11 + 6);
  EXPECT_EQ(DiffTotal(v, 1, 0, -1), 0);
  const uint16_t strided[] = {100, 7, 0, 7, 40};  // step 2: 100, 0, 40
  EXPECT_EQ(DiffTotal(strided, 2, 3, 0), 0 + 100 + 40);
}

// A scan buffer built by the test, in the layout the scan reader leaves:
// lines of interleaved R, G, B 16-bit samples.
class BufferTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDefaults(65536, -1); }
  void TearDown() override {
    scan_buffer = nullptr;  // the vector owns it
    g.scan_record = ScanRecord{};
  }

  // lines x samples, sample (line, i) = value(line, i).
  template <typename F>
  void Fill(int lines, int samples, F value) {
    data_.assign(static_cast<size_t>(lines) * samples, 0);
    for (int l = 0; l < lines; ++l)
      for (int i = 0; i < samples; ++i) data_[static_cast<size_t>(l) * samples + i] = value(l, i);
    scan_buffer = reinterpret_cast<uint8_t*>(data_.data());
    g.scan_record = ScanRecord{};
    g.scan_record.buffer = 1;
    g.scan_record.num_scanlines = static_cast<uint32_t>(lines);
    g.scan_record.bytes_per_scanline = static_cast<uint32_t>(samples * 2);
    g.scan_record.buffer_bytes = static_cast<uint32_t>(data_.size() * 2);
  }

  std::vector<uint16_t> data_;
};

TEST_F(BufferTest, FullLineSplitsMarginAndImage) {
  // Column i holds i on even lines and i + 1 on odd ones: its rounded mean
  // over 2 lines is i + 1.
  Fill(2, 12120, [](int l, int i) { return static_cast<uint16_t>(i + (l & 1)); });
  ChannelStats s[6];
  MeasureColumns(g.scan_record, s);
  for (int c = 0; c < 3; ++c) {
    const ChannelStats& image = s[kImageRed + c];
    const ChannelStats& margin = s[kMarginRed + c];
    EXPECT_EQ(image.count, 4000);
    EXPECT_EQ(margin.count, 40);
    EXPECT_EQ(image.min, 120 + c + 1);
    EXPECT_EQ(image.max, 12117 + c + 1);
    EXPECT_EQ(margin.min, c + 1);
    EXPECT_EQ(margin.max, 117 + c + 1);
    // Sum of 120+c+1, 123+c+1, ... over 4000 columns, then the truncating mean.
    const uint32_t image_total = 4000u * (120 + c + 1) + 3u * (4000u * 3999u / 2);
    EXPECT_EQ(image.total, image_total);
    EXPECT_EQ(image.mean, image_total / 4000);
    EXPECT_EQ(margin.mean, (40u * (c + 1) + 3u * (40u * 39u / 2)) / 40);
  }
}

TEST_F(BufferTest, NoMarginLeavesItsRecordsEmpty) {
  g.first_sample = 0;
  Fill(3, 9, [](int, int i) { return static_cast<uint16_t>(100 * i); });
  ChannelStats s[6];
  std::memset(s, 0x5A, sizeof s);  // overwritten whatever was there
  MeasureColumns(g.scan_record, s);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(s[kImageRed + c].count, 3);
    EXPECT_EQ(s[kMarginRed + c].count, 0);
    EXPECT_EQ(s[kMarginRed + c].mean, 0);
    EXPECT_EQ(s[kMarginRed + c].min, 65535);
    EXPECT_EQ(s[kMarginRed + c].max, 0);
    EXPECT_EQ(s[kMarginRed + c].total, 0u);
  }
  EXPECT_EQ(s[kImageRed].total, 0u + 300 + 600);
  EXPECT_EQ(s[kImageRed].mean, 300);
}

TEST_F(BufferTest, RecordClaimingMoreLinesThanTheBufferReadsOnlyTheBuffer) {
  Fill(2, 9, [](int, int) { return uint16_t{50}; });
  g.first_sample = 3;
  g.scan_record.num_scanlines = 1000000;  // a host wrote nonsense
  ChannelStats s[6];
  MeasureColumns(g.scan_record, s);
  EXPECT_EQ(s[kImageRed].mean, 50);
  OutputCapture out;
  ReportCells(2, &g.scan_record);
  EXPECT_NE(out.Take().find("Scanlines = 2\r\n"), std::string::npos);
}

TEST_F(BufferTest, ReportLinesAreExact) {
  // 3 margin samples, then two cells per channel, over 4 lines.
  g.first_sample = 3;
  const uint16_t cols[9][4] = {
      {9999, 9999, 9999, 9999}, {9999, 1, 9999, 1}, {0, 0, 0, 0},  // margin: never reported
      {100, 100, 100, 100},     {65535, 65535, 65535, 65535},       {7, 7, 7, 7},
      {10, 20, 30, 40},         {0, 65535, 0, 65535},               {1, 2, 2, 2},
  };
  Fill(4, 9, [&](int l, int i) { return cols[i][l]; });
  OutputCapture out;
  EXPECT_EQ(ReportCells(2, &g.scan_record), 0);
  EXPECT_EQ(out.Take(),
            "  Exposure =  2, Scanlines = 4\r\n"
            " CCD      Avg    Peak-pk    Mean dev   Std dev  \r\n"
            "cells    Value   Avg/Max    Avg/Max    Avg/Max  \r\n"
            // R: means 100 and 25; spreads 0 and 30; deviation 0 and 10;
            // std dev 0 and 12.9.
            "R     2     62    15/30       5/10       6/12  \r\n"
            // G: full-scale samples stay unsigned.
            "G     2  49151  32767/65535  16384/32768  18918/37836\r\n"
            // B: means 7 and 2 average to 4 (truncated); std dev 0.5 prints 0.
            "B     2      4     0/1        0/0        0/0   \r\n");
}

TEST_F(BufferTest, ReportOfDegenerateBuffersPrintsZeros) {
  const std::string zeros =
      "R     0      0     0/0        0/0        0/0   \r\n"
      "G     0      0     0/0        0/0        0/0   \r\n"
      "B     0      0     0/0        0/0        0/0   \r\n";
  OutputCapture out;

  // No image columns.
  g.first_sample = 120;
  Fill(4, 9, [](int, int) { return uint16_t{5}; });
  ReportCells(12, &g.scan_record);
  EXPECT_EQ(out.Take(),
            "  Exposure = 12, Scanlines = 4\r\n"
            " CCD      Avg    Peak-pk    Mean dev   Std dev  \r\n"
            "cells    Value   Avg/Max    Avg/Max    Avg/Max  \r\n" + zeros);

  // No buffer at all (a failed read freed it).
  scan_buffer = nullptr;
  g.scan_record.buffer = 0;
  ReportCells(2, &g.scan_record);
  EXPECT_NE(out.Take().find("Scanlines = 0\r\n" + std::string(" CCD")), std::string::npos);

  // One line: no spread, rather than 0/0.
  g.first_sample = 0;
  Fill(1, 3, [](int, int i) { return static_cast<uint16_t>(1000 * (i + 1)); });
  ReportCells(2, &g.scan_record);
  const std::string one = out.Take();
  EXPECT_NE(one.find("R     1   1000     0/0        0/0        0/0   \r\n"), std::string::npos) << one;
  EXPECT_NE(one.find("B     1   3000     0/0        0/0        0/0   \r\n"), std::string::npos) << one;
}

}  // namespace
}  // namespace lumbra::test
