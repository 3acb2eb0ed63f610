#include "develop/image_area.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "develop/short_runs.h"

namespace lumbra {

namespace {

// Shares read every this many lines and pixels: a frame's 5904 x 4000
// pixels are plenty at a quarter of each.
constexpr uint32_t kStep = 4;
// Runs shorter than this (dust on a gap, a stray line) take the class of
// their neighbours.
constexpr size_t kShortestRun = 3;
// Surround that reaches the border counts from this many lines on; surround
// that follows a sliver of the next frame's image must be this long, as
// every gap between frames is, so that a dark band inside an image is not
// taken for one.
constexpr size_t kBorderRun = 4;
constexpr double kGapRun = 0.011;     // of the length looked along: 0.4 mm of a frame
constexpr double kSliver = 0.125;     // longest sliver of another frame before a gap
constexpr double kFarthestEdge = 0.34;  // an edge lies in the outer third

// From the start of the shares: the index of the first image element after
// the surround at the border, or 0 when there is none.
size_t EdgeFromStart(const std::vector<float>& shares) {
  const size_t n = shares.size();
  std::vector<bool> surround(n);
  for (size_t k = 0; k < n; ++k) surround[k] = shares[k] >= kSurroundShare;
  FillShortRuns(&surround, kShortestRun);
  const size_t gap_run = std::max<size_t>(kBorderRun, static_cast<size_t>(n * kGapRun));
  const size_t farthest = static_cast<size_t>(n * kFarthestEdge);
  size_t i = 0;
  // A sliver of image first, then a gap.
  if (i < n && !surround[i]) {
    while (i < n && !surround[i]) ++i;
    if (i > n * kSliver) return 0;
    size_t j = i;
    while (j < n && surround[j]) ++j;
    return j - i >= gap_run && j <= farthest ? j : 0;
  }
  size_t j = i;
  while (j < n && surround[j]) ++j;
  return j >= kBorderRun && j <= farthest ? j : 0;
}

// The edges at both ends of the shares: [*lo, *hi) is the image; found[0]
// and found[1] say which were found.
void Edges(const std::vector<float>& shares, uint32_t* lo, uint32_t* hi, bool found[2]) {
  const size_t n = shares.size();
  const size_t a = EdgeFromStart(shares);
  const std::vector<float> reversed(shares.rbegin(), shares.rend());
  const size_t b = EdgeFromStart(reversed);
  found[0] = a > 0;
  found[1] = b > 0;
  *lo = static_cast<uint32_t>(a);
  *hi = static_cast<uint32_t>(n - b);
}

}  // namespace

ImageArea FindImageArea(const PictureView& view, Surround surround, uint32_t margin) {
  ImageArea area;
  const uint32_t lines = view.lines, pixels = view.pixels();
  area.line1 = lines;
  area.pixel1 = pixels;
  if (lines < 64 || pixels < 64) return area;
  PictureArea whole{0, lines, 0, pixels, kStep, kStep};
  const SurroundLevel level = MeasureSurround(view, whole, surround);
  if (!level.distinct) return area;

  // Along the film: lines over the middle of the width.
  std::vector<float> shares;
  PictureArea band{0, lines, pixels / 5, pixels - pixels / 5, 1, kStep};
  LineShares(view, band, level, &shares);
  uint32_t lo = 0, hi = lines;
  Edges(shares, &lo, &hi, area.edge);
  if (hi <= lo + 64) return ImageArea{0, lines, 0, pixels, {false, false, false, false}};
  // Across it: pixels over the middle of the image's length.
  const uint32_t inset = (hi - lo) / 10;
  PictureArea rows{lo + inset, hi - inset, 0, pixels, kStep, 1};
  PixelShares(view, rows, level, &shares);
  uint32_t p0 = 0, p1 = pixels;
  Edges(shares, &p0, &p1, area.edge + 2);
  if (p1 <= p0 + 64) return ImageArea{0, lines, 0, pixels, {false, false, false, false}};

  area.line0 = area.edge[0] ? lo - std::min(lo, margin) : 0;
  area.line1 = area.edge[1] ? std::min(lines, hi + margin) : lines;
  area.pixel0 = area.edge[2] ? p0 - std::min(p0, margin) : 0;
  area.pixel1 = area.edge[3] ? std::min(pixels, p1 + margin) : pixels;
  return area;
}

uint32_t CutToArea(const PictureView& view, const ImageArea& area) {
  const size_t sample = static_cast<size_t>(view.bytes_per_sample);
  const size_t reference = 3 * sample * static_cast<size_t>(view.first_pixel);
  const size_t kept = 3 * sample * (area.pixel1 - area.pixel0);
  const size_t line_bytes = reference + kept;
  for (uint32_t l = area.line0; l < area.line1; ++l) {
    const uint8_t* from = view.buffer + size_t{l} * view.line_bytes;
    uint8_t* to = view.buffer + size_t{l - area.line0} * line_bytes;
    // Each line moves to a place no later than its own: front to back, the
    // lines not yet moved are never written over.
    std::memmove(to, from, reference);
    std::memmove(to + reference, from + reference + 3 * sample * area.pixel0, kept);
  }
  return static_cast<uint32_t>(line_bytes);
}

}  // namespace lumbra
