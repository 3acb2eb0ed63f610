// Repeated passes: the sub-line offset between two profiles along the film,
// and the running mean that resamples each pass to the first one's lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "develop/line_registration.h"
#include "develop/pass_average.h"

namespace lumbra::test {
namespace {

// A film along the lines: per band a few edges of its own at scattered
// places, as a frame's border and the picture's edges give them; blur 0 is
// a sharp step, as the virtual scanner samples it.
double Film(int band, double position, double blur) {
  double v = 1000;
  for (int e = 0; e < 8; ++e) {
    // Edge places with a fraction of a line that varies as a picture's do.
    const double at = 40 + 30 * e + 7 * band + std::fmod((e * 8 + band) * 0.6180339887, 1.0);
    const double x = position - at;
    const double step = blur > 0 ? (1 + std::tanh(x / blur)) / 2 : x >= 0;
    v += (e % 2 ? -1 : 1) * (2000 + 300 * band - 100 * e) * step;
  }
  return v;
}

LineProfile Profile(int first, int lines, double offset, double blur, double noise, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> n(0, noise);
  LineProfile p;
  p.first = first;
  for (int line = first; line < first + lines; ++line)
    for (int b = 0; b < kProfileBands; ++b)
      p.values.push_back(static_cast<float>(Film(b, line + offset, blur) + n(rng)));
  return p;
}

TEST(LineOffset, FoundToAFewHundredthsOfALine) {
  // On sharp steps each edge only tells which whole offset its phase
  // prefers; their sum tells the fraction as closely as their phases
  // spread. Edges with some blur tell it by themselves.
  for (double blur : {0.0, 0.6, 2.0}) {
    const double tolerance = blur > 0 ? 0.04 : 0.08;
    const LineProfile reference = Profile(8, 340, 0, blur, 2, 1);
    for (double offset : {0.0, 0.25, -0.5, 0.9, 1.7, -3.33, 7.95, -15.5}) {
      const LineOffset found = FindLineOffset(reference, Profile(0, 330, offset, blur, 2, 2), kMaxLineOffset);
      EXPECT_TRUE(found.found) << offset;
      EXPECT_NEAR(found.lines, offset, tolerance) << "blur " << blur << ", offset " << offset;
    }
  }
}

TEST(LineOffset, NotFoundWithoutDetailOrOverlap) {
  // A flat field fits every offset alike; noise alone must not pick one.
  LineProfile flat = Profile(0, 300, 0, 1, 2, 3), other = Profile(0, 300, 0, 1, 2, 4);
  for (float& v : flat.values) v = 5000 + (v - std::round(v));
  for (float& v : other.values) v = 5000 + (v - std::round(v));
  EXPECT_FALSE(FindLineOffset(flat, other, kMaxLineOffset).found);
  // Too few lines inside the reference to compare.
  const LineOffset none =
      FindLineOffset(Profile(0, 30, 0, 1, 0, 5), Profile(0, 30, 1, 1, 0, 6), kMaxLineOffset);
  EXPECT_FALSE(none.found);
  EXPECT_EQ(none.lines, 0);
}

TEST(LineOffset, BandMeansOfTheGreenSamples) {
  // Two reference pixels, then 16 pixels whose green is the pixel number.
  for (int bytes : {1, 2}) {
    std::vector<uint8_t> line(18 * 3 * bytes, 0xEE);
    for (int p = 0; p < 18; ++p) {
      const uint16_t g = static_cast<uint16_t>(p * 10);
      std::memcpy(&line[(3 * p + 1) * bytes], &g, bytes);  // little-endian: the low byte first
    }
    float means[kProfileBands];
    GreenBandMeans(line.data(), bytes, 2, 18, means);
    for (int b = 0; b < kProfileBands; ++b) EXPECT_FLOAT_EQ(means[b], 10 * (2 + 2 * b + 0.5f)) << bytes;
  }
}

TEST(CubicWeights, SumToOneAndFollowAStraightLine) {
  for (double f : {0.0, 0.1, 0.5, 0.73, 0.999}) {
    float w[4];
    CubicWeights(f, w);
    EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0, 1e-6);
    EXPECT_NEAR(-w[0] + w[2] + 2 * w[3], f, 1e-6);  // samples of x at -1, 0, 1, 2
  }
  float w[4];
  CubicWeights(0, w);
  EXPECT_EQ(w[1], 1.0f);
}

// A mean of lines x pixels pixels (no reference pixels) of 16-bit samples.
struct Picture {
  uint32_t lines, pixels;
  std::vector<uint16_t> samples;
  Picture(uint32_t l, uint32_t p) : lines(l), pixels(p), samples(size_t{l} * p * 3) {}
  uint16_t& at(uint32_t line, uint32_t pixel, int c) { return samples[(size_t{line} * pixels + pixel) * 3 + c]; }
  MeanPicture Mean(const int shift[3]) {
    MeanPicture m;
    m.buffer = reinterpret_cast<uint8_t*>(samples.data());
    m.lines = lines;
    m.line_bytes = pixels * 6;
    m.bytes_per_sample = 2;
    std::memcpy(m.shift, shift, sizeof m.shift);
    return m;
  }
};

TEST(PassAverage, EachPassMovesTheMeanByItsShare) {
  const int none[3] = {0, 0, 0};
  Picture mean(4, 5), pass(4, 5);
  for (uint16_t& v : mean.samples) v = 1000;
  const PassLines lines{reinterpret_cast<const uint8_t*>(pass.samples.data()), 0, 4, 4};
  // Passes of 1000, 1003, 1011, 2000: means 1001.5, 1004.67, 1253.75.
  const uint16_t values[] = {1003, 1011, 2000};
  const uint16_t means[] = {1002, 1005, 1254};
  for (int k = 0; k < 3; ++k) {
    for (uint16_t& v : pass.samples) v = values[k];
    AddPassLines(mean.Mean(none), lines, 0.0, k + 2, 0, 4);
    for (uint16_t v : mean.samples) ASSERT_EQ(v, means[k]) << k;
  }
}

TEST(PassAverage, EachColourIsResampledAtItsOwnLineLessTheOffset) {
  // Pass samples grow by 100 per line (and by colour): the cubic gives a
  // straight line back exactly, so the pass read at y + shift[c] - offset
  // is 100 x that plus the colour's own part.
  const int shift[3] = {0, 8, 16};
  const uint32_t lines = 40, scan_lines = lines + 16;
  Picture pass(scan_lines, 3);
  for (uint32_t l = 0; l < scan_lines; ++l)
    for (uint32_t p = 0; p < 3; ++p)
      for (int c = 0; c < 3; ++c) pass.at(l, p, c) = static_cast<uint16_t>(100 * l + 7 * c);
  for (double offset : {0.0, 0.3, -1.75, 2.5}) {
    Picture mean(lines, 3);
    for (uint32_t y = 0; y < lines; ++y)
      for (uint32_t p = 0; p < 3; ++p)
        for (int c = 0; c < 3; ++c) mean.at(y, p, c) = static_cast<uint16_t>(100 * (y + shift[c]) + 7 * c);
    const PassLines all{reinterpret_cast<const uint8_t*>(pass.samples.data()), 0, scan_lines, scan_lines};
    // Lines whose taps stay inside the pass (the ends repeat its edge lines).
    AddPassLines(mean.Mean(shift), all, offset, 2, 4, lines - 4);
    for (uint32_t y = 4; y < lines - 4; ++y)
      for (int c = 0; c < 3; ++c) {
        const double expected = 100 * (y + shift[c] - offset / 2) + 7 * c;
        EXPECT_NEAR(mean.at(y, 1, c), expected, 0.51) << offset << " line " << y << " colour " << c;
      }
  }
}

TEST(PassAverage, TheLinesALineNeedsAndTheEndsOfThePass) {
  const int shift[3] = {16, 8, 0};  // a reverse scan
  Picture mean(10, 1);
  uint32_t lo, hi;
  PassLinesFor(mean.Mean(shift), 0.4, 26, 5, &lo, &hi);
  EXPECT_EQ(lo, 3u);   // blue: 5 - 0.4 = 4.6, taps 3..6
  EXPECT_EQ(hi, 23u);  // red: 20.6, taps 19..22; hi is one past
  PassLinesFor(mean.Mean(shift), -3, 26, 9, &lo, &hi);
  EXPECT_EQ(hi, 26u);  // cut at the pass's end
  PassLinesFor(mean.Mean(shift), 3, 26, 0, &lo, &hi);
  EXPECT_EQ(lo, 0u);   // and at its start

  // Beyond the pass its first line repeats: a pass that is one value
  // everywhere gives that value at the ends too, in 8 bits as in 16.
  std::vector<uint8_t> eight(10 * 3, 40), pass8(26 * 3, 200);
  MeanPicture m;
  m.buffer = eight.data();
  m.lines = 10;
  m.line_bytes = 3;
  m.bytes_per_sample = 1;
  std::memcpy(m.shift, shift, sizeof m.shift);
  AddPassLines(m, PassLines{pass8.data(), 0, 26, 26}, 3.0, 4, 0, 10);
  for (uint8_t v : eight) EXPECT_EQ(v, 80);  // 40 + (200 - 40) / 4
}

}  // namespace
}  // namespace lumbra::test
