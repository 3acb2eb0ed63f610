// Dust cleaning on small buffers: the mask and its growth, the defects of an
// infrared picture, their place in the colour picture, and the filling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "develop/bit_mask.h"
#include "develop/defect_mask.h"
#include "develop/inpaint.h"
#include "develop/mask_registration.h"
#include "develop/picture_view.h"

namespace lumbra::test {
namespace {

// A picture of lines x pixels behind `reference` reference pixels, 16-bit
// samples set per pixel by a function of (line, pixel, colour).
struct Picture {
  uint32_t lines, pixels;
  int reference;
  std::vector<uint16_t> samples;
  Picture(uint32_t l, uint32_t p, int ref = 2)
      : lines(l), pixels(p), reference(ref), samples(size_t{l} * (p + ref) * 3, 7) {}
  PictureView View() {
    return PictureView{reinterpret_cast<uint8_t*>(samples.data()), lines,
                       static_cast<uint32_t>((pixels + reference) * 6), 2, reference};
  }
  template <typename F>
  void Fill(F f) {
    const PictureView v = View();
    for (uint32_t y = 0; y < lines; ++y)
      for (uint32_t x = 0; x < pixels; ++x)
        for (int c = 0; c < 3; ++c) v.Put(y, x, c, static_cast<uint32_t>(f(y, x, c)));
  }
  uint32_t At(uint32_t y, uint32_t x, int c) { return View().Get(y, x, c); }
};

BitMask Mask(uint32_t lines, uint32_t pixels, const std::vector<std::pair<uint32_t, uint32_t>>& set) {
  BitMask m;
  EXPECT_TRUE(m.Reset(lines, pixels));
  for (auto [y, x] : set) m.Set(y, x);
  return m;
}

TEST(BitMask, GrowsIntoDiscsMovesAndSubtracts) {
  BitMask one = Mask(9, 70, {{4, 64}});  // in the second word of its line
  BitMask grown;
  ASSERT_TRUE(one.Grown(1, &grown));
  EXPECT_EQ(grown.Count(), 9u);  // a 3 x 3 square
  ASSERT_TRUE(one.Grown(2, &grown));
  EXPECT_EQ(grown.Count(), 21u);  // 5 x 5 less its corners
  EXPECT_TRUE(grown.Get(2, 63) && grown.Get(6, 65) && grown.Get(4, 66));
  EXPECT_FALSE(grown.Get(2, 62) || grown.Get(6, 66));
  // At the edges the disc is cut off.
  ASSERT_TRUE(Mask(9, 70, {{0, 0}}).Grown(2, &grown));
  EXPECT_EQ(grown.Count(), 8u);

  BitMask moved;
  ASSERT_TRUE(one.Moved(3, &moved));
  EXPECT_TRUE(moved.Get(7, 64));
  EXPECT_EQ(moved.Count(), 1u);
  ASSERT_TRUE(one.Moved(-5, &moved));
  EXPECT_EQ(moved.Count(), 0u);  // moved off the mask

  BitMask ring;
  BitMask big;
  ASSERT_TRUE(one.Grown(2, &big));
  ASSERT_TRUE(one.Grown(1, &grown));
  ASSERT_TRUE(big.Minus(grown, &ring));
  EXPECT_EQ(ring.Count(), 12u);
  EXPECT_FALSE(ring.Get(4, 64));
}

TEST(GreyClosing, FillsSpotsNarrowerThanItsSquareAndKeepsLargeAreas) {
  const int w = 40, h = 30, r = 3;
  std::vector<uint16_t> image(w * h, 1000);
  auto at = [&](int x, int y) -> uint16_t& { return image[y * w + x]; };
  for (int y = 0; y < h; ++y)
    for (int x = 30; x < w; ++x) at(x, y) = 50;   // a dark area wider than the square
  for (int y = 10; y < 15; ++y)
    for (int x = 5; x < 10; ++x) at(x, y) = 20;   // a 5 x 5 speck
  for (int y = 0; y < h; ++y) at(20, y) = 300;    // a line of one pixel
  std::vector<uint16_t> closed = image;
  GreyClosing(closed.data(), w, h, r);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      EXPECT_EQ(closed[y * w + x], x >= 30 ? 50 : 1000) << x << "," << y;
}

// An infrared picture: clear film at 42000 with a grain of +-1 %, a mount
// along one side (wider than the closing's square, as a frame's are), an area the cyan dye dims by 12 % with sharp edges, and
// the defects: specks, a speck as large as the closing takes, a hair.
struct Infrared {
  Picture picture{200, 240};
  std::vector<std::pair<uint32_t, uint32_t>> defects;
  explicit Infrared(double field = 42000) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> grain(0.99, 1.01);
    std::vector<double> t(size_t{picture.lines} * picture.pixels);
    for (uint32_t y = 0; y < picture.lines; ++y)
      for (uint32_t x = 0; x < picture.pixels; ++x) {
        double v = field * grain(rng);
        if (x >= 160) v = 30;                                      // the mount
        if (y >= 120 && y < 150 && x >= 20 && x < 60) v *= 0.88;   // the dye
        auto dust = [&](double transmission) {
          v *= transmission;
          defects.push_back({y, x});
        };
        if ((y - 30) * (y - 30) + (x - 30) * (x - 30) <= 4) dust(0.02);
        else if (y == 60 && x == 100) dust(0.1);
        else if ((y - 100.0) * (y - 100.0) + (x - 90.0) * (x - 90.0) <= 23 * 23) dust(0.04);
        else if (x >= 10 && x < 130 && std::abs(static_cast<double>(y) - (170 + 0.2 * x)) < 1.0) dust(0.15);
        t[size_t{y} * picture.pixels + x] = v;
      }
    picture.Fill([&](uint32_t y, uint32_t x, int c) { return t[size_t{y} * picture.pixels + x] * (1 + 0.01 * c); });
  }
};

TEST(FindDefects, FindsTheDustAndNothingElse) {
  Infrared ir;
  BitMask core;
  DefectCount count;
  BitMask rim;
  ASSERT_EQ(FindDefects(ir.picture.View(), 48000, &core, &count, &rim), 0);
  EXPECT_EQ(count.pixels, 200u * 240u);
  // The rim takes the defects and what is a little dark: the dye, here.
  BitMask core_outside_rim;
  ASSERT_TRUE(core.Minus(rim, &core_outside_rim));
  EXPECT_EQ(core_outside_rim.Count(), 0u);
  EXPECT_TRUE(rim.Get(130, 40));
  EXPECT_FALSE(rim.Get(10, 150));
  EXPECT_EQ(count.defects, ir.defects.size());
  EXPECT_EQ(core.Count(), ir.defects.size());
  for (auto [y, x] : ir.defects) EXPECT_TRUE(core.Get(y, x)) << y << "," << x;
  // Dark are the mount and the dust.
  EXPECT_EQ(count.dark, 80u * 200u + ir.defects.size());
  EXPECT_FALSE(MostlyDark(count));
}

TEST(FindDefects, SilverFilmIsDarkOverMostOfTheFrame) {
  Infrared ir(18000);  // a black-and-white picture, mostly dense
  BitMask core;
  DefectCount count;
  ASSERT_EQ(FindDefects(ir.picture.View(), 48000, &core, &count), 0);
  EXPECT_TRUE(MostlyDark(count));
}

TEST(MaskOffset, TheDefectsAreFoundWhereThePictureIsDarkUnderThem) {
  // The colour picture shows a gentle slope and the dust 3 lines further
  // on than the infrared pass saw it.
  Infrared ir;
  BitMask core;
  DefectCount count;
  ASSERT_EQ(FindDefects(ir.picture.View(), 48000, &core, &count), 0);
  for (int offset : {3, -2, 0}) {
    Picture colour(200, 240);
    colour.Fill([](uint32_t y, uint32_t x, int c) { return 20000 + 40 * y + 30 * x + 100 * c; });
    for (auto [y, x] : ir.defects) {
      const int64_t moved = int64_t{y} + offset;
      if (moved >= 0 && moved < 200)
        for (int c = 0; c < 3; ++c) colour.View().Put(static_cast<uint32_t>(moved), x, c, 900);
    }
    MaskOffset found;
    ASSERT_EQ(FindMaskOffset(core, colour.View(), 16, &found), 0);
    EXPECT_TRUE(found.found) << offset;
    EXPECT_EQ(found.lines, offset);
    EXPECT_LT(found.ratio, 0.1);
  }
  // Dust that the colour picture does not show: nothing to place by.
  Picture clean(200, 240);
  clean.Fill([](uint32_t y, uint32_t x, int) { return 20000 + 40 * y + 30 * x; });
  MaskOffset none;
  ASSERT_EQ(FindMaskOffset(core, clean.View(), 16, &none), 0);
  EXPECT_FALSE(none.found);
  EXPECT_EQ(none.lines, 0);
}

// Largest difference between the filled picture and the truth in the mask.
double WorstInMask(Picture& filled, const std::function<double(uint32_t, uint32_t, int)>& truth,
                   const BitMask& mask) {
  double worst = 0;
  for (uint32_t y = 0; y < filled.lines; ++y)
    for (uint32_t x = 0; x < filled.pixels; ++x)
      if (mask.Get(y, x))
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(filled.At(y, x, c) - truth(y, x, c)));
  return worst;
}

