// What a picture stage measures a film frame on: the means of small blocks of
// pixels, one per colour, taken from a box of the picture. Blocks rather than
// pixels, so that noise does not decide a percentile; and only every few
// lines of a large box, so that measuring costs a small part of a pass over
// the picture.
#pragma once
#include <cstdint>
#include <vector>

#include "develop/picture_view.h"

namespace lumbra {

// Lines [line0, line1) and pixels [pixel0, pixel1) of a picture view.
struct PictureBox {
  uint32_t line0 = 0, line1 = 0;
  uint32_t pixel0 = 0, pixel1 = 0;
  bool Empty() const { return line1 <= line0 || pixel1 <= pixel0; }
};

// The box cut to the view; empty when nothing of it lies inside.
PictureBox ClipBox(const PictureView& view, PictureBox box);

// Means of the blocks, 3 per block (R, G, B) on the 16-bit scale.
struct BlockSamples {
  std::vector<float> rgb;
  size_t Count() const { return rgb.size() / 3; }
  const float* At(size_t block) const { return &rgb[3 * block]; }
};

// Samples the box in blocks of a few pixels along a line, on every line or
// on every few lines, so that about `target` blocks come out of a large box
// (all lines of a small one). Appends to out.
void SampleBlocks(const PictureView& view, PictureBox box, size_t target, BlockSamples* out);

// The value below which share (0..1) of values lie (nearest rank); 0 for none.
float Percentile(std::vector<float> values, double share);

}  // namespace lumbra
