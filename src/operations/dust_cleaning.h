// Cleaning the colour picture in the scan buffer with the defects of the
// infrared pass: the defects are placed on the picture (the infrared pass
// may lie a line or two off), grown by a margin into the soft rim around
// them, and their pixels filled from the picture around them.
// Black-and-white film is left as it is: its silver image is dark in the
// infrared as dust is.
#pragma once

#include "operations/infrared_pass.h"

namespace lumbra {

// Pixels the mask may grow by around each defect, into its rim.
constexpr int kDefectMargin = 2;

struct CleaningReport {
  bool cleaned = false;
  int offset = 0;             // lines between the infrared pass and the picture
  uint64_t filled = 0;        // pixels filled
  uint64_t pixels = 0;        // pixels of the picture
};

// Cleans g.scan_record's picture with infrared's defects, saying on the
// notice handle what it did or why it did not. mask, when given, receives
// the pixels filled. 0, or -1 when memory for the work could not be had
// (noticed; the picture is left as it is).
int CleanPicture(const InfraredPass& infrared, CleaningReport* report, BitMask* mask = nullptr);

}  // namespace lumbra
