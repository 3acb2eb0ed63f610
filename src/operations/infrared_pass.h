// The infrared pass of a frame scan: the visible lamp off and the infrared
// one on, the frame read once more with the same window, position and
// direction and the exposure of the infrared tuning (made first when none
// is in force). It comes before the colour passes, so that its picture and
// its defects are done with before the colour picture is read: a frame scan
// then never holds more than one scan buffer. The visible lamp warms again
// afterwards.
#pragma once

#include "develop/bit_mask.h"
#include "develop/defect_mask.h"
#include "operations/frame_read.h"
#include "output/infrared_picture.h"

namespace lumbra {

struct InfraredPass {
  InfraredFile picture;  // the infrared picture, until it gets its name
  BitMask defects;       // in the infrared pass's lines
  BitMask rim;           // the defects with their soft rims, as far as they reach
  DefectCount count;
  bool looked = false;   // defects were looked for
};

// Reads the infrared pass; writes its picture into folder when keep_picture,
// finds its defects when find_defects. Leaves the carriage at the frame and
// the visible lamp on and warm. 0, or -1 when the operation ends here (an
// abort or a fatal read, reported; the frame is not scanned).
int ReadInfraredPass(const FrameRead& read, const char* folder, bool keep_picture, bool find_defects,
                     InfraredPass* out);

}  // namespace lumbra
