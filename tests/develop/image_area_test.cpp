// A frame scan cut to its image: the edges found within 0.3 mm outside the
// image on every side that shows surround, never inside it; a side where
// the scan begins inside the image is left whole; a picture with no
// surround is not cut. Synthetic frame scans at 500 lines per inch (an
// eighth of a frame scan's, in both directions) and one at 1000.
#include <gtest/gtest.h>

#include <cmath>

#include "develop/image_area.h"
#include "develop/synthetic_film.h"

namespace lumbra::test {
namespace {

// A frame scan's window: 5904 lines at 4000 lpi along, 4000 pixels across.
constexpr double kWindowMm = 5904 / 4000.0 * 25.4;
constexpr double kTolerance = 0.3;  // mm

struct Scene {
  const char* name;
  bool negative;
  double offset;      // the image's centre off the window's, mm along
  double across;      // and across
  double gap_before;  // gap to the previous frame, mm (negatives)
  double scene_lo, scene_hi;
  bool edges[4];      // which edges show surround
};

SyntheticScan Frame(const Scene& c, double lpi, uint32_t seed) {
  SyntheticScan s;
  s.negative = c.negative;
  s.lpi = s.dpi = lpi;
  s.length_mm = kWindowMm;
  s.row_pitch_mm = 0;  // a frame scan registers its colours
  s.blur_mm = 0.01;
  s.seed = seed;
  SyntheticFrame f;
  f.centre = kWindowMm / 2 + c.offset;
  f.across = c.across;
  f.scene_lo = c.scene_lo;
  f.scene_hi = c.scene_hi;
  f.seed = seed;
  s.frames.push_back(f);
  if (c.negative) {
    // The frames before and after on the strip.
    SyntheticFrame before = f, after = f;
    before.centre = f.centre - 36 - c.gap_before;
    after.centre = f.centre + 38;
    before.seed = seed + 100;
    after.seed = seed + 200;
    s.frames.push_back(before);
    s.frames.push_back(after);
  }
  return s;
}

void Check(const Scene& c, double lpi, uint32_t seed) {
  SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(static_cast<int>(lpi)) + " lpi");
  const SyntheticScan s = Frame(c, lpi, seed);
  SyntheticPicture p = Render(s);
  const double per_mm = lpi / 25.4;
  const uint32_t margin = static_cast<uint32_t>(std::ceil(0.05 * per_mm));
  const ImageArea a = FindImageArea(p.View(), c.negative ? Surround::kBrighter : Surround::kDarker, margin);
  // The image's true edges, in lines and pixels (continuous).
  const SyntheticFrame& f = s.frames[0];
  const double edge[4] = {(f.centre - 18) * per_mm, (f.centre + 18) * per_mm,
                          (s.image_across0 + f.across) * per_mm, (s.image_across0 + f.across + 24) * per_mm};
  const double kept[4] = {static_cast<double>(a.line0), static_cast<double>(a.line1),
                          static_cast<double>(a.pixel0), static_cast<double>(a.pixel1)};
  const double border[4] = {0, static_cast<double>(p.lines), 0, static_cast<double>(p.pixels)};
  const char* names[4] = {"first lines", "last lines", "first pixels", "last pixels"};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(names[k]);
    EXPECT_EQ(a.edge[k], c.edges[k]);
    const double outside = k % 2 == 0 ? edge[k] - kept[k] : kept[k] - edge[k];
    if (c.edges[k]) {
      // Outside the image, and close to it.
      EXPECT_GE(outside, 0);
      EXPECT_LE(outside, kTolerance * per_mm);
    } else {
      EXPECT_EQ(kept[k], border[k]);
    }
  }
}

TEST(ImageArea, CutJustOutsideTheImageWhereSurroundShows) {
  const Scene scenes[] = {
      {"negative", true, 0.1, 0, 2.0, 0.02, 0.8, {true, true, true, true}},
      {"thin negative", true, -0.3, 0, 1.8, 0.012, 0.08, {true, true, true, true}},
      {"dense negative", true, 0.2, 0, 2.2, 0.15, 1.0, {true, true, true, true}},
      // A narrow gap: a sliver of the frame before, then the gap.
      {"negative after a narrow gap", true, 0, 0, 0.5, 0.02, 0.8, {true, true, true, true}},
      // Placed off by more than the window's margin: the scan begins inside
      // the image, and that end stays as it is.
      {"negative scanned off its place", true, -1.2, 0, 2.0, 0.02, 0.8, {false, true, true, true}},
      {"slide", false, 0.3, 0.4, 0, 0.005, 0.9, {true, true, true, true}},
      {"dark slide off across", false, -0.2, -0.45, 0, 0.003, 0.1, {true, true, true, true}},
  };
  uint32_t seed = 1;
  for (const Scene& c : scenes) Check(c, 500, seed++);
  Check(scenes[0], 1000, 21);
}

TEST(ImageArea, NoSurroundNoCut) {
  // An image that fills the whole window.
  SyntheticScan s;
  s.lpi = s.dpi = 500;
  s.length_mm = 30;
  s.width_mm = 20;
  s.image_across0 = -2;
  SyntheticFrame f;
  f.centre = 15;
  s.frames.push_back(f);
  SyntheticPicture p = Render(s);
  const ImageArea a = FindImageArea(p.View(), Surround::kBrighter, 4);
  EXPECT_FALSE(a.any());
  EXPECT_EQ(a.line1, p.lines);
  EXPECT_EQ(a.pixel1, static_cast<uint32_t>(p.pixels));
}

TEST(ImageArea, TheCutKeepsEachLinesReferencePixels) {
  SyntheticScan s;
  s.lpi = s.dpi = 100;
  s.length_mm = 10;
  s.width_mm = 8;
  SyntheticPicture p = Render(s);
  for (size_t k = 0; k < p.samples.size(); ++k) p.samples[k] = static_cast<uint16_t>(k);
  const std::vector<uint16_t> before = p.samples;
  const PictureView v = p.View();
  ImageArea a;
  a.line0 = 3;
  a.line1 = 20;
  a.pixel0 = 5;
  a.pixel1 = 17;
  const uint32_t bytes = CutToArea(v, a);
  const uint32_t row = static_cast<uint32_t>(p.reference + p.pixels) * 3;
  EXPECT_EQ(bytes, (p.reference + 12u) * 6);
  for (uint32_t l = 0; l < 17; ++l) {
    const uint16_t* out = p.samples.data() + l * bytes / 2;
    const uint16_t* in = before.data() + (l + 3) * row;
    for (int k = 0; k < p.reference * 3; ++k) ASSERT_EQ(out[k], in[k]) << l;
    for (int k = 0; k < 12 * 3; ++k) ASSERT_EQ(out[p.reference * 3 + k], in[(p.reference + 5) * 3 + k]) << l;
  }
}

}  // namespace
}  // namespace lumbra::test
