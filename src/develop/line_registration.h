// Registration of repeated passes along the film. A carriage that returns to
// a frame lands a fraction of a line or a line or two off; a pass is matched
// to the first one by its profile along the film (the mean of a few bands of
// green samples across the line, one value per band and line) at sub-line
// precision.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumbra {

constexpr int kProfileBands = 8;
// The largest offset looked for, in lines: twice what a stepper carriage
// misses by, and the most the virtual scanner models.
constexpr int kMaxLineOffset = 16;

// Profile values of lines [first, first + lines), kProfileBands per line.
struct LineProfile {
  int first = 0;
  std::vector<float> values;
  int lines() const { return static_cast<int>(values.size() / kProfileBands); }
  const float* at(int line) const { return &values[static_cast<size_t>(line - first) * kProfileBands]; }
};

// The band means of the green samples of one line of pixels (R, G, B
// interleaved, bytes_per_sample 1 or 2) from pixel first_pixel to pixel
// pixels - 1, into out[kProfileBands].
void GreenBandMeans(const uint8_t* line, int bytes_per_sample, int first_pixel, int pixels,
                    float* out);

struct LineOffset {
  double lines = 0;    // the pass shows at line L what the reference shows at L + lines
  bool found = false;  // false: the profiles hold too little structure to tell
};

// The offset at which pass matches reference, within +-max_shift lines, to a
// sixteenth of a line and finer (a parabola through the best fit and its
// neighbours). Compared over the lines of pass whose shifted lines all lie
// inside the reference; without a clear best fit (a profile with no edges
// along the film), not found and 0.
LineOffset FindLineOffset(const LineProfile& reference, const LineProfile& pass, int max_shift);

// The four weights of cubic convolution (a = -0.5) for a position a fraction
// f (0 <= f < 1) past a sample: for the samples at -1, 0, 1 and 2.
void CubicWeights(double f, float w[4]);

}  // namespace lumbra
