// Where the frames of a holder really lie, from a picture of the whole
// holder (the thumbnail): lines run along the film, pixels across it. Each
// frame is looked for near its nominal place: a frame's image is the run of
// lines between two edges against the surround (film_surround.h), the gaps
// between negative frames or the edges of a slide mount's opening, whose
// length is that of an image. When only one edge shows (the holder's end
// cuts the other off, or the image fades into the surround there), the
// image's nominal length places the frame from that edge; when none does (a
// blank frame, an overexposed strip end), the frame is not found.
#pragma once

#include "develop/film_surround.h"
#include "develop/picture_view.h"

namespace lumbra {

struct FrameSearch {
  Surround surround = Surround::kBrighter;
  double length = 0;              // the image's nominal length along the film, in lines
  double shortest = 0, longest = 0;  // image lengths taken between two edges, in lines
  double reach = 0;               // farthest a frame may lie from its nominal centre, in lines
  double band0 = 0.2, band1 = 0.8;  // the share of each line's pixels looked at, across
};

struct FoundFrame {
  int edges = 0;      // 2 both ends found, 1 one end (the other from the length), 0 not found
  double centre = 0;  // the image's centre, in lines (line k's centre at k)
  double start = 0, end = 0;  // its ends, in lines
};

// The search for 35 mm frames (images 36 mm long) in a picture of
// lines_per_mm lines per millimetre along the film: up to 3 mm from their
// nominal places; two edges 34.5 to 37.5 mm apart make a negative's image,
// 30 to 37 mm a slide mount's opening (mounts cut into the image by up to
// 3 mm on each side).
FrameSearch FilmFrameSearch(Surround surround, double lines_per_mm);

// Looks for count frames whose nominal centres (in lines) are nominal[i].
void FindFrames(const PictureView& view, const FrameSearch& search, const double* nominal, int count,
                FoundFrame* found);

}  // namespace lumbra
