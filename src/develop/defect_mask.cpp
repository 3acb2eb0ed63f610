#include "develop/defect_mask.h"

#include <algorithm>
#include <memory>
#include <new>

namespace lumbra {

namespace {

// A defect lets through less than this share of what the film around it
// does: dust blocks nearly all light, while colour film's dyes take at most
// some 15 % of the infrared (the cyan dye's tail), and the grain 1 %.
constexpr double kDefectRatio = 0.6;
// The soft rim of a defect (the part of a pixel it covers, the blur of its
// edge) lets through less than this share; five times the grain, and looked
// at only next to a defect, where a dye edge cannot be mistaken for it.
constexpr double kRimRatio = 0.95;
// Below this share of the clear level the film passes too little to judge.
constexpr double kMinBackground = 0.25;
// Half the clear level: what counts as dark for the black-and-white test,
// and most of the frame.
constexpr double kDarkLevel = 0.5;
constexpr double kMostlyDark = 0.5;
// Lines worked on at a time, besides the lines around them the closing
// looks at.
constexpr int kBandLines = 256;

struct Max {
  static constexpr uint16_t kIdentity = 0;
  uint16_t operator()(uint16_t a, uint16_t b) const { return std::max(a, b); }
};
struct Min {
  static constexpr uint16_t kIdentity = 0xFFFF;
  uint16_t operator()(uint16_t a, uint16_t b) const { return std::min(a, b); }
};

// The running maximum or minimum over 2 x radius + 1 samples (fewer at the
// ends) of n samples stride apart, in place, in a constant number of steps
// per sample: within blocks of the window's length the extremes from the
// block's start and to its end meet (van Herk, Gil and Werman). scratch
// holds 2 x (n + 2 x radius + window) values.
template <typename Op>
void RunningExtreme(uint16_t* data, int n, ptrdiff_t stride, int radius, uint16_t* scratch, Op op) {
  const int k = 2 * radius + 1;
  const int padded = (n + 2 * radius + k - 1) / k * k;
  uint16_t* g = scratch;
  uint16_t* h = scratch + padded;
  auto at = [&](int j) { return j >= radius && j < n + radius ? data[(j - radius) * stride] : Op::kIdentity; };
  for (int start = 0; start < padded; start += k) {
    g[start] = at(start);
    for (int j = start + 1; j < start + k; ++j) g[j] = op(g[j - 1], at(j));
    h[start + k - 1] = at(start + k - 1);
    for (int j = start + k - 2; j >= start; --j) h[j] = op(h[j + 1], at(j));
  }
  for (int i = 0; i < n; ++i) data[i * stride] = op(h[i], g[i + 2 * radius]);
}

template <typename Op>
void Filter(uint16_t* image, int width, int rows, int radius, uint16_t* scratch) {
  for (int r = 0; r < rows; ++r) RunningExtreme(image + ptrdiff_t{r} * width, width, 1, radius, scratch, Op{});
  for (int x = 0; x < width; ++x) RunningExtreme(image + x, rows, width, radius, scratch, Op{});
}

size_t ScratchFor(int n, int radius) { return 2 * (static_cast<size_t>(n) + 4 * radius + 2); }

void Close(uint16_t* image, int width, int rows, int radius, uint16_t* scratch) {
  Filter<Max>(image, width, rows, radius, scratch);
  Filter<Min>(image, width, rows, radius, scratch);
}

}  // namespace

void GreyClosing(uint16_t* image, int width, int rows, int radius) {
  std::unique_ptr<uint16_t[]> scratch(new (std::nothrow) uint16_t[ScratchFor(std::max(width, rows), radius)]);
  if (scratch) Close(image, width, rows, radius, scratch.get());
}

int FindDefects(const PictureView& view, int clear_level, BitMask* core, DefectCount* count,
                BitMask* rim) {
  *count = DefectCount{};
  const int width = static_cast<int>(view.pixels());
  const int lines = static_cast<int>(view.lines);
  if (!core->Reset(view.lines, view.pixels())) return -1;
  if (rim && !rim->Reset(view.lines, view.pixels())) return -1;
  if (width <= 0 || lines <= 0) return 0;
  const int halo = 2 * kClosingRadius;  // the closing's reach: dilation, then erosion
  const int rows_max = std::min(lines, kBandLines + 2 * halo);
  const size_t band = static_cast<size_t>(rows_max) * width;
  std::unique_ptr<uint16_t[]> grey(new (std::nothrow) uint16_t[band]);
  std::unique_ptr<uint16_t[]> field(new (std::nothrow) uint16_t[band]);
  std::unique_ptr<uint16_t[]> scratch(
      new (std::nothrow) uint16_t[ScratchFor(std::max(width, rows_max), kClosingRadius)]);
  if (!grey || !field || !scratch) return -1;

  const double dark = kDarkLevel * clear_level;
  const double judged = kMinBackground * clear_level;
  for (int y0 = 0; y0 < lines; y0 += kBandLines) {
    const int y1 = std::min(lines, y0 + kBandLines);
    const int a = std::max(0, y0 - halo), b = std::min(lines, y1 + halo);
    const int rows = b - a;
    for (int y = a; y < b; ++y) {
      uint16_t* row = grey.get() + ptrdiff_t{y - a} * width;
      for (int x = 0; x < width; ++x) {
        const uint32_t sum = view.Get(y, x, 0) + view.Get(y, x, 1) + view.Get(y, x, 2);
        row[x] = static_cast<uint16_t>((sum + 1) / 3);
      }
    }
    std::copy_n(grey.get(), static_cast<size_t>(rows) * width, field.get());
    Close(field.get(), width, rows, kClosingRadius, scratch.get());
    for (int y = y0; y < y1; ++y) {
      const uint16_t* in = grey.get() + ptrdiff_t{y - a} * width;
      const uint16_t* bg = field.get() + ptrdiff_t{y - a} * width;
      for (int x = 0; x < width; ++x) {
        count->dark += in[x] < dark;
        if (rim && bg[x] >= judged && in[x] < kRimRatio * bg[x])
          rim->Set(static_cast<uint32_t>(y), static_cast<uint32_t>(x));
        if (bg[x] >= judged && in[x] < kDefectRatio * bg[x]) {
          core->Set(static_cast<uint32_t>(y), static_cast<uint32_t>(x));
          ++count->defects;
        }
      }
    }
    count->pixels += static_cast<uint64_t>(y1 - y0) * static_cast<uint64_t>(width);
  }
  return 0;
}

bool MostlyDark(const DefectCount& count) {
  return count.pixels > 0 && static_cast<double>(count.dark) > kMostlyDark * static_cast<double>(count.pixels);
}

}  // namespace lumbra
