// The bracketing search on scripted means, without the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tuning/search.h"

namespace lumbra::test {
namespace {

ChannelStats Mean(uint16_t mean) { return ChannelStats{0, 65535, 0, 0, mean}; }

struct StepCase {
  const char* name;
  SearchState before;
  int32_t value;          // the value the measurement was made with
  uint16_t mean;          // what it measured
  int32_t low, high, low_error, high_error;  // the bracket afterwards
  int32_t next;           // the value for the next measurement
  bool stays;
};

// States: {low, high, low_error, high_error, current, base, target}.
const StepCase kSteps[] = {
    {"first shutter pass: the level at shutter 0 is the base",
     {0, 890, 0, 0, 0, 300, 40000}, 0, 300, 0, 890, -40000, 0, 445, false},
    {"halving towards the upper end",
     {0, 890, -40000, 0, 0, 300, 40000}, 445, 30300, 445, 890, -10000, 0, 667, false},
    {"halving towards the lower end",
     {445, 890, -10000, 0, 445, 300, 40000}, 667, 50300, 445, 667, -10000, 10000, 556, false},
    {"below target next to the unmeasured top: take the top without counting",
     {888, 890, -900, 0, 888, 0, 40000}, 889, 39000, 889, 890, -1000, 0, 890, false},
    {"the top measured and still below: the bracket closes on it and counts",
     {889, 890, -1000, 0, 889, 0, 40000}, 890, 39500, 890, 890, -500, 0, 890, true},
    {"exactly on target closes the bracket on the value",
     {0, 63, 0, 0, 32, 0, 62000}, 32, 62000, 32, 32, 0, 0, 32, true},
    {"span 1 with a zero low error: take low without counting",
     {10, 20, 0, 0, 15, 0, 100}, 11, 150, 10, 11, 0, 50, 10, false},
    {"span 1, errors -30 and 30: the tie goes to high",
     {10, 20, -30, 0, 15, 0, 100}, 11, 130, 10, 11, -30, 30, 11, true},
    {"span 1, errors -30 and 30 measured at low: move to high",
     {10, 11, 0, 30, 11, 0, 100}, 10, 70, 10, 11, -30, 30, 11, false},
    {"span 1, errors -20 and 30: low is nearer",
     {10, 11, 0, 30, 11, 0, 100}, 10, 80, 10, 11, -20, 30, 10, true},
    {"negative range: offsets halve towards zero",
     {-255, 255, 0, 0, 0, 0, 20}, 0, 400, -255, 0, 0, 380, -128, false},
};

class SearchStepTable : public ::testing::TestWithParam<StepCase> {};

TEST_P(SearchStepTable, OneStep) {
  const StepCase& c = GetParam();
  // The three channels run the same case; each counts on its own.
  SearchState states[3] = {c.before, c.before, c.before};
  ChannelStats stats[6] = {Mean(c.mean), Mean(c.mean), Mean(c.mean)};
  int32_t values[3] = {c.value, c.value, c.value};
  EXPECT_EQ(SearchStep(states, stats, values), c.stays ? 3 : 0);
  for (int ch = 0; ch < 3; ++ch) {
    EXPECT_EQ(states[ch].current, c.value);
    EXPECT_EQ(states[ch].low, c.low);
    EXPECT_EQ(states[ch].high, c.high);
    EXPECT_EQ(states[ch].low_error, c.low_error);
    EXPECT_EQ(states[ch].high_error, c.high_error);
    EXPECT_EQ(values[ch], c.next);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchStepTable, ::testing::ValuesIn(kSteps));

TEST(SearchStep, ChannelsCountSeparately) {
  SearchState states[3] = {{0, 63, 0, 0, 0, 0, 100}, {5, 5, -1, 1, 5, 0, 100},
                           {0, 63, 0, 0, 0, 0, 100}};
  ChannelStats stats[6] = {Mean(50), Mean(100), Mean(150)};
  int32_t values[3] = {32, 5, 32};
  EXPECT_EQ(SearchStep(states, stats, values), 1);
  EXPECT_EQ(values[0], 47);  // 32 + (63 - 32) / 2
  EXPECT_EQ(values[1], 5);
  EXPECT_EQ(values[2], 16);  // 0 + (32 - 0) / 2
}

// A stage: measure with the values, step, until one pass counts all three.
// The response is linear in the value, per channel, plus scripted noise.
struct StageRun {
  int passes = 0;
  int32_t values[3];
  int counted_before_end = 0;  // passes in which some but not all channels stayed
};

StageRun RunStage(int32_t low, int32_t high, uint16_t target, const double slope[3],
                  const int noise[], int noise_count) {
  StageRun run;
  SearchState states[3];
  for (int c = 0; c < 3; ++c) {
    states[c] = StartSearch(low, high, 0, target);
    run.values[c] = low;
  }
  for (;;) {
    ChannelStats stats[6];
    for (int c = 0; c < 3; ++c) {
      const int jitter = noise[(run.passes * 3 + c) % noise_count];
      const long mean = std::lround(slope[c] * run.values[c]) + jitter;
      stats[c] = Mean(static_cast<uint16_t>(std::clamp(mean, 0L, 65535L)));
    }
    ++run.passes;
    const int n = SearchStep(states, stats, run.values);
    if (n == 3 || run.passes > 100) break;
    if (n > 0) ++run.counted_before_end;
  }
  return run;
}

TEST(SearchStep, AStageSettlesNextToTheTarget) {
  const double slope[3] = {93.0, 107.0, 45.5};
  const int quiet[] = {0};
  StageRun run = RunStage(0, 890, 40000, slope, quiet, 1);
  EXPECT_LE(run.passes, 13);  // the range halves each pass, plus the confirming passes
  for (int c = 0; c < 3; ++c) {
    // The settled value is the one whose mean is nearest the target.
    const double exact = 40000 / slope[c];
    EXPECT_LE(std::abs(run.values[c] - exact), 0.5 + 1e-9) << c;
  }
}

TEST(SearchStep, ChannelsThatStayedMustStayAgainInTheLastPass) {
  // Noise makes channels settle in different passes; the stage still ends
  // only in a pass where all three stay, and every value ends next to its
  // target.
  const double slope[3] = {93.0, 107.0, 45.5};
  const int noise[] = {3, -40, 25, -7, 60, -55, 11, 0, -20, 35, -3, 48, -61};
  StageRun run = RunStage(0, 890, 40000, slope, noise, sizeof noise / sizeof noise[0]);
  ASSERT_LE(run.passes, 100);
  EXPECT_GT(run.counted_before_end, 0);
  for (int c = 0; c < 3; ++c) EXPECT_LE(std::abs(run.values[c] - 40000 / slope[c]), 2.0) << c;
}

TEST(SearchStep, AChannelThatCannotReachItsTargetEndsAtTheTop) {
  const double slope[3] = {10.0, 93.0, 93.0};  // red tops out at 8900
  const int quiet[] = {0};
  StageRun run = RunStage(0, 890, 40000, slope, quiet, 1);
  EXPECT_EQ(run.values[0], 890);
  EXPECT_LE(run.passes, 14);
}

}  // namespace
}  // namespace lumbra::test
