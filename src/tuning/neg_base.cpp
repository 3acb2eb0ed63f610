/*
 * Finds the film base colour in a 16-bit thumbnail scan. Each examined line is reduced to three
 * channel means over 4000 interleaved pixels starting at first_sample, and a mean above its
 * channel's limit counts as 0. The brightest mean of each channel and the line with the largest
 * three-channel total are kept. Each line's means overwrite its first three samples, so the scan
 * buffer itself changes.
 */
#include <cstdint>

#include "job/globals.h"
#include "tuning/neg_tune.h"
#include "tuning/statistics.h"

namespace lumbra {
namespace {

constexpr int kImagePixels = 4000;

bool Examined(uint16_t y) { return (y >= 280 && y <= 300) || y >= 746; }

}  // namespace

BaseColour FindBaseColour(const ScanRecord& record) {
  BaseColour b = {};
  const uint16_t* samples = ScanSamples(record);
  const uint32_t n = record.bytes_per_scanline / 2;
  const int32_t first = g.first_sample;
  // The three channels of 4000 pixels need first_sample + 12000 samples in one line.
  if (samples == nullptr || record.bits_per_sample != 16 || first < 0 ||
      static_cast<int64_t>(first) + 3 * kImagePixels > n)
    return b;
  uint16_t* buffer = const_cast<uint16_t*>(samples);
  const uint16_t lines = static_cast<uint16_t>(ScanLines(record));
  for (uint16_t y = 0; y < lines; ++y) {
    if (!Examined(y)) continue;
    uint16_t* line = buffer + static_cast<size_t>(y) * n;
    int32_t total = 0;
    for (int c = 0; c < 3; ++c) {
      // Stride 3 steps over interleaved RGB: with first_sample 9, green reads samples 10, 13, …
      // 12007.
      int32_t mean = MeanSamples(line + first + c, 3, kImagePixels);
      if (mean > kBaseLimit[c]) mean = 0;  // brighter than any film: a gap or the opening
      line[c] = static_cast<uint16_t>(mean);
      if (mean > b.base[c]) {
        b.base[c] = mean;
        b.base_line[c] = y;
      }
      total += mean;
    }
    if (total > b.best_total) {
      b.best_total = total;
      b.best_line = y;
    }
  }
  return b;
}

}  // namespace lumbra
