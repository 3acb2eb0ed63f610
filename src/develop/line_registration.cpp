#include "develop/line_registration.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumbra {

namespace {

// Fine steps per line of the sub-line search.
constexpr int kSubSteps = 16;
// A best fit counts when its misfit is below this share of the median
// misfit over all whole-line offsets: edges along the film make wrong
// offsets cost many times the right one, a flat field does not.
constexpr double kClearFit = 0.5;

// Mean squared difference of the pass's lines [lo, hi) against the reference
// at line + offset, straight between reference lines. A straight line, not a
// cubic: film edges are often sharper than the lines are close, and on a
// sampled step every edge then prefers the whole offset nearest to its own
// phase, while the sum over many edges of such even parabolas has its
// lowest point at the true fraction; a cubic's overshoot would pull it aside.
double Misfit(const LineProfile& reference, const LineProfile& pass, int lo, int hi, double offset) {
  const double base = std::floor(offset);
  const float f = static_cast<float>(offset - base), e = 1.0f - f;
  const int whole = static_cast<int>(base);
  double sum = 0;
  for (int line = lo; line < hi; ++line) {
    const float* p = pass.at(line);
    const float* r = reference.at(line + whole);
    for (int b = 0; b < kProfileBands; ++b) {
      const double d = p[b] - (e * r[b] + f * r[b + kProfileBands]);
      sum += d * d;
    }
  }
  return sum / std::max(1, hi - lo);
}

}  // namespace

void GreenBandMeans(const uint8_t* line, int bytes_per_sample, int first_pixel, int pixels,
                    float* out) {
  const int n = pixels - first_pixel;
  for (int b = 0; b < kProfileBands; ++b) {
    const int p0 = first_pixel + n * b / kProfileBands;
    const int p1 = first_pixel + n * (b + 1) / kProfileBands;
    double sum = 0;
    if (bytes_per_sample == 1) {
      for (int p = p0; p < p1; ++p) sum += line[3 * p + 1];
    } else {
      for (int p = p0; p < p1; ++p) {
        uint16_t v;
        std::memcpy(&v, line + 2 * (3 * p + 1), 2);
        sum += v;
      }
    }
    out[b] = static_cast<float>(p1 > p0 ? sum / (p1 - p0) : 0.0);
  }
}

void CubicWeights(double f, float w[4]) {
  const double f2 = f * f, f3 = f2 * f;
  w[0] = static_cast<float>(-0.5 * f3 + f2 - 0.5 * f);
  w[1] = static_cast<float>(1.5 * f3 - 2.5 * f2 + 1.0);
  w[2] = static_cast<float>(-1.5 * f3 + 2.0 * f2 + 0.5 * f);
  w[3] = static_cast<float>(0.5 * f3 - 0.5 * f2);
}

LineOffset FindLineOffset(const LineProfile& reference, const LineProfile& pass, int max_shift) {
  LineOffset result;
  // Pass lines whose every candidate position, with the line after it,
  // lies inside the reference.
  const int lo = std::max(pass.first, reference.first + max_shift);
  const int hi = std::min(pass.first + pass.lines(), reference.first + reference.lines() - max_shift - 1);
  if (hi - lo < 2) return result;

  std::vector<double> whole;
  for (int s = -max_shift; s <= max_shift; ++s) whole.push_back(Misfit(reference, pass, lo, hi, s));
  const int best = static_cast<int>(std::min_element(whole.begin(), whole.end()) - whole.begin());
  std::vector<double> sorted = whole;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  if (!(whole[best] < kClearFit * sorted[sorted.size() / 2])) return result;

  // Within a line either side of the best whole line, in sixteenths.
  const double centre = best - max_shift;
  double fine[2 * kSubSteps + 1];
  for (int j = 0; j <= 2 * kSubSteps; ++j) {
    const double offset = std::clamp(centre + (j - kSubSteps) / double{kSubSteps}, -double(max_shift),
                                     double(max_shift));
    fine[j] = Misfit(reference, pass, lo, hi, offset);
  }
  const int fine_best = static_cast<int>(std::min_element(fine, fine + 2 * kSubSteps + 1) - fine);
  double offset = centre + (fine_best - kSubSteps) / double{kSubSteps};
  if (fine_best > 0 && fine_best < 2 * kSubSteps) {
    const double a = fine[fine_best - 1], b = fine[fine_best], c = fine[fine_best + 1];
    const double curve = a - 2 * b + c;
    if (curve > 0) offset += 0.5 * (a - c) / curve / kSubSteps;
  }
  result.lines = std::clamp(offset, -double(max_shift), double(max_shift));
  result.found = true;
  return result;
}

}  // namespace lumbra
