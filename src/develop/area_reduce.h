// A picture made smaller by area averaging: each output pixel is the mean of
// the input area it covers, the input pixels its edges cut counted by the
// part that lies inside. The output grid is exact at any factor, whole or
// not: output pixel i covers input [i * factor, (i + 1) * factor), so a
// picture reduced from 4000 dpi to 300 (a factor of 13.33) puts every pixel
// where 300 dpi puts it. Averaging also lowers the noise, by about the
// factor. Output pixels whose area runs past the picture's edge are the
// mean of the part inside.
//
// Samples are light as the scanner measured it, linear, and their mean is
// the area's light. Samples that carry the sRGB transfer curve (a picture
// developed into a finished positive) are averaged as light too: decoded,
// averaged and encoded again. Their plain mean would darken every fine,
// contrasty detail (a black and white pair of lines comes out at code 0.5,
// which is light 0.21 rather than 0.5).
#pragma once
#include <cstdint>
#include <vector>

namespace lumbra {

// The input span and weights of output pixels first .. first + count - 1
// along one axis of an input of size pixels.
class AreaAxis {
 public:
  AreaAxis() = default;
  AreaAxis(double factor, int first, int count, int size);

  int count() const { return static_cast<int>(begin_.size()); }
  // Input pixels [Begin(i), End(i)) make output pixel first + i; their
  // weights, in that order, sum to 1.
  int Begin(int i) const { return begin_[i]; }
  int End(int i) const { return end_[i]; }
  const double* Weights(int i) const { return weights_.data() + offset_[i]; }

 private:
  std::vector<int> begin_, end_, offset_;
  std::vector<double> weights_;
};

// The sRGB transfer curve for samples of 0 .. top (255 or 65535): each
// code's light, and back to the code whose light is nearest.
class SrgbLight {
 public:
  // For 8-bit (bytes 1) or 16-bit samples; made once.
  static const SrgbLight& Of(int bytes);
  double Linear(uint16_t code) const { return linear_[code]; }
  uint16_t Encode(double linear) const;

 private:
  explicit SrgbLight(int top);
  std::vector<double> linear_;
};

// Output row j of y (x.count() pixels of channels interleaved samples into
// out) from the input rows it needs: rows[k] is input row y.Begin(j) + k,
// each with at least x.End(x.count() - 1) pixels. With srgb the samples
// carry that curve and are averaged as light.
void ReduceRow(const AreaAxis& x, const AreaAxis& y, int j, const uint16_t* const* rows,
               int channels, uint16_t* out, const SrgbLight* srgb = nullptr);

// A whole picture of width x height pixels (channels interleaved samples,
// rows one after the other) reduced by factor: output pixels x0 .. x0 +
// out_width - 1 of rows y0 .. y0 + out_height - 1 into out, row after row.
void ReducePicture(const uint16_t* in, int width, int height, int channels, double factor, int x0,
                   int y0, int out_width, int out_height, uint16_t* out,
                   const SrgbLight* srgb = nullptr);

}  // namespace lumbra
