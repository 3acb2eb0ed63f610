/*
 * Finds where fractional rectangles of the film picture fall in an output image, averages the
 * three channels there, and formats those means for failure messages. ReadDigit builds on Region:
 * it samples each of the seven segment centres and a dark field beside them, then matches the lit
 * segments against a digit table.
 */
#include "e2e/film_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace lumbra::test {

// Each fraction is scaled by the box size, offset by its origin and rounded: x0 of 0.5 on
// kFramePicture gives 103 + 2834.5 = 2937.5, which becomes 2938.
Means Region(const TiffImage& image, const Box& box, const Rect& r) {
  auto px = [&](double f) { return static_cast<uint32_t>(std::lround(box.x + f * box.width)); };
  auto py = [&](double f) { return static_cast<uint32_t>(std::lround(box.y + f * box.height)); };
  // At least one pixel, however small the rectangle.
  const uint32_t x0 = px(r.x0), y0 = py(r.y0);
  const uint32_t x1 = std::max(x0 + 1, px(r.x1)), y1 = std::max(y0 + 1, py(r.y1));
  Means m;
  for (int c = 0; c < 3; ++c) m.c[c] = image.Mean(c, x0, y0, x1, y1);
  return m;
}

std::string Describe(const Means& m) {
  char text[80];
  std::snprintf(text, sizeof text, "(%.0f %.0f %.0f)", m.c[0], m.c[1], m.c[2]);
  return text;
}

int ReadDigit(const TiffImage& image, const Box& box) {
  // Where the chart draws a single digit, and its segments a..g as bits 0..6.
  const double x = 4650, y = 2500, w = 500, h = 900, t = 110;
  const double centres[7][2] = {{x + w / 2, y + t / 2},     {x + w - t / 2, y + h / 4},
                                {x + w - t / 2, y + 3 * h / 4}, {x + w / 2, y + h - t / 2},
                                {x + t / 2, y + 3 * h / 4}, {x + t / 2, y + h / 4},
                                {x + w / 2, y + h / 2}};
  const uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  auto at = [&](double cx, double cy, double half) {
    // Chart cells become fractions by dividing by the film picture's 5669 x 3780 cells.
    Rect r = {(cx - half) / 5669, (cy - half) / 3780, (cx + half) / 5669, (cy + half) / 3780};
    return Region(image, box, r).Brightness();
  };
  const double field = at(4500, 2950, 75);  // the black field beside the digit
  double level[7], widest = 0;
  for (int s = 0; s < 7; ++s) {
    level[s] = std::abs(at(centres[s][0], centres[s][1], 30) - field);
    widest = std::max(widest, level[s]);
  }
  int pattern = 0;
  // A segment counts as lit when it differs from the field by more than half the largest
  // difference, so the threshold follows the picture's own contrast.
  for (int s = 0; s < 7; ++s)
    if (level[s] > widest / 2) pattern |= 1 << s;
  for (int d = 0; d < 10; ++d)
    if (kSegments[d] == pattern) return d;
  return -pattern;
}

}  // namespace lumbra::test
