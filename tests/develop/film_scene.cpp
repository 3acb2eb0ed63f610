/*
 * Simulates shooting and scanning a film frame into an in-memory buffer laid out as the scanner
 * delivers it: lines of reference pixels followed by picture pixels, three samples each. Shoot
 * sizes the frame from the picture size and scale, adds a border of surround, takes each inside
 * cell's transmission from a content callback, scales it to the calibrated count and adds seeded
 * sensor noise. ShootChart and ShootPicture only supply that callback. View, Picture, BoxOf and
 * Surround map the stored geometry back onto the buffer.
 */
#include "develop/film_scene.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "physics.h"

namespace lumbra::test {

PictureView ShotFrame::View() {
  // Row stride in bytes counts the reference pixels too: (pixels + reference) × 3 samples × bytes.
  return PictureView{buffer.data(), lines, static_cast<uint32_t>((pixels + reference) * 3 * bytes), bytes,
                     reference};
}

PictureBox ShotFrame::Picture() const {
  return PictureBox{gap, lines - gap, rebate, pixels - rebate};
}

PictureBox ShotFrame::BoxOf(double px0, double px1, double py0, double py1, double inset) const {
  const double dx = (px1 - px0) * inset, dy = (py1 - py0) * inset;
  // Film cells become picture cells by dividing by scale and rounding. For px0 0, px1 100, inset
  // 0.2 and scale 8, dx is 20, so line0 is gap + lround(2.5) = gap + 3 and line1 is gap + 10.
  auto at = [&](double cells, uint32_t start) { return start + static_cast<uint32_t>(std::lround(cells / scale)); };
  return PictureBox{at(px0 + dx, gap), at(px1 - dx, gap), at(py0 + dy, rebate), at(py1 - dy, rebate)};
}

std::vector<PictureBox> ShotFrame::Surround() const {
  // In order: the gap before, the gap after, the rebate at the first pixels and the rebate at the
  // last.
  return {PictureBox{0, gap, rebate, pixels - rebate}, PictureBox{lines - gap, lines, rebate, pixels - rebate},
          PictureBox{gap, lines - gap, 0, rebate}, PictureBox{gap, lines - gap, pixels - rebate, pixels}};
}

namespace {

// Transmission of every picture cell, three per cell, lines x pixels.
template <typename Content>
ShotFrame Shoot(const Shot& shot, Content content) {
  ShotFrame f;
  f.scale = shot.scale;
  f.bytes = shot.bytes;
  const uint32_t width = static_cast<uint32_t>(vscan::kPictureWidth / shot.scale);
  const uint32_t height = static_cast<uint32_t>(vscan::kPictureHeight / shot.scale);
  // About 2 % of film on each side, as a frame scan has.
  f.gap = std::max<uint32_t>(8, width / 50);
  f.rebate = std::max<uint32_t>(8, height / 35);
  f.lines = width + 2 * f.gap;
  f.pixels = height + 2 * f.rebate;
  // The buffer starts zeroed, and Shoot never writes the reference pixels, so they stay zero.
  f.buffer.assign(size_t{f.lines} * (f.pixels + f.reference) * 3 * shot.bytes, 0);
  const bool negative = shot.film.kind == vscan::FilmKind::kNegative;
  double surround[3], scale[3];
  for (int c = 0; c < 3; ++c) {
    surround[c] = negative ? vscan::BandTransmission(shot.film, c, 0.0) : vscan::phys::kMountTransmission;
    // Under negative calibration, dividing by the base's transmission puts an unexposed negative's
    // surround at 64000 before noise.
    scale[c] = shot.calibration == Calibration::kNegative ? 64000.0 / vscan::BandTransmission(shot.film, c, 0.0)
                                                          : 62000.0;
  }
  // A fixed seed makes the noise, and so every frame, reproducible.
  std::mt19937 random(shot.seed);
  std::normal_distribution<double> gauss(0.0, 1.0);
  PictureView view = f.View();
  for (uint32_t y = 0; y < f.lines; ++y) {
    for (uint32_t x = 0; x < f.pixels; ++x) {
      float t[vscan::kBands];
      const bool inside = y >= f.gap && y < f.lines - f.gap && x >= f.rebate && x < f.pixels - f.rebate;
      if (inside)
        content((y - f.gap + 0.5) * shot.scale, (x - f.rebate + 0.5) * shot.scale, t);
      else
        for (int c = 0; c < 3; ++c) t[c] = static_cast<float>(surround[c]);
      for (int c = 0; c < 3; ++c) {
        // The sensor's noise as the virtual scanner has it: read noise and
        // shot noise on the 14-bit counts (a quarter of the 16-bit scale).
        const double v = t[c] * scale[c];
        // For v = 40000: 0.25 + 0.01 × 10000 = 100.25, whose root is about 10.01, so sigma is
        // about 40.
        const double sigma = 4.0 * std::sqrt(0.25 + 0.01 * v / 4.0);
        const double s = std::clamp(v + sigma * gauss(random), 0.0, 65535.0);
        view.Put(y, x, c, static_cast<uint32_t>(std::lround(s)));
      }
    }
  }
  return f;
}

}  // namespace

ShotFrame ShootChart(const Shot& shot) {
  const vscan::Chart chart = vscan::MakeChart(shot.film, 0);
  return Shoot(shot, [&](double px, double py, float* t) {
    // Background first, then each rectangle; where rectangles overlap, the later one wins.
    std::copy(chart.background, chart.background + 3, t);
    for (const vscan::ChartRect& r : chart.rects)
      if (px >= r.px0 && px < r.px1 && py >= r.py0 && py < r.py1) std::copy(r.t, r.t + 3, t);
  });
}

ShotFrame ShootPicture(const Shot& shot, const vscan::FilmPicture& p) {
  return Shoot(shot, [&](double px, double py, float* t) {
    const int col = std::clamp(static_cast<int>(px * p.width / vscan::kPictureWidth), 0, p.width - 1);
    const int row = std::clamp(static_cast<int>(py * p.height / vscan::kPictureHeight), 0, p.height - 1);
    // Samples are stored column by column, three per cell, and each channel goes through its own
    // lookup table.
    const uint16_t* s = &p.samples[(static_cast<size_t>(col) * p.height + row) * 3];
    for (int c = 0; c < 3; ++c) t[c] = p.lut[c][s[c]];
  });
}

}  // namespace lumbra::test
