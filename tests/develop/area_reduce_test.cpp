// Reduction by area averaging on synthetic pictures: whole factors are the
// block means, any factor puts each output pixel's centre where its grid
// says, a crop is that part of the whole reduction, and noise falls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "develop/area_reduce.h"

namespace lumbra::test {
namespace {

// A picture of channels interleaved samples from a function of the pixel.
template <typename F>
std::vector<uint16_t> Picture(int width, int height, int channels, F value) {
  std::vector<uint16_t> p(static_cast<size_t>(width) * height * channels);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c)
        p[(static_cast<size_t>(y) * width + x) * channels + c] =
            static_cast<uint16_t>(value(x, y, c));
  return p;
}

TEST(AreaReduce, AWholeFactorGivesTheMeanOfEachBlock) {
  const int w = 12, h = 8;
  const std::vector<uint16_t> in =
      Picture(w, h, 3, [](int x, int y, int c) { return (x * 131 + y * 977 + c * 5003) % 65536; });
  std::vector<uint16_t> out(6 * 4 * 3);
  ReducePicture(in.data(), w, h, 3, 2.0, 0, 0, 6, 4, out.data());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) sum += in[((2 * y + dy) * w + 2 * x + dx) * 3 + c];
        EXPECT_EQ(out[(y * 6 + x) * 3 + c], std::lround(sum / 4)) << x << "," << y << "," << c;
      }
}

// An edge between two input pixels falls into each output pixel by the
// part of it that lies beyond: output pixel i at a factor f covers input
// [i f, (i + 1) f), also where the factor is no whole number (4000 to 1333
// and to 300 dpi). The last column runs past the picture and is the mean of
// the part inside.
TEST(AreaReduce, EveryOutputPixelLiesWhereTheExactGridPutsIt) {
  const int w = 400, h = 90;
  const int ex = 137, ey = 41;  // bright at and beyond the edges, in both directions
  const std::vector<uint16_t> in =
      Picture(w, h, 1, [&](int x, int y, int) { return x >= ex && y >= ey ? 60000 : 0; });
  for (double factor : {4000.0 / 1333, 4000.0 / 300, 2.5}) {
    SCOPED_TRACE(factor);
    const int ow = static_cast<int>(std::ceil(w / factor));
    const int oh = static_cast<int>(std::floor(h / factor));
    std::vector<uint16_t> out(static_cast<size_t>(ow) * oh);
    ReducePicture(in.data(), w, h, 1, factor, 0, 0, ow, oh, out.data());
    // The part of [lo, hi) at or beyond edge.
    auto beyond = [](double lo, double hi, double edge) {
      return std::clamp((hi - edge) / (hi - lo), 0.0, 1.0);
    };
    for (int y = 0; y < oh; ++y)
      for (int x = 0; x < ow; ++x) {
        const double right = std::min((x + 1) * factor, static_cast<double>(w));
        const double expected =
            60000 * beyond(x * factor, right, ex) * beyond(y * factor, (y + 1) * factor, ey);
        EXPECT_NEAR(out[y * ow + x], expected, 0.5 + 1e-6) << x << "," << y;
      }
  }
}

TEST(AreaReduce, ACropIsThatPartOfTheWholeReduction) {
  const int w = 97, h = 53;
  std::mt19937 rng(7);
  const std::vector<uint16_t> in = Picture(w, h, 3, [&](int, int, int) { return rng() % 65536; });
  const double factor = 4000.0 / 800;
  const int ow = 20, oh = 11;
  std::vector<uint16_t> whole(ow * oh * 3), part(7 * 4 * 3);
  ReducePicture(in.data(), w, h, 3, factor, 0, 0, ow, oh, whole.data());
  ReducePicture(in.data(), w, h, 3, factor, 9, 5, 7, 4, part.data());
  for (int y = 0; y < 4; ++y)
    for (int k = 0; k < 7 * 3; ++k) EXPECT_EQ(part[y * 21 + k], whole[((y + 5) * ow + 9) * 3 + k]);
}

// White noise falls by the factor: the mean of f x f samples.
TEST(AreaReduce, NoiseFallsByTheFactor) {
  const int w = 800, h = 400;
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(30000, 400);
  const std::vector<uint16_t> in =
      Picture(w, h, 1, [&](int, int, int) { return std::lround(noise(rng)); });
  const int ow = 200, oh = 100;
  std::vector<uint16_t> out(ow * oh);
  ReducePicture(in.data(), w, h, 1, 4.0, 0, 0, ow, oh, out.data());
  double sum = 0, sum2 = 0;
  for (uint16_t v : out) {
    sum += v;
    sum2 += double(v) * v;
  }
  const double mean = sum / out.size();
  const double sd = std::sqrt(sum2 / out.size() - mean * mean);
  EXPECT_NEAR(mean, 30000, 5);
  EXPECT_NEAR(sd, 100, 10);
}

// A developed picture (sRGB codes) is averaged as light: lines of black and
// white make the code of half the light, not half the code; an even area
// keeps its code, shadows included, at any factor and either depth.
TEST(AreaReduce, SrgbCodesAreAveragedAsLight) {
  const SrgbLight& srgb = SrgbLight::Of(2);
  const std::vector<uint16_t> lines =
      Picture(8, 4, 3, [](int x, int, int) { return x % 2 ? 65535 : 0; });
  std::vector<uint16_t> out(4 * 2 * 3), plain(out.size());
  ReducePicture(lines.data(), 8, 4, 3, 2.0, 0, 0, 4, 2, out.data(), &srgb);
  ReducePicture(lines.data(), 8, 4, 3, 2.0, 0, 0, 4, 2, plain.data());
  // Light 0.5 is code 0.7354 of the scale.
  for (uint16_t v : out) EXPECT_NEAR(v, 0.7354 * 65535, 10);
  for (uint16_t v : plain) EXPECT_EQ(v, 32768);
  EXPECT_NEAR(srgb.Linear(out[0]), 0.5, 1e-4);

  for (int bytes : {1, 2}) {
    const int top = bytes == 1 ? 255 : 65535;
    for (int code : {0, 1, 2, 7, 13, 100, 1000, 30000, 65534, 65535}) {
      if (code > top) continue;
      SCOPED_TRACE(testing::Message() << bytes << " byte(s), code " << code);
      const std::vector<uint16_t> even = Picture(40, 27, 1, [&](int, int, int) { return code; });
      std::vector<uint16_t> small(3 * 2);
      ReducePicture(even.data(), 40, 27, 1, 4000.0 / 300, 0, 0, 3, 2, small.data(),
                    &SrgbLight::Of(bytes));
      for (uint16_t v : small) EXPECT_EQ(v, code);
    }
  }
}

}  // namespace
}  // namespace lumbra::test
