#include "develop/mask_registration.h"

#include <algorithm>
#include <vector>

namespace lumbra {

namespace {

// The ring around the defects: pixels 3 or 4 from the nearest, out of reach
// of the blur around a defect.
constexpr int kRingInner = 2;
constexpr int kRingOuter = 4;
// Defects must show this much darker than their ring to be taken as seen.
constexpr double kSeenRatio = 0.8;
// Enough pixels of each kind to judge by; more are thinned out evenly.
constexpr size_t kMaxSamples = 200000;

struct Spot {
  uint32_t line, pixel;
};

std::vector<Spot> Spots(const BitMask& mask) {
  std::vector<Spot> spots;
  for (uint32_t y = 0; y < mask.lines(); ++y)
    for (uint32_t x = 0; x < mask.pixels(); ++x)
      if (mask.Get(y, x)) spots.push_back({y, x});
  if (spots.size() > kMaxSamples) {
    const size_t step = (spots.size() + kMaxSamples - 1) / kMaxSamples;
    size_t kept = 0;
    for (size_t i = 0; i < spots.size(); i += step) spots[kept++] = spots[i];
    spots.resize(kept);
  }
  return spots;
}

// Mean green of the picture at the spots moved by shift lines (those that
// stay on the picture), or -1 when none does.
double MeanAt(const std::vector<Spot>& spots, const PictureView& picture, int shift) {
  double sum = 0;
  uint64_t n = 0;
  for (const Spot& s : spots) {
    const int64_t y = int64_t{s.line} + shift;
    if (y < 0 || y >= picture.lines) continue;
    sum += picture.Get(static_cast<uint32_t>(y), s.pixel, 1);
    ++n;
  }
  return n ? sum / static_cast<double>(n) : -1;
}

}  // namespace

int FindMaskOffset(const BitMask& core, const PictureView& picture, int max_shift, MaskOffset* offset) {
  *offset = MaskOffset{};
  BitMask inner, outer, ring;
  if (!core.Grown(kRingInner, &inner) || !core.Grown(kRingOuter, &outer) || !outer.Minus(inner, &ring))
    return -1;
  const std::vector<Spot> defects = Spots(core), around = Spots(ring);
  if (defects.empty() || around.empty()) return 0;
  // Ratio per offset; 2 where it cannot be judged.
  std::vector<double> ratios;
  for (int s = -max_shift; s <= max_shift; ++s) {
    const double in = MeanAt(defects, picture, s), out = MeanAt(around, picture, s);
    ratios.push_back(in < 0 || out <= 0 ? 2.0 : in / out);
  }
  const size_t k = static_cast<size_t>(std::min_element(ratios.begin(), ratios.end()) - ratios.begin());
  offset->ratio = std::min(ratios[k], 2.0);
  offset->found = offset->ratio < kSeenRatio;
  if (!offset->found) return 0;
  offset->lines = static_cast<int>(k) - max_shift;
  const double below = k > 0 ? ratios[k - 1] : 2.0, above = k + 1 < ratios.size() ? ratios[k + 1] : 2.0;
  if (below < 2.0 || above < 2.0) offset->side = below < above ? -1 : 1;
  return 0;
}

}  // namespace lumbra