TEST(Inpaint, FillsFromAroundAndCarriesEdgesThrough) {
  struct Case {
    const char* what;
    std::function<double(uint32_t, uint32_t, int)> truth;
    double tolerance;
  };
  const Case cases[] = {
      {"flat", [](uint32_t, uint32_t, int c) { return 30000.0 + c; }, 0.5},
      {"slope", [](uint32_t y, uint32_t x, int c) { return 10000.0 + 50 * y + 20 * x + c; }, 0.01 * 10000},
      // An edge across the film and one along it, each crossing the defects.
      {"edge across", [](uint32_t, uint32_t x, int c) { return x < 45 ? 8000.0 + c : 50000.0; }, 0.5},
      {"edge along", [](uint32_t y, uint32_t, int c) { return y < 52 ? 8000.0 + c : 50000.0; }, 0.5},
      {"diagonal edge", [](uint32_t y, uint32_t x, int) { return x + 10 < y ? 8000.0 : 50000.0; }, 0.03 * 42000},
  };
  // A hair across the picture, a speck, a band.
  std::vector<std::pair<uint32_t, uint32_t>> set;
  for (uint32_t x = 0; x < 100; ++x) set.push_back({30 + x / 5, x});
  for (uint32_t y = 60; y < 70; ++y)
    for (uint32_t x = 40; x < 50; ++x) set.push_back({y, x});
  for (uint32_t y = 80; y < 83; ++y)
    for (uint32_t x = 0; x < 100; ++x) set.push_back({y, x});
  const BitMask mask = Mask(100, 100, set);
  for (const Case& k : cases) {
    Picture p(100, 100);
    p.Fill(k.truth);
    for (auto [y, x] : set)
      for (int c = 0; c < 3; ++c) p.View().Put(y, x, c, 123);
    EXPECT_EQ(Inpaint(p.View(), mask), mask.Count()) << k.what;
    EXPECT_LE(WorstInMask(p, k.truth, mask), k.tolerance) << k.what;
    // Nothing outside the mask moves, the reference pixels included.
    EXPECT_EQ(p.samples[0], 7) << k.what;
    EXPECT_EQ(p.At(0, 0, 0), static_cast<uint32_t>(std::lround(k.truth(0, 0, 0)))) << k.what;
  }
}

TEST(Inpaint, EightBitPicturesAndPixelsOutOfReach) {
  // 8-bit samples; a mask wider than the reach both ways keeps its middle.
  const uint32_t lines = 5, pixels = 2 * kInpaintReach + 21;
  std::vector<uint8_t> samples(size_t{lines} * pixels * 3, 200);
  const PictureView view{samples.data(), lines, pixels * 3, 1, 0};
  BitMask mask;
  ASSERT_TRUE(mask.Reset(lines, pixels));
  for (uint32_t y = 0; y < lines; ++y)
    for (uint32_t x = 1; x + 1 < pixels; ++x) {
      mask.Set(y, x);
      for (int c = 0; c < 3; ++c) view.Put(y, x, c, 0);
    }
  const uint64_t filled = Inpaint(view, mask);
  EXPECT_LT(filled, mask.Count());
  EXPECT_EQ(view.Get(2, 1, 0), 200u * 257);  // near the edge: filled
  EXPECT_EQ(view.Get(2, pixels / 2, 0), 0u);  // out of reach: kept
}

}  // namespace
}  // namespace lumbra::test
