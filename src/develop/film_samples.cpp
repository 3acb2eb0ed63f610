/*
 * Turns a region of the picture into averaged colour blocks and ranks values by percentile.
 * SampleBlocks first clips the box with ClipBox, then appends three floats (mean R, G, B) per
 * block to out. Percentile picks one order statistic from a set of such values.
 */
#include "develop/film_samples.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace lumbra {

namespace {
typedef uint16_t __attribute__((may_alias)) Alias16;
}  // namespace

// Only the far edges are clipped to the view; any box left empty comes back as a default box.
PictureBox ClipBox(const PictureView& view, PictureBox box) {
  box.line1 = std::min(box.line1, view.lines);
  box.pixel1 = std::min(box.pixel1, view.pixels());
  if (box.Empty()) return PictureBox{};
  return box;
}

void SampleBlocks(const PictureView& view, PictureBox box, size_t target, BlockSamples* out) {
  box = ClipBox(view, box);
  if (box.Empty() || target == 0) return;
  const uint64_t lines = box.line1 - box.line0, pixels = box.pixel1 - box.pixel0;
  // Blocks of up to 16 pixels along a line; lines skipped only as far as
  // needed to stay near the target.
  const uint32_t block = static_cast<uint32_t>(std::clamp<uint64_t>(pixels / 256, 1, 16));
  // Pixels at a line's end that do not fill a whole block are left out.
  const uint64_t per_line = pixels / block;
  // E.g. 4000 pixels by 6000 lines, target 30000: block 15, per_line 266, step 6000 x 266 / 30000
  // = 53.
  const uint32_t step =
      static_cast<uint32_t>(std::max<uint64_t>(1, lines * per_line / std::max<size_t>(target, 1)));
  // out is appended to, never cleared.
  out->rgb.reserve(out->rgb.size() + 3 * per_line * (lines / step + 1));
  const float inverse = 1.0f / static_cast<float>(block);
  // Starting half a step in centres the sampled lines within the box.
  for (uint32_t y = box.line0 + step / 2; y < box.line1; y += step) {
    for (uint64_t b = 0; b < per_line; ++b) {
      const uint32_t x0 = box.pixel0 + static_cast<uint32_t>(b * block);
      uint32_t sum[3] = {0, 0, 0};
      if (view.bytes_per_sample == 2) {
        // The samples of the block side by side, read where they lie.
        const Alias16* p = reinterpret_cast<const Alias16*>(view.At(y, x0, 0));
        for (uint32_t k = 0; k < 3 * block; k += 3) {
          sum[0] += p[k];
          sum[1] += p[k + 1];
          sum[2] += p[k + 2];
        }
      } else {
        for (uint32_t x = x0; x < x0 + block; ++x)
          for (int c = 0; c < 3; ++c) sum[c] += view.Get(y, x, c);
      }
      for (int c = 0; c < 3; ++c) out->rgb.push_back(static_cast<float>(sum[c]) * inverse);
    }
  }
}

// values is a copy, so nth_element's reordering leaves the caller's vector as it was.
float Percentile(std::vector<float> values, double share) {
  if (values.empty()) return 0;
  const size_t n = values.size();
  // E.g. 1000 values at share 0.005 give k = 5; share 1 would give 1000, clamped to 999.
  const size_t k = std::min(n - 1, static_cast<size_t>(std::clamp(share, 0.0, 1.0) * static_cast<double>(n)));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
  return values[k];
}

}  // namespace lumbra
