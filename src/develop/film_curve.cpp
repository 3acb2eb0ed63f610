#include "develop/film_curve.h"

#include <algorithm>
#include <cmath>

namespace lumbra {

namespace {

// The narrowest density range a channel is stretched over: a frame with
// less (an unexposed one, say) is not blown up into noise.
constexpr double kMinRange = 0.15;
// The scene ranges the two guesses may give together, in decades.
constexpr double kMinDecades = 1.0, kMaxDecades = 3.5;
// The smallest sample a density is taken of: samples are never below 1.
constexpr double kFloorSample = 1.0;
// A slide's white lies at least this far above its black (16-bit scale).
constexpr double kMinSlideRange = 64.0;

double Median(std::vector<float>& v) {
  return v.empty() ? 0.0 : Percentile(v, 0.5);
}

// The density of a block's mean, from a table of every whole sample made
// once: a mean differs from its nearest whole sample by far less than the
// noise.
float BlockDensity(float sample) {
  static const std::vector<float> table = [] {
    std::vector<float> t(65536);
    for (int v = 0; v < 65536; ++v) t[v] = static_cast<float>(SampleDensity(v));
    return t;
  }();
  return table[static_cast<int>(std::clamp(sample, 0.0f, 65535.0f) + 0.5f)];
}

}  // namespace

double SampleDensity(double sample) { return -std::log10(std::max(sample, kFloorSample) / 65535.0); }

bool NegativeCurve(const BlockSamples& blocks, int channels, const double* base_density,
                   FilmCurve* curve) {
  const size_t n = blocks.Count();
  if (n == 0) return false;
  channels = channels == 1 ? 1 : 3;
  std::vector<float> keys(n);
  std::vector<float> density(n * 3);
  for (size_t b = 0; b < n; ++b) {
    float key = 0;
    for (int c = 0; c < channels; ++c) {
      density[3 * b + c] = BlockDensity(blocks.At(b)[c]);
      key += density[3 * b + c];
    }
    keys[b] = key;
  }
  // The least and the most dense blocks by their total density: the scene's
  // black and white, each channel at the median of those blocks.
  const float lo = Percentile(keys, kNegativePointShare);
  const float hi = Percentile(keys, 1.0 - kNegativePointShare);
  std::vector<float> black[3], white[3];
  for (size_t b = 0; b < n; ++b) {
    for (int c = 0; c < channels; ++c) {
      if (keys[b] <= lo) black[c].push_back(density[3 * b + c]);
      if (keys[b] >= hi) white[c].push_back(density[3 * b + c]);
    }
  }
  curve->film = channels == 1 ? DevelopFilm::kBwNegative : DevelopFilm::kColourNegative;
  curve->channels = channels;
  for (int c = 0; c < 3; ++c) {
    const int k = c < channels ? c : 0;
    double b = Median(black[k]), w = Median(white[k]);
    // Nothing on the film is clearer than the film itself.
    if (base_density) b = std::max(b, base_density[k]);
    w = std::max(w, b + kMinRange);
    curve->black[c] = b;
    curve->white[c] = w;
  }
  const double range = curve->white[channels == 3 ? 1 : 0] - curve->black[channels == 3 ? 1 : 0];
  curve->decades =
      std::clamp(std::sqrt(kTypicalSceneDecades * range / kNominalGamma), kMinDecades, kMaxDecades);
  return true;
}

bool SlideCurve(const BlockSamples& blocks, FilmCurve* curve) {
  const size_t n = blocks.Count();
  if (n == 0) return false;
  double black = 65535, white = 0;
  std::vector<float> v(n);
  for (int c = 0; c < 3; ++c) {
    for (size_t b = 0; b < n; ++b) v[b] = blocks.At(b)[c];
    black = std::min<double>(black, Percentile(v, kSlideClipShare));
    white = std::max<double>(white, Percentile(v, 1.0 - kSlideClipShare));
  }
  white = std::max(white, black + kMinSlideRange);
  curve->film = DevelopFilm::kSlide;
  curve->channels = 3;
  for (int c = 0; c < 3; ++c) {
    curve->black[c] = black;
    curve->white[c] = white;
  }
  return true;
}

double SceneLight(const FilmCurve& curve, int c, double sample) {
  if (curve.film == DevelopFilm::kSlide)
    return std::clamp((sample - curve.black[c]) / (curve.white[c] - curve.black[c]), 0.0, 1.0);
  const double x = (SampleDensity(sample) - curve.black[c]) / (curve.white[c] - curve.black[c]);
  return std::clamp(std::pow(10.0, curve.decades * (x - 1.0)), 0.0, 1.0);
}

void BwWeights(const BlockSamples& blocks, double weights[3]) {
  const size_t n = blocks.Count();
  double range[3], sum = 0;
  std::vector<float> d(n);
  for (int c = 0; c < 3; ++c) {
    for (size_t b = 0; b < n; ++b) d[b] = BlockDensity(blocks.At(b)[c]);
    range[c] = n ? std::max(0.01, static_cast<double>(Percentile(d, 1.0 - kNegativePointShare) -
                                                      Percentile(d, kNegativePointShare)))
                 : 1.0;
    sum += range[c];
  }
  for (int c = 0; c < 3; ++c) weights[c] = range[c] / sum;
}

BlockSamples MixBlocks(const BlockSamples& blocks, const double weights[3]) {
  BlockSamples mixed;
  mixed.rgb.resize(blocks.rgb.size());
  for (size_t b = 0; b < blocks.Count(); ++b) {
    const float* p = blocks.At(b);
    const float v = static_cast<float>(weights[0] * p[0] + weights[1] * p[1] + weights[2] * p[2]);
    for (int c = 0; c < 3; ++c) mixed.rgb[3 * b + c] = v;
  }
  return mixed;
}

}  // namespace lumbra
