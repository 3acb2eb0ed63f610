// The word crop on a frame scan: the picture in the scan buffer cut to the
// frame's image (develop/image_area.h) before it becomes files, so that the
// TIFF, a raw file written after the read and a host reading the buffer all
// get the cut picture. The cut works on the film as scanned, before any
// conversion: the base and the mount are told apart from the image by the
// film's own transmission there.
#pragma once

namespace lumbra {

// Cuts the registered picture in the scan buffer of frame number frame
// (from 1) of a holder of that type, with a few pixels' margin, and says on
// the notice handle what it did; a picture whose edges are not found is left
// as it is, with a note.
void CropPicture(int frame, int holder);

}  // namespace lumbra
