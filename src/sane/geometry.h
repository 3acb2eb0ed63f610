// Where the picture a SANE frontend asks for lies: the geometry options in
// millimetres within the frame, turned into pixels of the frame scan's
// picture (4000 dpi), of that picture reduced to a lower resolution, or of
// the thumbnail's (160 dpi).
//
// The frame's picture is the one `lumbra scan` writes: 5888 columns (the
// 5904 lines of the frame window less the 16 the colour registration uses
// up) by 4000 rows (the image cells across the film), 4000 dots per inch;
// the geometry options run over it from its top-left corner, x to the right.
// At a lower resolution D the frame is that picture reduced by 4000 / D
// (develop/area_reduce.h): pixel i covers pixels [i, i + 1) x 4000 / D of
// the 4000 dpi picture, so the same millimetres select the same film at any
// resolution, and the picture is ceil(5888 D / 4000) by D pixels.
//
// A preview is the thumbnail of the whole holder cut to the selected frame.
// The thumbnail is read at 160 lines per inch outwards from the holder's
// thumbnail origin, one picture column per line, frame 1 at the left; a
// carriage unit is 1/320 inch, so a column covers two units. Frame n's
// window runs 472 units back from its position, so its columns begin at
// (position - 472 - origin) / 2 and it is 236 wide. The origin is where the
// negative holder's thumbnail (1480 lines, 2960 units) must start for its
// end to meet the end of the last frame, 2996: unit 36. The rows of both
// pictures run across the film alike, 25 frame rows to one thumbnail row, so
// the same millimetres select the same part of the frame in both.
#pragma once

#include <sane/sane.h>

namespace lumbra::sane {

constexpr int kFrameDpi = 4000;
constexpr int kPreviewDpi = 160;
constexpr int kFrameWidth = 5888;   // pixels at 4000 dpi
constexpr int kFrameHeight = 4000;
constexpr int kThumbnailOrigin = 2996 - 2 * 1480;  // carriage units
constexpr int kThumbnailFrameColumns = 472 / 2;

// Columns [x0, x1) and rows [y0, y1) of a picture.
struct Crop {
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  int Width() const { return x1 - x0; }
  int Height() const { return y1 - y0; }
};

// The frame's size in millimetres: the ranges of the geometry options.
SANE_Fixed FrameWidthMm();
SANE_Fixed FrameHeightMm();

// The frame's picture at dpi (4000, 160 for the thumbnail, or a reduced
// resolution), in pixels.
int FrameWidth(int dpi);
int FrameHeight(int dpi);
// How many pixels of the 4000 dpi picture one pixel at dpi spans.
inline double ReductionFactor(int dpi) { return static_cast<double>(kFrameDpi) / dpi; }

// The part of the frame the geometry options (tl-x, tl-y, br-x, br-y, in
// millimetres; corners in either order) select, in pixels of a frame picture
// at dpi (4000, 160 for the preview, or a reduced resolution), at least one
// pixel.
Crop FrameCrop(const SANE_Fixed geometry[4], int dpi);

// The thumbnail column where frame frame_index (from 0) of the holder
// begins; -1 when the holder has no such frame.
int ThumbnailFrameColumn(int holder, int frame_index);

// The crop of an actual picture (width x height pixels): the frame scan's
// (preview false) or the thumbnail's, showing frame frame_index of holder.
// Kept within the picture and at least one pixel; empty when the picture
// has no pixel or the holder no such frame.
Crop PictureCrop(const SANE_Fixed geometry[4], bool preview, int holder, int frame_index,
                 int width, int height);

}  // namespace lumbra::sane
