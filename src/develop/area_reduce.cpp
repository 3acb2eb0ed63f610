/*
 * ReducePicture works one output row at a time. For each row it gathers pointers to the input rows
 * that row covers and passes them to ReduceRow. ReduceRow has SumRow add up the weighted samples,
 * either as plain values or as light decoded through an SrgbLight table, then rounds each sum or
 * encodes it back to a code. An AreaAxis keeps every pixel's weights in one flat vector, and
 * offset_ marks where each pixel's run starts. The two SrgbLight tables are built once, on first
 * use.
 */
#include "develop/area_reduce.h"

#include <algorithm>
#include <cmath>

namespace lumbra {

AreaAxis::AreaAxis(double factor, int first, int count, int size) {
  begin_.resize(count);
  end_.resize(count);
  offset_.resize(count);
  for (int i = 0; i < count; ++i) {
    // The output pixel's edges in input pixels, kept within the input; an
    // output pixel wholly outside takes the nearest input pixel.
    double lo = std::clamp((first + i) * factor, 0.0, static_cast<double>(size));
    double hi = std::clamp((first + i + 1) * factor, 0.0, static_cast<double>(size));
    // An output pixel lying wholly past the input clamps both edges to size. For example, with
    // size 100, factor 2 and first + i = 60, lo = hi = 100. lo then becomes 99 and hi 100, giving
    // the single weight 1 on pixel 99.
    if (hi <= lo) {
      lo = std::min(lo, size - 1.0);
      hi = lo + 1;
    }
    const int b = static_cast<int>(std::floor(lo));
    // At factor 13.33 and i = 0, lo = 0 and hi = 13.33, so b = 0 and e = 14. Pixels 0..12 each
    // weigh 1/13.33 and pixel 13 weighs 0.33/13.33. The max keeps the span at least one pixel.
    const int e = std::max(b + 1, static_cast<int>(std::ceil(hi)));
    begin_[i] = b;
    end_[i] = e;
    offset_[i] = static_cast<int>(weights_.size());
    for (int k = b; k < e; ++k)
      weights_.push_back((std::min(hi, k + 1.0) - std::max(lo, static_cast<double>(k))) /
                         (hi - lo));
  }
}

SrgbLight::SrgbLight(int top) : linear_(static_cast<size_t>(top) + 1) {
  for (int v = 0; v <= top; ++v) {
    // The table rises with v, which the binary search in Encode relies on.
    const double e = static_cast<double>(v) / top;
    linear_[v] = e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4);
  }
}

const SrgbLight& SrgbLight::Of(int bytes) {
  // Any bytes value other than 1 gets the 16-bit table.
  static const SrgbLight eight(255), sixteen(65535);
  return bytes == 1 ? eight : sixteen;
}

uint16_t SrgbLight::Encode(double linear) const {
  // The first code at or above, or the one below it when that is nearer.
  const auto above = std::lower_bound(linear_.begin(), linear_.end(), linear);
  // A light at or below code 0's light gives 0.
  if (above == linear_.begin()) return 0;
  // A light above the top code's light gives the top code.
  if (above == linear_.end()) return static_cast<uint16_t>(linear_.size() - 1);
  const auto below = above - 1;
  // On a tie the code above wins.
  return static_cast<uint16_t>((linear - *below < *above - linear ? below : above) - linear_.begin());
}

namespace {

// The weighted sums of an output row, each sample taken as sample(value).
template <typename Sample>
void SumRow(const AreaAxis& x, const AreaAxis& y, int j, const uint16_t* const* rows, int channels,
            Sample sample, std::vector<double>* sum) {
  const int n = x.count();
  sum->assign(static_cast<size_t>(n) * channels, 0.0);
  const double* wy = y.Weights(j);
  // Input row y.Begin(j) + r takes the weight wy[r].
  for (int r = 0; r < y.End(j) - y.Begin(j); ++r) {
    const uint16_t* row = rows[r];
    for (int i = 0; i < n; ++i) {
      const double* wx = x.Weights(i);
      const uint16_t* p = row + static_cast<size_t>(x.Begin(i)) * channels;
      const int span = x.End(i) - x.Begin(i);
      for (int c = 0; c < channels; ++c) {
        double s = 0;
        for (int k = 0; k < span; ++k) s += wx[k] * sample(p[k * channels + c]);
        (*sum)[static_cast<size_t>(i) * channels + c] += wy[r] * s;
      }
    }
  }
}

}  // namespace

void ReduceRow(const AreaAxis& x, const AreaAxis& y, int j, const uint16_t* const* rows,
               int channels, uint16_t* out, const SrgbLight* srgb) {
  std::vector<double> sum;
  if (srgb) {
    SumRow(x, y, j, rows, channels, [srgb](uint16_t v) { return srgb->Linear(v); }, &sum);
    // Each sum is already light, so it is encoded straight back to the nearest code.
    for (size_t k = 0; k < sum.size(); ++k) out[k] = srgb->Encode(sum[k]);
    return;
  }
  SumRow(x, y, j, rows, channels, [](uint16_t v) { return static_cast<double>(v); }, &sum);
  for (size_t k = 0; k < sum.size(); ++k)
    out[k] = static_cast<uint16_t>(std::min(65535.0, sum[k] + 0.5));
}

void ReducePicture(const uint16_t* in, int width, int height, int channels, double factor, int x0,
                   int y0, int out_width, int out_height, uint16_t* out, const SrgbLight* srgb) {
  const AreaAxis x(factor, x0, out_width, width);
  const AreaAxis y(factor, y0, out_height, height);
  std::vector<const uint16_t*> rows;
  for (int j = 0; j < out_height; ++j) {
    rows.clear();
    // rows is cleared rather than rebuilt, so its storage is reused from one output row to the
    // next.
    for (int r = y.Begin(j); r < y.End(j); ++r)
      rows.push_back(in + static_cast<size_t>(r) * width * channels);
    ReduceRow(x, y, j, rows.data(), channels, out + static_cast<size_t>(j) * out_width * channels,
              srgb);
  }
}

}  // namespace lumbra
