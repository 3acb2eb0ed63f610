// Film frames shot and scanned in memory, by the virtual scanner's own
// physics (vscan/film.h, stock.h): a scene (the test chart, or a photograph)
// on a film stock, exposed as asked, read as the calibrated scanner reads it,
// with the sensor's noise. Small: a picture cell stands for `scale` film cells
// both ways. Around the picture lies unexposed film (negatives) or the
// holder's mount (slides), as in a frame scan.
#pragma once
#include <cstdint>
#include <vector>

#include "develop/film_samples.h"
#include "develop/picture_view.h"
#include "film.h"

namespace lumbra::test {

// How the scanner was calibrated: the negative tuning brings the film base
// to 64000, the positive tuning the clear light path to 62000.
enum class Calibration { kNegative, kPositive };

struct ShotFrame {
  int scale = 8;
  uint32_t gap = 0, rebate = 0;  // lines before and pixels beside the picture
  uint32_t lines = 0, pixels = 0;
  int reference = 2;             // reference pixels at the start of each line
  int bytes = 2;                 // per sample: 2 (16-bit) or 1 (8-bit)
  std::vector<uint8_t> buffer;

  PictureView View();
  // The picture, and a rectangle of it in film cells (px along, py across),
  // shrunk by inset of its size on each side.
  PictureBox Picture() const;
  PictureBox BoxOf(double px0, double px1, double py0, double py1, double inset) const;
  // The film around the picture: the two gaps along and the two rebates across.
  std::vector<PictureBox> Surround() const;
};

struct Shot {
  vscan::Film film;
  Calibration calibration = Calibration::kNegative;
  int scale = 8;
  int bytes = 2;
  uint32_t seed = 1;
};

// The chart of frame 1, or the picture when given (loaded for shot.film).
ShotFrame ShootChart(const Shot& shot);
ShotFrame ShootPicture(const Shot& shot, const vscan::FilmPicture& picture);

}  // namespace lumbra::test
