// The exposure calculation on exposure passes built by the test.
#include <gtest/gtest.h>

#include <vector>

#include "acquisition/exposure.h"
#include "acquisition/scan_buffer.h"
#include "job/globals.h"

namespace lumbra::test {

namespace {

constexpr uint32_t kLines = 40;

struct Pass {
  std::vector<uint8_t> bytes;
  ScanRecord record{};
  uint32_t samples;

  explicit Pass(uint32_t bytes_per_sample) {
    samples = static_cast<uint32_t>(g.first_sample) + 12000;
    record.num_scanlines = kLines;
    record.bytes_per_scanline = samples * bytes_per_sample;
    bytes.assign(static_cast<size_t>(kLines) * record.bytes_per_scanline, 0);
    scan_buffer = bytes.data();
  }
  ~Pass() { scan_buffer = nullptr; }
  void Set(uint32_t line, uint32_t sample, uint16_t v) {
    uint8_t* p = bytes.data() + static_cast<size_t>(line) * record.bytes_per_scanline + 2 * sample;
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
  }
  void Fill(uint16_t v) {
    for (uint32_t y = 0; y < kLines; ++y)
      for (uint32_t x = 0; x < samples; ++x) Set(y, x, v);
  }
};

class ExposureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDefaults(65536, -1);
    g.speed = 2;
  }
  void Shutters(int r, int gr, int b) {
    g.shutter[0] = r;
    g.shutter[1] = gr;
    g.shutter[2] = b;
  }
};

TEST_F(ExposureTest, AnEightBitPassChangesNothing) {
  Pass pass(1);
  Shutters(750, 352, 235);
  EXPECT_EQ(CalcExposure(pass.record), 2);
  EXPECT_EQ(g.speed, 2);
  EXPECT_EQ(g.shutter[0], 750);
  EXPECT_EQ(g.shutter[2], 235);
}

TEST_F(ExposureTest, ADarkFrameNeedsTheSlowestSpeed) {
  Pass pass(2);
  // Bright reference samples and bright outer lines lie outside the measured
  // centre and must not count.
  for (uint32_t y = 0; y < kLines; ++y)
    for (uint32_t x = 0; x < static_cast<uint32_t>(g.first_sample); ++x) pass.Set(y, x, 65535);
  for (uint32_t x = 0; x < pass.samples; ++x) pass.Set(0, x, 65535);
  Shutters(1000, 500, 250);
  // h = 12000: no speed keeps 12000 x 1000 / (S x 1000) within 890.
  EXPECT_EQ(CalcExposure(pass.record), 12);
  EXPECT_EQ(g.speed, 12);
  EXPECT_EQ(g.shutter[0], 1000);
  EXPECT_EQ(g.shutter[1], 500);
  EXPECT_EQ(g.shutter[2], 250);
}

TEST_F(ExposureTest, TheBrightestSamplesChooseSpeedAndShutters) {
  Pass pass(2);
  pass.Fill(1000);
  // One sample in a hundred reaches 60000: at speed 2 that is the bin of
  // level 2000 (thresholds 64000 above it, 52266 below).
  int n = 0;
  for (uint32_t y = 2; y < kLines - 2; ++y)
    for (uint32_t x = static_cast<uint32_t>(g.first_sample) + 600; x < pass.samples - 600; ++x)
      if (++n % 100 == 0) pass.Set(y, x, 60000);
  Shutters(1000, 500, 250);
  // 2000 x 1000 / (S x 1000) <= 890 first holds at S = 3.
  EXPECT_EQ(CalcExposure(pass.record), 3);
  EXPECT_EQ(g.shutter[0], 666);
  EXPECT_EQ(g.shutter[1], 333);
  EXPECT_EQ(g.shutter[2], 166);
}

TEST_F(ExposureTest, AVeryBrightFrameRunsFast) {
  Pass pass(2);
  pass.Fill(65535);
  // At speed 1 the brightest bin starts at 53333: h = 1000, and the longest
  // shutter time is halved into range at speed 2.
  g.speed = 1;
  Shutters(1780, 900, 445);
  EXPECT_EQ(CalcExposure(pass.record), 2);
  EXPECT_EQ(g.shutter[0], 890);
  EXPECT_EQ(g.shutter[1], 450);
  EXPECT_EQ(g.shutter[2], 222);
}

}  // namespace

}  // namespace lumbra::test
