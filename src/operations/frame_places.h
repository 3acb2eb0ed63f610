// Where the frames of the holder in the scanner really lie (the word find):
// looked for in a thumbnail of the holder, once per holder, and used by
// every frame scan until the holder may have changed (job/holder_settings.h).
#pragma once

namespace lumbra {

// Finds the frames in the thumbnail the scan buffer holds, of a holder of
// that type, and keeps their places; says on the notice handle how far each
// lies from its nominal place, or that it was not found and keeps that.
void FindFramePlacesInScan(int holder);

// With find on and nothing known about this holder: reads a thumbnail (no
// file) and finds the frames in it. 0; -1 when the operation ends here (an
// abort, a failed read: the frames stay unknown).
int LookForFrames(int holder);

// Where a frame scan of frame frame_index (from 0) reads: the window's end
// at the frame's place as found, with find on and the place known, else at
// its nominal place; -1 when the holder has no such frame.
int FrameScanPosition(int holder, int frame_index);

}  // namespace lumbra
