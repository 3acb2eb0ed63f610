#include "develop/inpaint.h"

#include <cmath>
#include <cstdint>

namespace lumbra {

namespace {

constexpr int kDirections = 8;
// Disagreement between the two ends that counts as noise, on the 16-bit
// scale (summed over the colours): directions within it weigh alike, and
// beyond it a direction weighs less with the fourth power of its
// disagreement, so that one across an edge adds nothing to be seen.
constexpr double kNoise = 600;
// A direction with an end only on one side (the picture's edge) weighs as
// one whose ends disagree by this much.
constexpr double kOneSided = 20000;

struct End {
  bool found = false;
  int distance = 0;
  uint32_t value[3] = {0, 0, 0};
};

// The nearest unmasked pixel from (line, pixel) along (dy, dx), within reach.
End Walk(const PictureView& picture, const BitMask& mask, uint32_t line, uint32_t pixel, double dy,
         double dx) {
  End end;
  for (int k = 1; k <= kInpaintReach; ++k) {
    const int64_t y = int64_t{line} + std::lround(k * dy);
    const int64_t x = int64_t{pixel} + std::lround(k * dx);
    if (y < 0 || x < 0 || y >= mask.lines() || x >= mask.pixels()) return end;
    if (mask.Get(static_cast<uint32_t>(y), static_cast<uint32_t>(x))) continue;
    end.found = true;
    end.distance = k;
    for (int c = 0; c < 3; ++c)
      end.value[c] = picture.Get(static_cast<uint32_t>(y), static_cast<uint32_t>(x), c);
    return end;
  }
  return end;
}

}  // namespace

uint64_t Inpaint(const PictureView& picture, const BitMask& mask) {
  double dirs[kDirections][2];
  for (int i = 0; i < kDirections; ++i) {
    const double a = i * M_PI / kDirections;
    dirs[i][0] = std::sin(a);
    dirs[i][1] = std::cos(a);
  }
  uint64_t filled = 0;
  // Every value comes from unmasked pixels only, so the filled ones may be
  // stored at once.
  for (uint32_t y = 0; y < mask.lines(); ++y) {
    for (uint32_t x = 0; x < mask.pixels(); ++x) {
      if (!mask.Get(y, x)) continue;
      double sum[3] = {0, 0, 0}, weights = 0;
      for (const auto& d : dirs) {
        const End a = Walk(picture, mask, y, x, d[0], d[1]);
        const End b = Walk(picture, mask, y, x, -d[0], -d[1]);
        if (!a.found && !b.found) continue;
        double value[3], disagreement = kOneSided;
        if (a.found && b.found) {
          disagreement = 0;
          for (int c = 0; c < 3; ++c) {
            // Nearer ends count more, as on a straight line between them.
            value[c] = (a.value[c] * double(b.distance) + b.value[c] * double(a.distance)) /
                       (a.distance + b.distance);
            disagreement += std::abs(double(a.value[c]) - double(b.value[c]));
          }
        } else {
          for (int c = 0; c < 3; ++c) value[c] = (a.found ? a : b).value[c];
        }
        const int span = (a.found ? a.distance : 0) + (b.found ? b.distance : 0);
        const double q = disagreement / kNoise;
        const double q2 = 1.0 + q * q;
        const double w = 1.0 / (q2 * q2 * span);
        for (int c = 0; c < 3; ++c) sum[c] += w * value[c];
        weights += w;
      }
      if (weights <= 0) continue;
      for (int c = 0; c < 3; ++c) picture.Put(y, x, c, static_cast<uint32_t>(std::lround(sum[c] / weights)));
      ++filled;
    }
  }
  return filled;
}

}  // namespace lumbra
