// The further passes of a frame scan with passes N: after the first read,
// the frame is read N - 1 times more at the same position and in the same
// direction, each pass registered to the first and folded into the mean in
// the scan buffer.
#pragma once

#include "operations/frame_read.h"

namespace lumbra {

// The scan buffer holds the first pass as ReadScan left it, with the
// scanner's window and scan mode still those of that read. 0 when all
// passes are in; otherwise -1, the buffer released: an abort, or a fatal
// read (reported).
int ReadFurtherPasses(const FrameRead& read, int passes);

}  // namespace lumbra
