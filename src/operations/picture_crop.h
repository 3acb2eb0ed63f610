// The word crop on a frame scan: the picture in the scan buffer cut to the
// frame's image (develop/image_area.h) before it becomes files, so that the
// TIFF, a raw file written after the read and a host reading the buffer all
// get the cut picture. The cut works on the film as scanned, before any
// conversion: the base and the mount are told apart from the image by the
// film's own transmission there.
#pragma once

#include "operations/infrared_pass.h"

namespace lumbra {

// A cut in the picture's terms (as the TIFF shows it): the columns [x0, x1)
// and rows [y0, y1) of the uncut picture that were kept.
struct PictureCut {
  bool made = false;
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

// Cuts the registered picture in the scan buffer of frame number frame
// (from 1) of a holder of that type, with a few pixels' margin, and says on
// the notice handle what it did; a picture whose edges are not found is left
// as it is, with a note.
PictureCut CropPicture(int frame, int holder);

// Cuts the frame's infrared picture, in its file or held in memory, as the
// colour picture was cut, so that the two still lie on each other.
void CutInfrared(InfraredPass* infrared, const PictureCut& cut);

}  // namespace lumbra
