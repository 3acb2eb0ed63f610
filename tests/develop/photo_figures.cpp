/*
 * Measures how far a developed frame's colours lie from a photograph, block by block. The
 * ShotFrame overload wraps MeanColour over a film box as a RegionColour callback for the general
 * overload. That overload reads the TIFF, averages each block as linear light, asks the callback
 * for the colour over the matching film cells, and averages CIEDE2000 over the whole blocks.
 */
#include "develop/photo_figures.h"

#include <cmath>

#include "develop/film_measure.h"
#include "support/cielab.h"
#include "support/files.h"
#include "support/tiff_image.h"

namespace lumbra::test {

std::string PhotographPath() { return SourcePath("tests/develop/data/coffee.tif"); }

double PhotographDeltaE(ShotFrame& frame, const std::string& path, int block) {
  return PhotographDeltaE(
      [&](double px0, double px1, double py0, double py1, double rgb[3]) {
        MeanColour(frame, frame.BoxOf(px0, px1, py0, py1, 0.0), rgb);
      },
      path, block);
}

double PhotographDeltaE(const RegionColour& colour, const std::string& path, int block) {
  const TiffImage photo = ReadTiff(path);
  if (!photo.ok || photo.bits != 8 || photo.samples != 3) return -1;
  const double cells_x = vscan::kPictureWidth / photo.width, cells_y = vscan::kPictureHeight / photo.length;
  double sum = 0;
  int n = 0;
  // Only whole blocks count: a width of 100 with block 30 covers pixels 0..89.
  for (uint32_t by = 0; by + block <= photo.length; by += block) {
    for (uint32_t bx = 0; bx + block <= photo.width; bx += block) {
      double scene[3] = {0, 0, 0};
      // Scaling by 16/4095 maps 255 to about 0.996 before the 2.2 power.
      for (uint32_t y = by; y < by + block; ++y)
        for (uint32_t x = bx; x < bx + block; ++x)
          for (int c = 0; c < 3; ++c) scene[c] += std::pow(photo.At(x, y, c) * 16 / 4095.0, 2.2);
      for (double& s : scene) s /= block * block;
      double rgb[3];
      colour(bx * cells_x, (bx + block) * cells_x, by * cells_y, (by + block) * cells_y, rgb);
      sum += DeltaE2000(LabOfEncoded(rgb), LabOfLinear(scene));
      ++n;
    }
  }
  // A photograph smaller than one block also gives -1.
  return n ? sum / n : -1;
}

}  // namespace lumbra::test
