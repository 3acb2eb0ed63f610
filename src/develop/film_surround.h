// What lies around a frame's image on the film, told apart from the image:
// a negative's unexposed base (in the gaps between frames and along the
// edges of the strip) is brighter than any part of an image, since every
// exposure adds density to it; a slide's mount is darker than any part of
// the slide. Finding frames in a thumbnail and cropping a frame scan both
// work from that: a line of the picture that is surround nearly all along is
// not part of an image.
//
// Levels come from the picture itself, not from a calibration: the surround
// is the brightest (darkest) line or column of the part looked at, and a
// pixel counts as surround when it lies nearer that level than a quarter of
// the way (a fiftieth for a mount, whose darkest image areas lie close to
// it) to the picture's median, and beyond the spread of the surround's own
// noise.
#pragma once
#include <cstdint>
#include <vector>

#include "develop/picture_view.h"

namespace lumbra {

enum class Surround {
  kBrighter,  // negative film: unexposed base around the image
  kDarker,    // slides: the mount around the opening
};

// A part of a picture, read every line_step lines and every pixel_step
// pixels.
struct PictureArea {
  uint32_t line0 = 0, line1 = 0;    // lines [line0, line1)
  uint32_t pixel0 = 0, pixel1 = 0;  // pixels [pixel0, pixel1)
  uint32_t line_step = 1, pixel_step = 1;
};

struct SurroundLevel {
  Surround kind = Surround::kBrighter;
  double threshold = 0;   // on the sum of a pixel's three samples (16-bit scale each)
  bool distinct = false;  // the surround stands clearly apart from the picture
};

// A pixel's three samples added, each on the 16-bit scale.
inline uint32_t PixelSum(const PictureView& view, uint32_t line, uint32_t pixel) {
  return view.Get(line, pixel, 0) + view.Get(line, pixel, 1) + view.Get(line, pixel, 2);
}

inline bool SurroundLike(const SurroundLevel& level, uint32_t sum) {
  return level.kind == Surround::kBrighter ? sum >= level.threshold : sum <= level.threshold;
}

// The surround's level in the area, from its lines and its columns. Not
// distinct when the area shows no line or column of surround clearly apart
// from the rest (a blank frame, an area all image).
SurroundLevel MeasureSurround(const PictureView& view, const PictureArea& area, Surround kind);

// A line (or column) whose pixels are surround for at least this share is
// surround: dust or a scratch in a gap does not make it image, and an image
// line is image as long as a tenth of it shows something.
constexpr double kSurroundShare = 0.9;

// For every line of [area.line0, area.line1) (line_step is ignored), the
// share of its pixels of the area's columns (every pixel_step) that are
// surround.
void LineShares(const PictureView& view, const PictureArea& area, const SurroundLevel& level,
                std::vector<float>* shares);
// For every pixel of [area.pixel0, area.pixel1) (pixel_step is ignored), the
// share of the area's lines (every line_step) on which it is surround.
void PixelShares(const PictureView& view, const PictureArea& area, const SurroundLevel& level,
                 std::vector<float>* shares);

}  // namespace lumbra
