// Film developed into finished positives, on frames shot and scanned in
// memory by the virtual scanner's physics (film_scene.h) and measured in
// CIELAB against the scene (film_measure.h): the goals on several stocks and
// exposures, 16 and 8 bits; the yardstick catching a broken conversion; the
// film base found; the colour rows registered; grey made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "develop/colour_rows.h"
#include "develop/develop_tables.h"
#include "develop/film_develop.h"
#include "develop/film_measure.h"
#include "develop/film_scene.h"
#include "develop/grey_picture.h"
#include "develop/photo_figures.h"
#include "develop/transfer_curve.h"
#include "stock.h"
#include "support/cielab.h"

namespace lumbra::test {
namespace {

// The chart's cells are shot at a twelfth of the film's resolution: its
// wedge steps and patches are still some 35 pixels wide.
constexpr int kScale = 12;

// The plan of a frame scan: the picture measured a little inside its edges,
// the film around it as the base.
DevelopPlan PlanFor(ShotFrame& f, DevelopFilm film, Calibration calibration, bool surround = true) {
  DevelopPlan plan;
  plan.film = film;
  PictureBox p = f.Picture();
  const uint32_t dl = (p.line1 - p.line0) / 30, dp = (p.pixel1 - p.pixel0) / 30;
  plan.frames.push_back(FilmFrame{PictureBox{p.line0 + dl, p.line1 - dl, p.pixel0 + dp, p.pixel1 - dp}, 0, f.lines});
  if (surround) plan.base = f.Surround();
  if (calibration == Calibration::kNegative) {
    plan.tuned_base = true;
    std::fill(plan.tuned_base_sample, plan.tuned_base_sample + 3, 64000.0);
  }
  return plan;
}

// The developed frame as an 8-bit picture, as the writer cuts it.
void CutTo8(ShotFrame* f) {
  ShotFrame cut = *f;
  cut.bytes = 1;
  cut.buffer.assign(cut.buffer.size() / 2, 0);
  const PictureView from = f->View(), to = cut.View();
  for (uint32_t y = 0; y < f->lines; ++y)
    for (uint32_t x = 0; x < f->pixels; ++x)
      for (int c = 0; c < 3; ++c) to.Put(y, x, c, from.Get(y, x, c));
  *f = std::move(cut);
}

Shot ShotOf(const char* stock, double stops, Calibration calibration, DevelopFilm film, int input_bytes = 2) {
  Shot shot;
  shot.film.kind = film == DevelopFilm::kSlide ? vscan::FilmKind::kSlide : vscan::FilmKind::kNegative;
  shot.film.emulsion = film == DevelopFilm::kBwNegative ? vscan::Emulsion::kSilver : vscan::Emulsion::kDye;
  shot.film.negative = vscan::NegativeFilm{vscan::FindStock(stock), stops};
  shot.calibration = calibration;
  shot.scale = kScale;
  shot.bytes = input_bytes;
  return shot;
}

struct ChartCase {
  const char* stock;
  double stops;
  Calibration calibration;
  DevelopFilm film;
  int out_bits;
  int in_bytes;
};

std::string Name(const ChartCase& c) {
  char text[120];
  std::snprintf(text, sizeof text, "%s %s %+.0f stop, %s, in %d out %d bits",
                c.film == DevelopFilm::kSlide ? "slide" : c.film == DevelopFilm::kBwNegative ? "bw" : "negative",
                c.stock, c.stops, c.calibration == Calibration::kNegative ? "tuneg" : "tune", 8 * c.in_bytes,
                c.out_bits);
  return text;
}

class ChartGoals : public ::testing::TestWithParam<ChartCase> {};

// The goals, each with the bound the issue sets: greys neutral from 3 % to
// 90 % of white, the wedge rising from a black at L* 15 or below to a white
// at 92 or above, its tones within 5 of the scene's (median), the patches
// within 6 CIEDE2000 (median) and 15 degrees of hue each.
TEST_P(ChartGoals, Met) {
  const ChartCase& c = GetParam();
  const Shot shot = ShotOf(c.stock, c.stops, c.calibration, c.film, c.in_bytes);
  ShotFrame f = ShootChart(shot);
  DevelopReport report;
  ASSERT_EQ(DevelopPicture(f.View(), PlanFor(f, c.film, c.calibration), &report), 0);
  if (c.out_bits == 8 && f.bytes == 2) CutTo8(&f);
  const bool grey = c.film == DevelopFilm::kBwNegative;
  const ChartFigures fig = MeasureChart(f, shot.film, grey);
  std::printf("%s: %s\n", Name(c).c_str(), fig.Describe().c_str());
  EXPECT_TRUE(fig.monotonic) << Name(c);
  EXPECT_GE(fig.white_L, 92) << Name(c);
  EXPECT_LE(fig.dark_L, 15) << Name(c);
  EXPECT_LE(fig.median_dL, 5) << Name(c);
  if (grey) return;
  EXPECT_LE(fig.grey_ab, 2) << Name(c);
  EXPECT_LE(fig.median_dE, 6) << Name(c);
  EXPECT_LE(fig.worst_hue, 15) << Name(c);
}

constexpr DevelopFilm kNeg = DevelopFilm::kColourNegative;
constexpr Calibration kTuneg = Calibration::kNegative, kTune = Calibration::kPositive;

INSTANTIATE_TEST_SUITE_P(
    Stocks, ChartGoals,
    ::testing::Values(ChartCase{"standard", 0, kTuneg, kNeg, 16, 2}, ChartCase{"standard", 0, kTuneg, kNeg, 8, 2},
                      ChartCase{"contrast", 0, kTuneg, kNeg, 16, 2}, ChartCase{"contrast", 0, kTuneg, kNeg, 8, 2},
                      ChartCase{"unequal", 0, kTuneg, kNeg, 16, 2}, ChartCase{"unequal", 0, kTuneg, kNeg, 8, 2},
                      ChartCase{"standard", -1, kTuneg, kNeg, 16, 2}, ChartCase{"standard", 1, kTuneg, kNeg, 8, 2},
                      // On a slide calibration the base is far from even.
                      ChartCase{"unequal", 0, kTune, kNeg, 16, 2},
                      // An 8-bit scan.
                      ChartCase{"standard", 0, kTuneg, kNeg, 8, 1},
                      ChartCase{"standard", 0, kTune, DevelopFilm::kSlide, 16, 2},
                      ChartCase{"standard", 0, kTune, DevelopFilm::kSlide, 8, 2},
                      ChartCase{"standard", 0, kTune, DevelopFilm::kBwNegative, 16, 2},
                      ChartCase{"standard", -1, kTune, DevelopFilm::kBwNegative, 8, 2}));

// A photograph as the scene, on each stock.
TEST(FilmDevelop, PhotographComesBack) {
  for (const char* stock : {"standard", "contrast", "unequal"}) {
    Shot shot = ShotOf(stock, 0, kTuneg, kNeg);
    shot.scale = 8;
    vscan::FilmPicture picture;
    std::string error;
    ASSERT_TRUE(vscan::LoadFilmPicture(PhotographPath(), shot.film, &picture, &error)) << error;
    ShotFrame f = ShootPicture(shot, picture);
    DevelopReport report;
    ASSERT_EQ(DevelopPicture(f.View(), PlanFor(f, kNeg, kTuneg), &report), 0);
    const double delta = PhotographDeltaE(f, PhotographPath(), 10);
    std::printf("photograph on %s: mean dE00 %.2f\n", stock, delta);
    EXPECT_GE(delta, 0);
    EXPECT_LE(delta, 6) << stock;
  }
}

// The measures are a yardstick only if a broken conversion fails them: a
// swapped channel, a missing film base (one black point for the three
// channels of a negative on a slide calibration), linear light written
// without the transfer curve.
TEST(FilmDevelop, YardstickCatchesBrokenConversions) {
  const Shot shot = ShotOf("standard", 0, kTune, kNeg);
  const ShotFrame scanned = ShootChart(shot);
  ShotFrame good = scanned;
  DevelopReport report;
  ASSERT_EQ(DevelopPicture(good.View(), PlanFor(good, kNeg, kTune), &report), 0);
  const FilmCurve curve = report.curves[0];
  auto develop = [&](FilmCurve k, bool swap, bool linear) {
    ShotFrame f = scanned;
    ChannelTables t;
    BuildTables(k, 2, &t);
    if (swap) std::swap(t.table[0], t.table[2]);
    if (linear)
      for (auto& table : t.table)
        for (uint16_t& v : table) v = static_cast<uint16_t>(std::lround(SrgbDecode(v / 65535.0) * 65535.0));
    ApplyTables(f.View(), 0, f.lines, t);
    return MeasureChart(f, shot.film, false);
  };
  const ChartFigures right = develop(curve, false, false);
  EXPECT_LE(right.median_dE, 1);
  const ChartFigures swapped = develop(curve, true, false);
  EXPECT_TRUE(swapped.median_dE > 6 || swapped.worst_hue > 15) << swapped.Describe();
  FilmCurve no_base = curve;
  for (int c = 0; c < 3; ++c) no_base.black[c] = curve.black[0];
  const ChartFigures cast = develop(no_base, false, false);
  EXPECT_GT(cast.grey_ab, 2) << cast.Describe();
  const ChartFigures flat = develop(curve, false, true);
  EXPECT_GT(flat.median_dL, 5) << flat.Describe();
}

// The base comes from the film around the frame, else from the negative
// tuning, else from the frame's clearest part; a slide has none.
TEST(FilmDevelop, BaseFoundAndSaidWhere) {
  const Shot shot = ShotOf("unequal", 0, kTune, kNeg);
  ShotFrame f = ShootChart(shot);
  const double want[3] = {-std::log10(0.72 * 62000 / 65535), -std::log10(0.36 * 62000 / 65535),
                          -std::log10(0.25 * 62000 / 65535)};
  struct Case {
    bool surround, tuned;
    BaseSource source;
  } cases[] = {{true, true, BaseSource::kFilm}, {false, true, BaseSource::kTuning}, {false, false, BaseSource::kFrame}};
  for (const Case& c : cases) {
    ShotFrame copy = f;
    DevelopPlan plan = PlanFor(copy, kNeg, c.tuned ? kTuneg : kTune, c.surround);
    DevelopReport report;
    ASSERT_EQ(DevelopPicture(copy.View(), plan, &report), 0);
    EXPECT_EQ(report.base_source, c.source);
    if (c.source == BaseSource::kTuning) continue;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(report.base_density[k], want[k], 0.02) << k;
  }
  // A strip of the holder's mount is no base: darker than the frame.
  ShotFrame slide = ShootChart(ShotOf("standard", 0, kTune, DevelopFilm::kSlide));
  ShotFrame mounted = slide;
  DevelopPlan plan = PlanFor(mounted, kNeg, kTune);
  DevelopReport report;
  ASSERT_EQ(DevelopPicture(mounted.View(), plan, &report), 0);
  EXPECT_EQ(report.base_source, BaseSource::kFrame);
  plan.film = DevelopFilm::kSlide;
  ASSERT_EQ(DevelopPicture(slide.View(), plan, &report), 0);
  EXPECT_EQ(report.base_source, BaseSource::kNone);
  // Nothing to measure: nothing developed.
  plan.frames[0].content = PictureBox{};
  EXPECT_EQ(DevelopPicture(slide.View(), plan, &report), -1);
}

// A frame measured before it is cut to its picture, and developed after,
// comes out as the whole frame developed and then cut: the film around it,
// where the base is found, is gone by then.
TEST(FilmDevelop, MeasuredBeforeACutDevelopsAsTheWhole) {
  for (DevelopFilm film : {kNeg, DevelopFilm::kBwNegative, DevelopFilm::kSlide}) {
    SCOPED_TRACE(static_cast<int>(film));
    ShotFrame whole = ShootChart(ShotOf("unequal", 0, kTune, film));
    ShotFrame measured = whole;
    const DevelopPlan plan = PlanFor(whole, film, kTune);
    DevelopReport developed, before_cut;
    ASSERT_EQ(DevelopPicture(whole.View(), plan, &developed), 0);
    ASSERT_EQ(MeasureDevelopment(measured.View(), plan, &before_cut), 0);
    if (film == kNeg) {
      EXPECT_EQ(before_cut.base_source, BaseSource::kFilm);
    }
    // The cut: the picture's lines and pixels alone, no reference pixels.
    const PictureBox box = measured.Picture();
    const PictureView from = measured.View();
    const uint32_t lines = box.line1 - box.line0, pixels = box.pixel1 - box.pixel0;
    std::vector<uint8_t> cut_buffer(size_t{lines} * pixels * 3 * measured.bytes);
    const PictureView cut{cut_buffer.data(), lines, pixels * 3 * static_cast<uint32_t>(measured.bytes),
                          measured.bytes, 0};
    for (uint32_t y = 0; y < lines; ++y)
      for (uint32_t x = 0; x < pixels; ++x)
        for (int c = 0; c < 3; ++c) cut.Put(y, x, c, from.Get(box.line0 + y, box.pixel0 + x, c));
    ApplyDevelopment(cut, film, {FilmFrame{PictureBox{}, 0, lines}}, before_cut);
    const PictureView want = whole.View();
    uint32_t differ = 0;
    for (uint32_t y = 0; y < lines; ++y)
      for (uint32_t x = 0; x < pixels; ++x)
        for (int c = 0; c < 3; ++c) differ += cut.Get(y, x, c) != want.Get(box.line0 + y, box.pixel0 + x, c);
    EXPECT_EQ(differ, 0u);
  }
}

// An edge across the scan direction, read by three colour rows 0.32 of a
// line apart (as a thumbnail at 160 lines per inch reads it, reverse: blue
// first), shows fringes until the rows are moved back into register.
TEST(ColourRows, ThumbnailEdgeLosesItsFringes) {
  constexpr uint32_t kLines = 40, kPixels = 4;
  const ColourRowShift shift = ColourRowShiftOf(160, 0, true);
  EXPECT_DOUBLE_EQ(shift.shift[0], 0.64);
  EXPECT_DOUBLE_EQ(shift.shift[1], 0.32);
  EXPECT_DOUBLE_EQ(shift.shift[2], 0.0);
  EXPECT_FALSE(AnyShift(ColourRowShiftOf(4000, 8, false)));
  for (int bytes : {2, 1}) {
    std::vector<uint8_t> buffer(kLines * (kPixels + 1) * 3 * bytes);
    const PictureView view{buffer.data(), kLines, (kPixels + 1) * 3 * static_cast<uint32_t>(bytes), bytes, 1};
    // Light falls from 60000 to 5000 over two lines from film position 19.5;
    // the row of colour c reads line y at y - shift[c], so it sees the edge
    // later.
    auto light = [](double at) { return 5000 + 27500 * std::clamp(21.5 - at, 0.0, 2.0); };
    for (uint32_t y = 0; y < kLines; ++y)
      for (uint32_t x = 0; x < kPixels; ++x)
        for (int c = 0; c < 3; ++c)
          view.Put(y, x, c, static_cast<uint32_t>(std::lround(light(y - shift.shift[c]))));
    auto fringe = [&] {
      double worst = 0;
      for (uint32_t y = 0; y < kLines; ++y)
        worst = std::max(worst, std::fabs(double(view.Get(y, 2, 0)) - double(view.Get(y, 2, 2))));
      return worst;
    };
    EXPECT_GT(fringe(), 17000) << bytes;
    ASSERT_EQ(ShiftColourRows(view, shift), 0);
    EXPECT_LT(fringe(), 2000) << bytes;  // a tenth, or less
    // Far from the edge every colour is as it was.
    EXPECT_NEAR(view.Get(5, 1, 1), 60000, 300);
    EXPECT_NEAR(view.Get(35, 1, 0), 5000, 300);
  }
}

// Gray mode: every pixel its luminance, so the grey's L* is the colour's.
TEST(GreyPicture, KeepsTheLightness) {
  const double colours[][3] = {{0.8, 0.2, 0.1}, {0.1, 0.6, 0.3}, {0.2, 0.3, 0.9}, {0.5, 0.5, 0.5}};
  std::vector<uint16_t> samples(4 * 3);
  for (int p = 0; p < 4; ++p)
    for (int c = 0; c < 3; ++c)
      samples[3 * p + c] = static_cast<uint16_t>(std::lround(colours[p][c] * 65535));
  const PictureView view{reinterpret_cast<uint8_t*>(samples.data()), 1, 24, 2, 0};
  GreyInPlace(view, true);
  for (int p = 0; p < 4; ++p) {
    const double grey[3] = {samples[3 * p] / 65535.0, samples[3 * p + 1] / 65535.0, samples[3 * p + 2] / 65535.0};
    EXPECT_EQ(samples[3 * p], samples[3 * p + 1]);
    EXPECT_EQ(samples[3 * p], samples[3 * p + 2]);
    // Within what Little CMS's adaptation through D50 moves a saturated blue.
    EXPECT_NEAR(LabOfEncoded(grey).L, LabOfEncoded(colours[p]).L, 2.0) << p;
  }
}

}  // namespace
}  // namespace lumbra::test
