// The image area of a frame scan: the part of the picture inside the frame's
// edges against the surround (film_surround.h), found along the film (the
// gaps between negatives, the mount before and after a slide) and across it
// (the film's edges, the mount above and below), and the cut of a scan
// buffer to it.
//
// Only surround that reaches the picture's border, or lies near it after a
// sliver of the next frame, is cut away: a dark band inside an image is
// never taken for a gap, so the cut does not go into the image. A side with
// no such surround (the scan begins inside the image) stays as it is.
#pragma once
#include <cstdint>

#include "develop/film_surround.h"
#include "develop/picture_view.h"

namespace lumbra {

struct ImageArea {
  // The picture to keep: lines [line0, line1), pixels [pixel0, pixel1), the
  // margin included.
  uint32_t line0 = 0, line1 = 0, pixel0 = 0, pixel1 = 0;
  // Which edges were found: the first lines', the last lines', the first
  // pixels', the last pixels'. One not found leaves that side whole.
  bool edge[4] = {false, false, false, false};
  bool any() const { return edge[0] || edge[1] || edge[2] || edge[3]; }
};

// Surround is kept for margin pixels beyond each edge found, so that the
// image's own edge stays whole.
ImageArea FindImageArea(const PictureView& view, Surround surround, uint32_t margin);

// Cuts the picture in the buffer to area in place: the lines of the area
// move to the buffer's start, each keeping its reference pixels (the view's
// first_pixel) and then only the area's pixels. Returns the bytes of a line
// after the cut.
uint32_t CutToArea(const PictureView& view, const ImageArea& area);

}  // namespace lumbra
