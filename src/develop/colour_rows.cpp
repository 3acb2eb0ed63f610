#include "develop/colour_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>


namespace lumbra {

namespace {

// The colour rows' distance in inches along the film.
constexpr double kRowPitchInch = 8.0 / 4000.0;

}  // namespace

ColourRowShift ColourRowShiftOf(int lpi, int whole, bool reverse) {
  ColourRowShift s;
  const double lines = std::max(0.0, lpi * kRowPitchInch - whole);
  // Forward: green trails red by one pitch and blue by two; reverse: green
  // trails blue by one and red by two.
  s.shift[0] = reverse ? 2 * lines : 0;
  s.shift[1] = lines;
  s.shift[2] = reverse ? 0 : 2 * lines;
  return s;
}

bool AnyShift(const ColourRowShift& s) { return s.shift[0] > 0 || s.shift[1] > 0 || s.shift[2] > 0; }

int ShiftColourRows(const PictureView& view, const ColourRowShift& s) {
  const uint32_t pixels = view.pixels();
  if (!AnyShift(s) || view.lines == 0 || pixels == 0) return 0;
  const size_t bytes = static_cast<size_t>(pixels) * 3 * static_cast<size_t>(view.bytes_per_sample);
  // Line y is made from lines y and after, which are still as read: it is
  // made aside and then put in its place.
  std::unique_ptr<uint8_t[]> next(new (std::nothrow) uint8_t[bytes]);
  if (!next) return -1;
  PictureView made = view;  // one line: next
  made.buffer = next.get();
  made.lines = 1;
  made.first_pixel = 0;
  made.line_bytes = static_cast<uint32_t>(bytes);
  const int64_t last = int64_t{view.lines} - 1;
  float w[3][2];
  int64_t first[3];
  for (int c = 0; c < 3; ++c) {
    const double whole = std::floor(s.shift[c]);
    w[c][1] = static_cast<float>(s.shift[c] - whole);
    w[c][0] = 1.0f - w[c][1];
    first[c] = static_cast<int64_t>(whole);
  }
  for (uint32_t y = 0; y < view.lines; ++y) {
    for (int c = 0; c < 3; ++c) {
      const uint32_t a = static_cast<uint32_t>(std::min(int64_t{y} + first[c], last));
      const uint32_t b = static_cast<uint32_t>(std::min(int64_t{y} + first[c] + 1, last));
      for (uint32_t x = 0; x < pixels; ++x) {
        const float v = w[c][0] * static_cast<float>(view.Get(a, x, c)) + w[c][1] * static_cast<float>(view.Get(b, x, c));
        // On the 16-bit scale either way (see PictureView).
        made.Put(0, x, c, static_cast<uint32_t>(std::lround(v)));
      }
    }
    std::memcpy(view.At(y, 0, 0), next.get(), bytes);
  }
  return 0;
}

}  // namespace lumbra
