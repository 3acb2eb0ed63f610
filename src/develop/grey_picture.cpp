/*
 * Makes a colour picture grey in place: tables are built once, one giving each possible sample
 * value's light and one on a 65537-step grid giving light back as an encoded 16-bit value. Each
 * pixel's light is then the luminance-weighted sum of its three decoded samples, written to all
 * three.
 */
#include "develop/grey_picture.h"

#include <cmath>
#include <vector>

#include "develop/transfer_curve.h"

namespace lumbra {

namespace {

constexpr double kLuminance[3] = {0.2126, 0.7152, 0.0722};

}  // namespace

void GreyInPlace(const PictureView& view, bool srgb_encoded) {
  const uint32_t pixels = view.pixels();
  const int entries = view.bytes_per_sample == 1 ? 256 : 65536;
  const double max = entries - 1;
  // Decoded light of every sample value, and the way back on a fine grid.
  std::vector<float> decoded(entries);
  for (int v = 0; v < entries; ++v)
    decoded[v] = static_cast<float>(srgb_encoded ? SrgbDecode(v / max) : v / max);
  constexpr int kSteps = 1 << 16;
  std::vector<uint16_t> encode(kSteps + 1);
  for (int i = 0; i <= kSteps; ++i) {
    const double light = double(i) / kSteps;
    encode[i] = static_cast<uint16_t>(std::lround((srgb_encoded ? SrgbEncode(light) : light) * 65535.0));
  }
  for (uint32_t y = 0; y < view.lines; ++y) {
    for (uint32_t x = 0; x < pixels; ++x) {
      double light = 0;
      for (int c = 0; c < 3; ++c) {
        const uint32_t v = view.Get(y, x, c);
        // Get gives samples on the 16-bit scale, so an 8-bit sample (257 times its byte) is
        // divided by 257 to get back its table index.
        light += kLuminance[c] * decoded[view.bytes_per_sample == 1 ? v / 257 : v];
      }
      // The weights add up to 1, so light stays within 0..1; the min keeps rounding from reaching
      // past encode's last entry, kSteps.
      const uint32_t grey = encode[static_cast<int>(std::lround(std::min(light, 1.0) * kSteps))];
      for (int c = 0; c < 3; ++c) view.Put(y, x, c, grey);
    }
  }
}

}  // namespace lumbra
