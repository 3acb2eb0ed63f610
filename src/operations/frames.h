// The frames of each film holder, as the frame scan finds them.
#pragma once

namespace lumbra {

// How many frames the holder type (job/holder.h) has; 0 without a holder.
int FrameCount(int holder);
// The carriage position (units of MOVE POSITION) at which frame frame_index
// (from 0) of the holder ends; -1 when the holder has no such frame.
int FramePosition(int holder, int frame_index);
// A frame window runs this many carriage units back from its position.
constexpr int kFrameWindowUnits = 472;

}  // namespace lumbra
