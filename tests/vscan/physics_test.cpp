// Measurements of the simulated physics: each test scans and measures.
#include <algorithm>
#include <cmath>

#include "film.h"
#include "lamp.h"
#include "measure.h"
#include "platform/clock.h"
#include "vscan_fixture.h"

namespace lumbra::test {

namespace {

// A fast clock lets the lamp warm up within a test; set before the clock
// reads its scale for the first time.
const int kFastClock = setenv("LUMBRA_TIME_SCALE", "1000", 1);

DevicePtr Warm(const char* holder = "neg") {
  return DevicePtr(MakeDevice({{"VSCAN_HOLDER", holder}, {"VSCAN_LAMP_ON", "1000"}}));
}

TEST(VscanPhysics, DarkLevelRisesByAFixedStepPerOffsetCode) {
  DevicePtr d(MakeDevice({}));  // lamp off
  Mode m;
  for (int& g : m.gain) g = 63;
  std::vector<double> level[3];
  for (int offset : {20, 60, 100, 140}) {
    for (int& o : m.offset) o = offset;
    Lines l = Measure(d.get(), m, 300);
    for (int c = 0; c < 3; ++c) level[c].push_back(l.Mean(c));
  }
  for (int c = 0; c < 3; ++c) {
    double step = (level[c][1] - level[c][0]) / 40;
    EXPECT_GT(step, 5.0);
    for (size_t i = 2; i < level[c].size(); ++i)
      EXPECT_NEAR((level[c][i] - level[c][i - 1]) / 40, step, step * 0.02) << c;
  }
}

TEST(VscanPhysics, SignalGrowsLinearlyWithShutterAndSpeedUntilClipping) {
  auto d = Warm();
  Mode m;
  auto signal = [&](int shutter, int speed) {
    m.speed = speed;
    for (int& s : m.shutter) s = shutter;
    Lines l = Measure(d.get(), m, 34);
    return std::vector<double>{l.Mean(0), l.Mean(1), l.Mean(2)};
  };
  auto dark = signal(0, 2);
  auto s100 = signal(100, 2), s200 = signal(200, 2), s400 = signal(400, 2), fast = signal(100, 4);
  for (int c = 0; c < 3; ++c) {
    double base = s100[c] - dark[c];
    EXPECT_GT(base, 3000) << c;
    EXPECT_NEAR((s200[c] - dark[c]) / base, 2.0, 0.02) << c;
    EXPECT_NEAR((s400[c] - dark[c]) / base, 4.0, 0.04) << c;
    EXPECT_NEAR((fast[c] - dark[c]) / base, 2.0, 0.02) << c;
  }
  for (int& g : m.gain) g = 63;
  auto clipped = signal(2000, 12);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(clipped[c], 16383 * 4) << c;
}

// The clear opening of the negative holder ends at 48: light below, mount above.
int Transition(const Lines& l, int c) {
  const int first = l.lines() - 1;
  double a = l.Mean(c, 0, 1, 1500, 2500), b = l.Mean(c, first, first + 1, 1500, 2500);
  double half = (a + b) / 2;
  for (int line = 0; line < l.lines(); ++line)
    if ((l.Mean(c, line, line + 1, 1500, 2500) - half) * (a - half) < 0) return line;
  return -1;
}

TEST(VscanPhysics, ColourRowsArriveEightLinesApartInScanOrder) {
  auto d = Warm();
  Mode m;
  Lines forward = Measure(d.get(), m, 52, 100);
  int r = Transition(forward, 0), g = Transition(forward, 1), b = Transition(forward, 2);
  ASSERT_GT(r, 0);
  EXPECT_NEAR(g - r, 8, 1);
  EXPECT_NEAR(b - g, 8, 1);
  Lines reverse = Measure(d.get(), m, 52, 100, 4000, true);
  r = Transition(reverse, 0), g = Transition(reverse, 1), b = Transition(reverse, 2);
  ASSERT_GT(b, 0);
  EXPECT_NEAR(g - b, 8, 1);
  EXPECT_NEAR(r - g, 8, 1);
  // At 500 lpi the same rows are one line apart.
  Lines coarse = Measure(d.get(), m, 60, 40, 500);
  r = Transition(coarse, 0), g = Transition(coarse, 1), b = Transition(coarse, 2);
  EXPECT_NEAR(g - r, 1, 0.5);
  EXPECT_NEAR(b - g, 1, 0.5);
}

TEST(VscanPhysics, CalibrationAreasAreBrightAndEvenOrDark) {
  for (auto [holder, gain_pos, offset_pos] : {std::tuple{"neg", 34, 90}, {"pos", 674, 798}}) {
    auto d = Warm(holder);
    Mode m;
    Lines bright = Measure(d.get(), m, gain_pos);
    Lines dark = Measure(d.get(), m, offset_pos);
    for (int c = 0; c < 3; ++c) {
      double lo = 1e9, hi = 0;
      for (int p = 0; p < bright.pixels(); p += 7) {
        double v = bright.ColumnMean(p, c);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
      EXPECT_GT(bright.Mean(c), 30000) << holder << c;
      EXPECT_GT(lo / hi, 0.75) << holder << c;  // illumination fall-off and cell spread only
      EXPECT_LT(dark.Mean(c), bright.Mean(c) * 0.01) << holder << c;
    }
  }
}

TEST(VscanPhysics, LampApproachesItsSteadyLevel) {
  // The warm-up curve at given device times: on the fast clock a few real
  // milliseconds are seconds of on-time, so a cold reading through the
  // sensor would depend on how fast this machine scans.
  vscan::Lamp lamp;
  const uint64_t on_at = 1000000;
  vscan::LampSwitch(&lamp, true, on_at);
  std::vector<double> curve;
  for (int i = 0; i < 6; ++i) curve.push_back(vscan::LampBrightness(lamp, on_at + i * 6000));
  for (size_t i = 1; i < curve.size(); ++i) EXPECT_GT(curve[i], curve[i - 1] - 0.001) << i;
  EXPECT_LT(curve[0], curve.back() * 0.85);
  EXPECT_NEAR(curve[5], curve[4], curve.back() * 0.01);

  // The sensor follows the lamp: once warm, readings rise no more.
  DevicePtr d(MakeDevice({}));
  ASSERT_EQ(Lamp(d.get(), true), 0);
  lumbra::platform::SleepMs(30000);  // scaled: 30 s of on-time
  Mode m;
  double warm = Measure(d.get(), m, 34, 4).Mean(1);
  lumbra::platform::SleepMs(6000);
  EXPECT_NEAR(Measure(d.get(), m, 34, 4).Mean(1), warm, warm * 0.01);
}

// The values the driver's tuning searches for lie well inside its ranges.
TEST(VscanPhysics, TuningTargetsLieInsideTheSearchRanges) {
  auto d = Warm();
  Mode m;
  for (int& s : m.shutter) s = 0;
  Lines zero = Measure(d.get(), m, 34);
  int shutter[3];
  for (int c = 0; c < 3; ++c) {
    int lo = 0, hi = 890;
    while (hi - lo > 1) {
      int mid = (lo + hi) / 2;
      m.shutter[c] = mid;
      (Measure(d.get(), m, 34).Mean(c) - zero.Mean(c) < 40000 ? lo : hi) = mid;
    }
    shutter[c] = hi;
    m.shutter[c] = hi;
    EXPECT_GT(hi, 250) << c;
    EXPECT_LT(hi, 700) << c;
  }
  // The settling scan at shutter 500 and gain 0 is bright enough.
  Mode settle;
  EXPECT_GT((Measure(d.get(), settle, 34).Mean(0) + Measure(d.get(), settle, 34).Mean(2)) / 2, 20000);
  // Dark at full gain and shutter 0: about -17 brings it near one step.
  Mode dark;
  for (int& g : dark.gain) g = 63;
  for (int& s : dark.shutter) s = 0;
  for (int& o : dark.offset) o = -17;
  Lines near = Measure(d.get(), dark, 90);
  for (int c = 0; c < 3; ++c) {
    EXPECT_GT(near.Mean(c), 0) << c;
    EXPECT_LT(near.Mean(c), 200) << c;
  }
  // Gain for a mean of 62000 with the tuned shutters.
  for (int c = 0; c < 3; ++c) m.offset[c] = -17;
  int lo = 0, hi = 63;
  while (hi - lo > 1) {
    int mid = (lo + hi) / 2;
    for (int& g : m.gain) g = mid;
    (Measure(d.get(), m, 34).Mean(1) < 62000 ? lo : hi) = mid;
  }
  EXPECT_GT(lo, 10);
  EXPECT_LT(hi, 50);
  (void)shutter;
}

TEST(VscanPhysics, FramesArePicturesOfTestCharts) {
  auto d = Warm("pos");
  Mode m;
  for (int& s : m.shutter) s = 420;
  // Frame 1 of the slide holder at 500 lpi, forward: from the frame position
  // towards home.
  Lines frame = Measure(d.get(), m, 552, 738, 500);
  // The grey wedge: 12 steps along the film from the picture's left (its home
  // end) in picture rows 200..900, which lie at cells 3890 - row across the
  // line (the picture's top at the line's far end).
  std::vector<double> steps;
  for (int n = 0; n < 12; ++n) {
    double px = 300 + 422 * n + 211;
    double before_position = 236 + 453.5 / 2 - px / 12.5;
    int line = static_cast<int>(before_position / 0.64);
    steps.push_back(frame.Mean(1, line - 2, line + 3, 3890 - 650, 3890 - 450));
  }
  for (int n = 1; n < 12; ++n) EXPECT_GT(steps[n], steps[n - 1] * 1.1) << n;
  // The film outside the picture is the slide mount: dark.
  EXPECT_LT(frame.Mean(1, 0, 738, 0, 60), steps[11] * 0.1);
}

}  // namespace

}  // namespace lumbra::test

namespace lumbra::test {
namespace {

// Negative film stocks: the standard one is the film as it always was; the
// others see a little of each other's dyes and have their own contrasts;
// the exposure shifts the scene's light by stops.
TEST(VscanPhysics, NegativeStocksAndExposure) {
  const vscan::Film standard;
  for (double s : {0.005, 0.01, 0.18, 1.0}) {
    const double floor = std::max(s, 0.01);
    EXPECT_EQ(vscan::BandTransmission(standard, 1, s),
              static_cast<float>(0.30 * std::pow(10.0, -0.6 * std::log10(floor / 0.01))))
        << s;
  }
  vscan::Film under = standard;
  under.negative.exposure_stops = -1;
  EXPECT_FLOAT_EQ(vscan::BandTransmission(under, 0, 0.36), vscan::BandTransmission(standard, 0, 0.18));
  // Below the film's threshold nothing is recorded: the base.
  EXPECT_EQ(vscan::BandTransmission(under, 2, 0.015), vscan::BandTransmission(standard, 2, 0.0));

  vscan::Film contrast = standard;
  contrast.negative.stock = vscan::FindStock("CONTRAST");
  ASSERT_NE(contrast.negative.stock, nullptr);
  EXPECT_EQ(vscan::FindStock("nonesuch"), nullptr);
  float grey[vscan::kBands], red[vscan::kBands];
  const double mid[3] = {0.18, 0.18, 0.18}, red_scene[3] = {0.7, 0.01, 0.01};
  vscan::SceneTransmissions(contrast, mid, grey);
  vscan::SceneTransmissions(contrast, red_scene, red);
  auto density = [&](const float* t, int c) { return -std::log10(t[c] / contrast.negative.stock->base[c]); };
  // A grey: each colour's density above the base grows with its own
  // contrast and the crosstalk it sees.
  EXPECT_LT(density(grey, 0), density(grey, 1));
  EXPECT_LT(density(grey, 1), density(grey, 2));
  // Red light exposes the cyan dye alone; green and blue see a little of it.
  EXPECT_GT(density(red, 0), 1.0);
  EXPECT_NEAR(density(red, 1), 0.04 * density(red, 0), 0.01);
  EXPECT_NEAR(density(red, 2), 0.02 * density(red, 0), 0.01);
}

}  // namespace
}  // namespace lumbra::test
