/*
 * Folds further passes into the mean held in the scan buffer, resampling each pass onto the mean's
 * lines one colour at a time. Colour c of mean line y is taken from the pass around scan line y +
 * shift[c] - offset, so each colour needs its own four scan lines and cubic weights. PassLinesFor
 * reports which scan lines a range of mean lines draws on, and the caller must load at least those
 * into a PassLines before calling AddPassLines. The mean's buffer is overwritten in place, line by
 * line, with no second copy.
 */
#include "develop/pass_average.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "develop/line_registration.h"

namespace lumbra {

namespace {

// The first of the four scan lines colour c of line y is made from, before
// clamping, and the fraction past the second.
struct Taps {
  int64_t first;
  double fraction;
};

Taps TapsOf(const MeanPicture& mean, double offset, uint32_t y, int c) {
  const double t = static_cast<double>(y) + mean.shift[c] - offset;
  const double whole = std::floor(t);
  return Taps{static_cast<int64_t>(whole) - 1, t - whole};
}

uint32_t Clamp(int64_t line, uint32_t total) {
  return static_cast<uint32_t>(std::clamp<int64_t>(line, 0, int64_t{total} - 1));
}

template <typename T>
void AddLine(const MeanPicture& mean, const PassLines& pass, double offset, float inverse, uint32_t y,
             T max) {
  const T* src[3][4];
  float w[3][4];
  for (int c = 0; c < 3; ++c) {
    const Taps taps = TapsOf(mean, offset, y, c);
    CubicWeights(taps.fraction, w[c]);
    for (int j = 0; j < 4; ++j) {
      const uint32_t line = Clamp(taps.first + j, pass.total);
      // The offset line - pass.first assumes the clamped line lies at or after pass.first, which
      // is the precondition stated for AddPassLines.
      src[c][j] = reinterpret_cast<const T*>(pass.data + uint64_t{line - pass.first} * mean.line_bytes);
    }
  }
  T* out = reinterpret_cast<T*>(mean.buffer + uint64_t{y} * mean.line_bytes);
  const uint32_t pixels = mean.line_bytes / (3 * sizeof(T));
  for (int c = 0; c < 3; ++c) {
    const T *a = src[c][0], *b = src[c][1], *d = src[c][2], *e = src[c][3];
    const float w0 = w[c][0], w1 = w[c][1], w2 = w[c][2], w3 = w[c][3];
    for (uint32_t p = 0; p < pixels; ++p) {
      const uint32_t k = 3 * p + static_cast<uint32_t>(c);
      // Cubic weights have negative lobes, so v can overshoot the sample range near edges; the
      // clamp below keeps the stored result in 0..max.
      const float v = w0 * a[k] + w1 * b[k] + w2 * d[k] + w3 * e[k];
      const float m = out[k];
      // Running mean: m + (v - m) / n. For pass 2 with m = 100 and v = 110, next = 105.
      const float next = m + (v - m) * inverse;
      // Adding 0.5 before the truncating cast rounds to nearest for the non-negative values that
      // remain after the clamp.
      out[k] = static_cast<T>(std::clamp(next + 0.5f, 0.0f, static_cast<float>(max)));
    }
  }
}

}  // namespace

void PassLinesFor(const MeanPicture& mean, double offset, uint32_t total, uint32_t y, uint32_t* lo,
                  uint32_t* hi) {
  // The three colours have different shifts, so the range is the union of their four-line tap
  // windows. hi is exclusive, hence the + 1 after clamping.
  int64_t first = INT64_MAX, last = INT64_MIN;
  for (int c = 0; c < 3; ++c) {
    const Taps taps = TapsOf(mean, offset, y, c);
    first = std::min(first, taps.first);
    last = std::max(last, taps.first + 3);
  }
  *lo = Clamp(first, total);
  *hi = Clamp(last, total) + 1;
}

void AddPassLines(const MeanPicture& mean, const PassLines& pass, double offset, int pass_number,
                  uint32_t y0, uint32_t y1) {
  // Computed once per call; pass 2 gives 0.5, so the mean moves halfway toward the new pass.
  const float inverse = 1.0f / static_cast<float>(pass_number);
  for (uint32_t y = y0; y < y1; ++y) {
    // The sample width is chosen per line, and the template fixes the element type and its largest
    // value.
    if (mean.bytes_per_sample == 1)
      AddLine<uint8_t>(mean, pass, offset, inverse, y, 0xFF);
    else
      AddLine<uint16_t>(mean, pass, offset, inverse, y, 0xFFFF);
  }
}

}  // namespace lumbra
