/*
 * Measures how faithfully a developed test chart reproduces its scene, in CIELAB terms. The core
 * MeasureChart asks a RegionColour callback for the mean encoded colour of each chart rectangle
 * and compares it with the scene's own colour. It walks the grey wedge first, then the colour
 * patches unless the picture is grey. The ShotFrame overload builds that callback from MeanColour
 * over boxes shrunk by a fifth on each side.
 */
#include "develop/film_measure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "support/cielab.h"

namespace lumbra::test {

namespace {

// How many L* units a wedge step may fall below the step before it and still count as monotonic.
constexpr double kMonotonicSlack = 0.3;

// Takes the vector by value, so sorting leaves the caller's copy alone; empty gives 0, and an even
// count averages the middle pair, e.g. {3,1,2,4} sorts to 1,2,3,4 and gives 2.5.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

std::string ChartFigures::Describe() const {
  char text[200];
  std::snprintf(text, sizeof text,
                "grey |a*|,|b*| <= %.2f, %smonotonic, white L* %.1f, darkest L* %.1f, median |dL*| %.2f, "
                "patches median dE00 %.2f, worst hue %.1f deg",
                grey_ab, monotonic ? "" : "NOT ", white_L, dark_L, median_dL, median_dE, worst_hue);
  return text;
}

void MeanColour(ShotFrame& frame, const PictureBox& box, double rgb[3]) {
  const PictureView view = frame.View();
  const double max = frame.bytes == 1 ? 255.0 : 65535.0;
  double sum[3] = {0, 0, 0};
  uint64_t n = 0;
  for (uint32_t y = box.line0; y < box.line1; ++y)
    for (uint32_t x = box.pixel0; x < box.pixel1; ++x, ++n)
      for (int c = 0; c < 3; ++c) {
        const uint32_t v = view.Get(y, x, c);
        sum[c] += frame.bytes == 1 ? v / 257 : v;
      }
  // An empty box yields zeros instead of dividing by zero.
  for (int c = 0; c < 3; ++c) rgb[c] = n ? sum[c] / n / max : 0;
}

ChartFigures MeasureChart(ShotFrame& frame, const vscan::Film& film, bool grey) {
  return MeasureChart(
      [&](double px0, double px1, double py0, double py1, double rgb[3]) {
        MeanColour(frame, frame.BoxOf(px0, px1, py0, py1, 0.2), rgb);
      },
      film, grey);
}

ChartFigures MeasureChart(const RegionColour& colour, const vscan::Film& film, bool grey) {
  const vscan::Chart chart = vscan::MakeChart(film, 0);
  ChartFigures f;
  std::vector<double> dL, dE;
  // Starting at -1 means the first step can never break monotonicity.
  double previous = -1;
  for (int n = 0; n < vscan::kWedgeSteps; ++n) {
    const vscan::ChartRect& r = chart.rects[n];
    double rgb[3];
    colour(r.px0, r.px1, r.py0, r.py1, rgb);
    const Lab got = LabOfEncoded(rgb);
    const Lab want = LabOfGrey(r.scene[0]);
    if (r.scene[0] >= 0.03 && r.scene[0] <= 0.9)
      f.grey_ab = std::max({f.grey_ab, std::fabs(got.a), std::fabs(got.b)});
    // Steps below what the film records (a stop under, the two darkest)
    // come out alike: no step may be darker than the one before by more
    // than the noise.
    if (got.L < previous - kMonotonicSlack) f.monotonic = false;
    previous = got.L;
    // Step 0 is taken as the darkest and the last step as white, so the wedge is read dark to
    // light.
    if (n == 0) f.dark_L = got.L;
    if (n == vscan::kWedgeSteps - 1) f.white_L = got.L;
    dL.push_back(std::fabs(got.L - want.L));
  }
  f.median_dL = Median(dL);
  // Grey pictures return here, leaving median_dE and worst_hue at 0.
  if (grey) return f;
  // The colour patches follow the wedge steps in chart.rects.
  for (int n = vscan::kWedgeSteps; n < vscan::kWedgeSteps + vscan::kPatches; ++n) {
    const vscan::ChartRect& r = chart.rects[n];
    double rgb[3];
    colour(r.px0, r.px1, r.py0, r.py1, rgb);
    const double scene[3] = {r.scene[0], r.scene[1], r.scene[2]};
    const Lab got = LabOfEncoded(rgb), want = LabOfLinear(scene);
    dE.push_back(DeltaE2000(got, want));
    f.worst_hue = std::max(f.worst_hue, HueDifference(got, want));
  }
  f.median_dE = Median(dE);
  return f;
}

}  // namespace lumbra::test
