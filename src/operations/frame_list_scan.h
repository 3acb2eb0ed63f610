// A scan of several frames in one go: every frame of the holder ("scan all"),
// or the frames a list names ("scan 2-5", "scan 1,3,6"), into numbered
// files in the order given.
//
// The holder is asked once and the list checked against it before the
// carriage moves: a frame the holder lacks refuses the whole list, with the
// reason on the notice handle. The lamp warms once, and the dark offsets are
// renewed once (again only when an exposure pass changes the speed); the
// carriage goes straight from one frame to the next. Each frame is read as
// `scan N` reads it, in the same direction, so its picture is the one a scan
// of that frame alone would make; the host's progress callback sees each
// frame begin and end as such a scan does, and the notice handle says
// "frame k of n" as each begins.
#pragma once

#include "job/frame_list.h"
#include "operations/frame_read.h"

namespace lumbra {

// Returns the result of CheckAbort at the end, as LUM_Scan does. Each frame
// is read with the window of window (the whole frame by default; a part of
// it for a test), at its own position and direction.
int ScanFrameList(const char* pattern, const FrameList& list, int auto_exposure,
                  const FrameRead& window = FrameRead{});

}  // namespace lumbra
