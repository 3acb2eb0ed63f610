// Filling the pixels of a defect mask from the picture around them. Each
// masked pixel looks along eight lines through it (every 22.5 degrees) for
// the nearest unmasked pixels on either side, and takes the value between
// them where they agree: an edge that crosses a hair or a speck runs on
// through it, because along the edge both ends see the same side of it,
// and a smooth area is filled with the mean of every direction.
#pragma once

#include "develop/bit_mask.h"
#include "develop/picture_view.h"

namespace lumbra {

// Looks this far along each line at most, in pixels: beyond the largest
// speck's radius with the mask's margin.
constexpr int kInpaintReach = 96;

// Fills the pixels that mask (lines x view pixels) marks. A pixel with no
// unmasked pixel within reach in any direction keeps its value. Returns the
// number of pixels filled.
uint64_t Inpaint(const PictureView& picture, const BitMask& mask);

}  // namespace lumbra
