// The measures of a developed chart, as a photographer reads them: CIELAB
// (D65) of the grey wedge's steps and of the colour patches against the
// scene's own colours (sRGB primaries, linear light).
#pragma once
#include <functional>
#include <string>

#include "develop/film_scene.h"

namespace lumbra::test {

struct ChartFigures {
  double grey_ab = 0;     // largest |a*| or |b*| of the wedge from 3 % to 90 % of white
  bool monotonic = true;  // no wedge step darker than the one before (beyond noise)
  double white_L = 0;     // the white step's L*
  double dark_L = 0;      // the darkest step's L*
  double median_dL = 0;   // median |L* - the scene's L*| over the wedge
  double median_dE = 0;   // median CIEDE2000 of the colour patches
  double worst_hue = 0;   // largest hue difference of a patch, degrees
  std::string Describe() const;
};

// The mean sRGB-encoded colour (0..1 per channel) of a picture over a
// rectangle of the film picture, in film cells (px along, py across), left
// a fifth of its size inside on every side.
using RegionColour = std::function<void(double px0, double px1, double py0, double py1, double rgb[3])>;

// Measures the chart of frame 1 (index 0) in a developed picture; grey: a
// black-and-white picture, whose patches are not measured.
ChartFigures MeasureChart(const RegionColour& colour, const vscan::Film& film, bool grey);
ChartFigures MeasureChart(ShotFrame& frame, const vscan::Film& film, bool grey);

// The mean sRGB-encoded colour (0..1) of a box of a developed frame.
void MeanColour(ShotFrame& frame, const PictureBox& box, double rgb[3]);

}  // namespace lumbra::test
