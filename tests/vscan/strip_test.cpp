// Frames placed as a real strip or mount places them (VSCAN_STRIP): each off
// its nominal place by its own amount within the largest offset, negatives
// never closer than the smallest gap, the same places for the same seed;
// the holder map paints each frame's picture where its place says, and
// without a strip every frame lies in its nominal place.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

#include "holder.h"
#include "physics.h"

namespace lumbra::test {
namespace {

namespace phys = vscan::phys;

constexpr double kUnitsPerMm = phys::kUnitsPerInch / 25.4;

TEST(VscanStrip, PlacesStayWithinTheOffsetAndKeepTheGaps) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    const auto neg = vscan::PlaceFrames(vscan::kHolderNegative, seed, 2.0);
    ASSERT_EQ(neg.size(), std::size(phys::kNegFramePositions));
    for (size_t i = 0; i < neg.size(); ++i) {
      EXPECT_LE(std::abs(neg[i].along), 2.0 * kUnitsPerMm);
      EXPECT_EQ(neg[i].across, 0.0);
      if (i == 0) continue;
      const double gap = phys::kNegFramePositions[i] + neg[i].along -
                         (phys::kNegFramePositions[i - 1] + neg[i - 1].along) - phys::kPictureUnits;
      EXPECT_GE(gap, vscan::kMinStripGapMm * kUnitsPerMm - 1e-9) << seed;
    }
    const auto pos = vscan::PlaceFrames(vscan::kHolderSlide, seed, 2.0);
    ASSERT_EQ(pos.size(), std::size(phys::kPosFramePositions));
    for (const vscan::FramePlace& p : pos) {
      EXPECT_LE(std::abs(p.along), 2.0 * kUnitsPerMm);
      EXPECT_LE(std::abs(p.across), 0.5 / 25.4 * 4000);
    }
  }
  // The same seed, the same strip; another seed, another.
  const auto a = vscan::PlaceFrames(vscan::kHolderNegative, 3, 2.0);
  const auto b = vscan::PlaceFrames(vscan::kHolderNegative, 3, 2.0);
  const auto c = vscan::PlaceFrames(vscan::kHolderNegative, 4, 2.0);
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].along, b[i].along);
  EXPECT_NE(a[2].along, c[2].along);
  // No strip: nominal places.
  for (const vscan::FramePlace& p : vscan::PlaceFrames(vscan::kHolderSlide, 3, 0))
    EXPECT_TRUE(p.along == 0 && p.across == 0);
}

// The holder map's line at h, across the whole sensor line, one pixel per
// cell; its first band.
std::vector<float> Line(const vscan::Holder& holder, double h) {
  vscan::PixelGrid grid;
  vscan::BuildGrid(4000, 0, 1, holder, &grid);
  std::vector<float> out(4000);
  vscan::PaintLine(holder, true, h, 0, grid, out.data());
  return out;
}

TEST(VscanStrip, TheMapPaintsEachPictureWhereItsPlaceSays) {
  for (vscan::HolderType type : {vscan::kHolderNegative, vscan::kHolderSlide}) {
    vscan::Holder holder;
    vscan::BuildHolder(type, vscan::FilmSetup{vscan::Emulsion::kDye, vscan::StandardNegative(), 0, 5, 2.0}, nullptr, &holder);
    const float surround = holder.base[0];
    for (size_t f = 0; f < holder.places.size(); ++f) {
      SCOPED_TRACE(f);
      const double start = vscan::FramePictureStart(holder, static_cast<int>(f));
      EXPECT_NEAR(start, vscan::PictureStart(holder.frame_positions[f]) + holder.places[f].along, 1e-9);
      // Just before the picture: surround all across; just inside it, the
      // picture's rows, moved across by the place's offset.
      for (float v : Line(holder, start - 0.2)) ASSERT_EQ(v, surround);
      const std::vector<float> inside = Line(holder, start + 0.2);
      const int first = static_cast<int>(std::ceil(phys::kPictureAcross0 + holder.places[f].across - 0.5));
      const int last = static_cast<int>(std::ceil(phys::kPictureAcross1 + holder.places[f].across - 0.5));
      EXPECT_EQ(inside[first - 1], surround);
      EXPECT_NE(inside[first], surround);
      EXPECT_NE(inside[last - 1], surround);
      EXPECT_EQ(inside[last], surround);
    }
  }
}

}  // namespace
}  // namespace lumbra::test
