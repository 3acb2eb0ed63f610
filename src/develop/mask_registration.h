// Where the defects found in the infrared pass lie in the colour picture.
// The infrared pass is a scan of its own, and a carriage that returns to a
// frame lands a line or two off; colour film shows nothing in the infrared
// but the defects themselves, so they are matched on their own: at the right
// offset the colour picture is darker under the defects than in a ring just
// around them, at a wrong one the two are alike.
#pragma once

#include "develop/bit_mask.h"
#include "develop/picture_view.h"

namespace lumbra {

struct MaskOffset {
  int lines = 0;       // defect at infrared line y lies at picture line y + lines
  bool found = false;  // false: no offset stands out (no defects, or none seen in colour)
  double ratio = 1;    // picture under the defects over the ring around them, at the offset
  // The neighbouring offset that fits next best, -1 or +1 line from lines
  // (0 when it cannot be told): a carriage that lands a fraction of a line
  // off leaves the defects between the two.
  int side = 0;
};

// The offset within +-max_shift lines; -1 without memory for the work.
int FindMaskOffset(const BitMask& core, const PictureView& picture, int max_shift, MaskOffset* offset);

}  // namespace lumbra
