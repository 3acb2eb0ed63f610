/*
 * Implements the piecewise sRGB encode and decode; both clamp their input to 0..1 first, so
 * out-of-range values land at the curve's ends.
 */
#include "develop/transfer_curve.h"

#include <algorithm>
#include <cmath>

namespace lumbra {

double SrgbEncode(double linear) {
  linear = std::clamp(linear, 0.0, 1.0);
  return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

double SrgbDecode(double encoded) {
  encoded = std::clamp(encoded, 0.0, 1.0);
  return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

}  // namespace lumbra
