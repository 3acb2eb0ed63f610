// The steps of a frame scan from the focus to the files, shared by the scan
// of one frame (LUM_Scan) and of a frame list (frame_list_scan.h).
#pragma once

#include "operations/frame_read.h"
#include "output/output_names.h"

namespace lumbra {

// The focus window lies half a frame before the frame's end position.
constexpr int kFocusOffset = 236;

// The dark offsets a frame list renewed last, and at which speed.
struct DarkOffsets {
  bool renewed = false;
  int speed = 0;
};

// LUM_Scan with the window of window (its position and direction are the
// frame scan's own): the whole frame for LUM_Scan, a part for a test.
int ScanOneFrame(const char* pattern, int frame_index, int auto_exposure, const FrameRead& window);

// With the holder reported, the lamp warm and the head home: focuses on the
// frame whose window ends at where.position, reads where's window, makes the exposure pass when
// auto_exposure is set, renews the dark offsets (always when dark is null,
// else when they were last renewed at another speed), reads the frame with
// the cleaner steps, cuts it with crop on, and writes its files. 0 when the
// frame's files were made; -1 when a step point, an abort or a failure ended
// it. speed and shutter are left as the exposure pass set them.
int ReadFrame(const ScanPatterns& patterns, int frame_index, const FrameRead& where,
              int auto_exposure, DarkOffsets* dark);

}  // namespace lumbra
