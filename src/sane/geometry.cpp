#include "sane/geometry.h"

#include <algorithm>
#include <cmath>

#include "operations/frame_places.h"
#include "operations/frames.h"

namespace lumbra::sane {

namespace {

constexpr double kMmPerInch = 25.4;

double Unfix(SANE_Fixed v) { return SANE_UNFIX(v); }

// The pixels [lo, hi) that millimetres a..b (either order) cover out of n,
// at least one.
void Span(double a, double b, int dpi, int n, int* lo, int* hi) {
  const double scale = dpi / kMmPerInch;
  // A fixed-point value is exact to 1/65536 mm, and a frontend's sum of two
  // (scanimage's corner plus width) to two of those steps: a slack of four
  // keeps a value that stands for a pixel's edge from taking in the pixel
  // beside it.
  const double kSlack = 4.0 / (1 << SANE_FIXED_SCALE_SHIFT) * scale;
  *lo = std::clamp(static_cast<int>(std::floor(std::min(a, b) * scale + kSlack)), 0, n - 1);
  *hi = std::clamp(static_cast<int>(std::ceil(std::max(a, b) * scale - kSlack)), *lo + 1, n);
}

}  // namespace

SANE_Fixed FrameWidthMm() { return SANE_FIX(kFrameWidth * kMmPerInch / kFrameDpi); }
SANE_Fixed FrameHeightMm() { return SANE_FIX(kFrameHeight * kMmPerInch / kFrameDpi); }

// At 160 dpi the thumbnail's 236 columns of a frame window and 160 rows; at
// any other resolution the 4000 dpi picture's pixels, the last one partly
// covered by the frame.
int FrameWidth(int dpi) {
  if (dpi == kPreviewDpi) return kThumbnailFrameColumns;
  return static_cast<int>((static_cast<long long>(kFrameWidth) * dpi + kFrameDpi - 1) / kFrameDpi);
}
int FrameHeight(int dpi) {
  return static_cast<int>((static_cast<long long>(kFrameHeight) * dpi + kFrameDpi - 1) / kFrameDpi);
}

Crop FrameCrop(const SANE_Fixed geometry[4], int dpi) {
  Crop c;
  Span(Unfix(geometry[0]), Unfix(geometry[2]), dpi, FrameWidth(dpi), &c.x0, &c.x1);
  Span(Unfix(geometry[1]), Unfix(geometry[3]), dpi, FrameHeight(dpi), &c.y0, &c.y1);
  return c;
}

int ThumbnailFrameColumn(int holder, int frame_index) {
  // Where the frame was found, with find on.
  const int position = FrameScanPosition(holder, frame_index);
  if (position < 0) return -1;
  return (position - kFrameWindowUnits - kThumbnailOrigin) / 2;
}

Crop PictureCrop(const SANE_Fixed geometry[4], bool preview, int holder, int frame_index,
                 int width, int height) {
  Crop c = FrameCrop(geometry, preview ? kPreviewDpi : kFrameDpi);
  if (preview) {
    const int column = ThumbnailFrameColumn(holder, frame_index);
    if (column < 0) return Crop{};
    c.x0 += column;
    c.x1 += column;
  }
  if (width <= 0 || height <= 0) return Crop{};
  c.x0 = std::clamp(c.x0, 0, width - 1);
  c.x1 = std::clamp(c.x1, c.x0 + 1, width);
  c.y0 = std::clamp(c.y0, 0, height - 1);
  c.y1 = std::clamp(c.y1, c.y0 + 1, height);
  return c;
}

}  // namespace lumbra::sane
