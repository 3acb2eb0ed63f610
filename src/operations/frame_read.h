// What every read of one frame scan shares: the frame's carriage position,
// the direction, and the window. A frame scan reads the whole frame; tests
// read a part of it the same way.
#pragma once

#include "output/output_space.h"

namespace lumbra {

struct FrameRead {
  int position = 0;     // carriage position of the frame (its window ends there)
  int frame_value = 0;  // SET FRAME of the reads: 0 forward, 1 reverse
  int x = 0, width = 4000, length = 5904;  // the window, in 1/4000 inch, at 4000 lpi
  int frame_number = 0;  // from 1, for the pictures' descriptions; 0 unknown
};

// The read of a frame as the room check of its files sees it: at 4000 lpi a
// line per 1/4000 inch of the window's length, a pixel per 1/4000 inch of
// its width.
inline ReadGeometry FrameGeometry(const FrameRead& read = FrameRead{}) {
  return ReadGeometry{static_cast<uint64_t>(read.length), static_cast<uint64_t>(read.width)};
}

}  // namespace lumbra
