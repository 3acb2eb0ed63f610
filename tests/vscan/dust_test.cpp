// Dust on the film: deterministic, and where its description says in every
// scan of a frame, under either lamp.
#include <cmath>
#include <string>

#include "dust.h"
#include "holder.h"
#include "measure.h"
#include "physics.h"

using namespace lumbra::test;
namespace phys = vscan::phys;

namespace {

const int kFastClock = setenv("LUMBRA_TIME_SCALE", "1000", 1);

// The dust of a frame over its whole picture at 1000 dpi, as RenderDust gives it.
std::vector<float> Picture(const vscan::FrameDust& dust) {
  std::vector<float> v;
  vscan::RenderDust(dust, 0, 0, 4, 1417, 945, &v);
  return v;
}

TEST(VscanDust, DustIsDeterministicPerSeedAndFrameWithinItsSizes) {
  const vscan::FrameDust dust = vscan::MakeFrameDust(7, 2, 300);
  const std::vector<float> picture = Picture(dust);
  EXPECT_EQ(Picture(vscan::MakeFrameDust(7, 2, 300)), picture);
  EXPECT_NE(Picture(vscan::MakeFrameDust(7, 3, 300)), picture);
  EXPECT_NE(Picture(vscan::MakeFrameDust(8, 2, 300)), picture);

  ASSERT_EQ(dust.specks.size(), 300u);
  int hairs = 0;
  for (const vscan::DustSpeck& s : dust.specks) {
    const double width_um = 2 * s.radius * phys::kMicrometresPerCell;
    EXPECT_LE(s.transmission, 0.15f);
    if (!s.hair) {
      EXPECT_GE(width_um, 5.0 - 1e-9);
      EXPECT_LE(width_um, 300.0 + 1e-9);
      continue;
    }
    ++hairs;
    double length = 0;
    for (size_t k = 1; k < s.path.size(); ++k)
      length += std::hypot(s.path[k].px - s.path[k - 1].px, s.path[k].py - s.path[k - 1].py);
    length *= phys::kMicrometresPerCell;
    EXPECT_GE(length, 300.0 - 1e-6);
    EXPECT_LE(length, 3000.0 + 1e-6);
    EXPECT_GT(length, 7 * width_um);  // long and thin
  }
  EXPECT_GT(hairs, 30);
  EXPECT_LT(hairs, 90);

  // The two ways of asking agree: RenderDust goes through the stretches the
  // scanner paints, DustTransmissionAt through distances.
  int covered = 0, disagree = 0;
  for (int y = 0; y < 945; ++y)
    for (int x = 0; x < 1417; ++x) {
      const float t = vscan::DustTransmissionAt(dust, 4 * x + 2, 4 * y + 2);
      covered += t < 1;
      disagree += std::abs(t - picture[static_cast<size_t>(y) * 1417 + x]) > 1e-6f;
    }
  EXPECT_GT(covered, 1000);
  EXPECT_LT(covered, 1417 * 945 / 20);
  EXPECT_EQ(disagree, 0);
}

// A scan over the negative holder and where its pixels lie on the film.
struct ScanKind {
  const char* what;
  bool thumbnail, reverse;
  int x_res, y_res;
};

constexpr int kFramePosition = 1080;  // frame 2
constexpr uint32_t kFrameLength = 5904, kThumbnailLength = 1480;

Lines ScanOnce(vscan::Device* d, const ScanKind& k) {
  EXPECT_EQ(DefineMode(d, Shutter(700)), 0);
  EXPECT_EQ(SetWindow(d, k.x_res, k.y_res, 0, 0, 4000,
                      k.thumbnail ? kThumbnailLength : kFrameLength, 16, k.thumbnail),
            0);
  EXPECT_EQ(Move(d, 1, 4, kFramePosition), 0);
  EXPECT_EQ(Frame(d, k.reverse ? 1 : 0), 0);
  Lines l;
  l.data = ScanAll(d, k.thumbnail, 1 << 20, &l.line_bytes);
  return l;
}

// Holder position of colour row c at a line: a frame window ends at the
// carriage and forward scans run towards home; a thumbnail runs outwards from
// its origin; green and blue lie 8 and 16 cells further out than red.
double RowPosition(const ScanKind& k, int lines, int line, int c) {
  const double step = phys::kUnitsPerInch / k.y_res;
  const double row = c * phys::kRowPitchInch * phys::kUnitsPerInch;
  if (k.thumbnail) return phys::kThumbnailStart + (line + 0.5) * step + row;
  const double start = kFramePosition - kFrameLength / phys::kCellsPerUnit;
  if (k.reverse) return start + (line + 0.5) * step + row;
  return start + (lines - line - 0.5) * step + row;
}

TEST(VscanDust, DustDarkensWhereItsDescriptionSaysUnderBothLampsInEveryScan) {
  const int kDust = 150;
  std::vector<vscan::FrameDust> truth;
  for (int f = 0; f < 6; ++f) truth.push_back(vscan::MakeFrameDust(5, f, kDust));
  const std::string dust = std::to_string(kDust);
  for (bool infrared : {true, false}) {
    auto dusty = Lit({{"VSCAN_SEED", "5"}, {"VSCAN_DUST", dust.c_str()}}, !infrared, infrared);
    auto clean = Lit({{"VSCAN_SEED", "5"}}, !infrared, infrared);
    for (const ScanKind& k : {ScanKind{"forward", false, false, 500, 500},
                              ScanKind{"reverse", false, true, 500, 500},
                              ScanKind{"thumbnail", true, false, 500, 160}}) {
      SCOPED_TRACE(std::string(k.what) + (infrared ? " infrared" : " visible"));
      // The same seed and commands: the same noise, so the scans differ by the dust.
      Lines a = ScanOnce(dusty.get(), k), b = ScanOnce(clean.get(), k);
      ASSERT_EQ(a.data.size(), b.data.size());
      int solid = 0, clear = 0, wrong = 0;
      for (int line = 0; line < a.lines(); ++line)
        for (int c = 0; c < 3; ++c) {
          const double h = RowPosition(k, a.lines(), line, c);
          int frame = -1;
          double px = 0;
          for (int f = 0; f < 6; ++f) {
            const double start = vscan::PictureStart(phys::kNegFramePositions[f]);
            if (h >= start && h < start + phys::kPictureUnits) {
              frame = f;
              px = (h - start) * phys::kCellsPerUnit;
            }
          }
          for (int p = 0; p < a.pixels(); ++p) {
            const double py = phys::kPictureAcross1 - (p + 0.5) * 4000.0 / k.x_res;
            const bool on_picture = frame >= 0 && py >= 0 && py < vscan::kPictureHeight;
            const float t = on_picture ? vscan::DustTransmissionAt(truth[frame], px, py) : 1.0f;
            const double seen = a.At(line, p, c), without = b.At(line, p, c);
            if (without < 2000) continue;  // film too dense to tell
            if (t < 0.2f) {
              ++solid;
              wrong += seen > 0.3 * without;
            } else if (t == 1.0f) {
              ++clear;
              wrong += std::abs(seen - without) > 0.03 * without;
            }
          }
        }
      EXPECT_GT(solid, 30);
      EXPECT_GT(clear, 100000);
      EXPECT_EQ(wrong, 0);
    }
  }
}

}  // namespace
