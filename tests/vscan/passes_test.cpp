// Repeated passes over the same film: each lands a little off by the
// carriage's start error, and their noise is independent.
#include <cmath>
#include <set>

#include "measure.h"
#include "scan.h"

using namespace lumbra::test;

namespace {

const int kFastClock = setenv("LUMBRA_TIME_SCALE", "1000", 1);

TEST(VscanPasses, CarriageOffsetsStayInRangeAndDifferBetweenScans) {
  std::set<double> seen;
  double lo = 0, hi = 0;
  for (uint64_t n = 1; n <= 200; ++n) {
    const double o = vscan::CarriageOffset(3, n, 1.5);
    EXPECT_EQ(o, vscan::CarriageOffset(3, n, 1.5));
    EXPECT_LE(std::abs(o), 1.5);
    EXPECT_EQ(vscan::CarriageOffset(3, n, 0), 0.0);
    seen.insert(o);
    lo = std::min(lo, o);
    hi = std::max(hi, o);
  }
  EXPECT_EQ(seen.size(), 200u);
  EXPECT_LT(lo, -1.2);
  EXPECT_GT(hi, 1.2);
  EXPECT_NE(vscan::CarriageOffset(3, 1, 1.5), vscan::CarriageOffset(4, 1, 1.5));
}

// The line at which the white-to-black edge of slide frame 1 (picture column
// 3600) appears in a forward 4000-lpi scan of 64 lines ending at holder
// position 380, in red, or -1.
int EdgeLine(vscan::Device* d) {
  EXPECT_EQ(DefineMode(d, Shutter(400)), 0);
  EXPECT_EQ(SetWindow(d, 4000, 4000, 600, 0, 700, 64, 16), 0);
  EXPECT_EQ(Move(d, 1, 4, 380), 0);
  EXPECT_EQ(Frame(d, 0), 0);
  Lines l;
  l.data = ScanAll(d, false, 65536, &l.line_bytes);
  const double half = (l.Mean(0, 0, 1) + l.Mean(0, 63, 64)) / 2;
  for (int line = 1; line < l.lines(); ++line)
    if ((l.Mean(0, line, line + 1) - half) * (l.Mean(0, 0, 1) - half) < 0) return line;
  return -1;
}

TEST(VscanPasses, RepeatedScansLandWhereTheirCarriageOffsetSays) {
  auto steady = Lit({{"VSCAN_HOLDER", "pos"}, {"VSCAN_SEED", "9"}}, true, false);
  const int nominal = EdgeLine(steady.get());
  ASSERT_GT(nominal, 10);
  ASSERT_LT(nominal, 54);
  auto shaky = Lit({{"VSCAN_HOLDER", "pos"}, {"VSCAN_SEED", "9"}, {"VSCAN_JITTER", "2"}}, true, false);
  std::set<int> lines;
  for (uint64_t scan = 1; scan <= 6; ++scan) {
    // A positive offset starts further out: a forward scan meets the edge later.
    const double offset = vscan::CarriageOffset(9, scan, 2);
    const int line = EdgeLine(shaky.get());
    EXPECT_LT(std::abs(line - nominal - offset), 1.0) << scan << ": offset " << offset;
    lines.insert(line);
  }
  EXPECT_GE(lines.size(), 2u);
}

TEST(VscanPasses, AveragingPassesLowersTheNoiseBySqrtN) {
  auto d = Lit({}, true, false);
  // Lines in the clear opening see the same light: the difference of two
  // lines at a pixel is noise alone, in one pass or in the mean of four.
  const int kPasses = 4, kLines = 32;
  std::vector<Lines> passes;
  for (int i = 0; i < kPasses; ++i) passes.push_back(Measure(d.get(), Shutter(300), 34, kLines));
  double one = 0, mean = 0;
  int n = 0;
  for (int c = 0; c < 3; ++c)
    for (int line = 0; line + 1 < kLines; ++line)
      for (int p = 0; p < passes[0].pixels(); ++p, ++n) {
        double sum = 0;
        for (const Lines& l : passes) {
          const double diff = l.At(line + 1, p, c) - l.At(line, p, c);
          one += diff * diff / kPasses;
          sum += diff;
        }
        mean += (sum / kPasses) * (sum / kPasses);
      }
  const double ratio = std::sqrt(mean / one);
  EXPECT_GT(one / n, 100.0);  // the noise is there to be averaged
  EXPECT_NEAR(ratio, 1 / std::sqrt(kPasses), 0.03);
}

}  // namespace
