#include "output/quarter_turn.h"

#include <algorithm>
#include <cstring>

namespace lumbra {

namespace {

inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);  // host order is little-endian, as the samples are
  return v;
}

// The samples of one pixel, put together so that one store writes them. A
// wide store also writes a few bytes beyond the pixel: the next pixel's slot,
// which is filled later, so it is used for every pixel but the last of a row.
struct Copy8 {
  using Out = uint8_t;
  using Wide = uint32_t;
  static constexpr ptrdiff_t kIn = 1;
  const uint8_t* unused;
  uint8_t operator()(const uint8_t* p) const { return *p; }
};

struct Copy16 {
  using Out = uint16_t;
  using Wide = uint64_t;
  static constexpr ptrdiff_t kIn = 2;
  const uint8_t* unused;
  uint16_t operator()(const uint8_t* p) const { return Load16(p); }
};

struct Map16 {
  using Out = uint8_t;
  using Wide = uint32_t;
  static constexpr ptrdiff_t kIn = 2;
  const uint8_t* table;
  uint8_t operator()(const uint8_t* p) const { return table[Load16(p)]; }
};

// Lines are taken kTileLines at a time; within such a tile each picture row
// of the band is filled with a run of consecutive pixels while the tile's
// stretch of every buffer line stays in the cache.
constexpr int kTileLines = 16;
// A band reads a short stretch of each buffer line, one line after another
// far apart in memory, which the processor's own prefetching does not
// foresee; the stretches of the tile this far ahead are asked for early.
constexpr int kPrefetchTiles = 2;
constexpr ptrdiff_t kCacheLine = 64;

// kWhole: the pixel's samples lie side by side (no shift left to apply) and
// need no mapping, so they are moved as one piece; the wide load then reads
// a few bytes past the pixel too, which only the buffer's last pixel column
// must not do.
template <typename Sample, bool kWhole>
void Turn(const QuarterTurn& q, int r0, int n, uint8_t* out, size_t stride, Sample sample) {
  using Out = typename Sample::Out;
  using Wide = typename Sample::Wide;
  constexpr ptrdiff_t kIn = Sample::kIn;
  constexpr ptrdiff_t kOut = 3 * sizeof(Out);
  const ptrdiff_t pixel = 3 * kIn;
  const ptrdiff_t line = static_cast<ptrdiff_t>(q.cols) * pixel;
  // Byte distance from a pixel's R to its G and from G to B.
  const ptrdiff_t inc = (q.reverse ? -1 : 1) * q.shift * line + kIn;
  // Picture pixel k + 1 comes from the buffer line after (reverse) or before
  // (forward) that of pixel k.
  const ptrdiff_t step = q.reverse ? line : -line;
  const ptrdiff_t first_line = q.reverse ? 2 * q.shift : q.rows - 1;
  // Buffer column of the band's first row; row r0 + j shows column c0 - j.
  const uint8_t* c0 = q.buffer + first_line * line + (q.cols - 1 - r0) * pixel;
  for (int k0 = 0; k0 < q.rows; k0 += kTileLines) {
    const int kn = std::min(kTileLines, q.rows - k0);
    // The row's last pixel is stored exactly.
    const int wide_end = k0 + kn == q.rows ? kn - 1 : kn;
    const uint8_t* tile = c0 + k0 * step;
    const int ahead = k0 + kPrefetchTiles * kTileLines;
    for (int k = ahead; k < std::min(ahead + kTileLines, q.rows); ++k) {
      // The band's stretch of that line: from the pixel of its last row up
      // to the end of the pixel of its first.
      const uint8_t* first = c0 + k * step;
      for (const uint8_t* a = first - (n - 1) * pixel; a < first + pixel; a += kCacheLine)
        __builtin_prefetch(a);
      __builtin_prefetch(first + pixel - 1);
    }
    for (int j = 0; j < n; ++j) {
      const uint8_t* p = tile - j * pixel;
      uint8_t* o = out + j * stride + k0 * kOut;
      const int wide = (kWhole && r0 + j == 0) ? 0 : wide_end;
      int k = 0;
      for (; k < wide; ++k, p += step, o += kOut) {
        Wide v;
        if constexpr (kWhole) {
          std::memcpy(&v, p, sizeof v);
        } else {
          v = Wide{sample(p)} | Wide{sample(p + inc)} << (8 * sizeof(Out)) |
              Wide{sample(p + 2 * inc)} << (16 * sizeof(Out));
        }
        std::memcpy(o, &v, sizeof v);
      }
      for (; k < kn; ++k, p += step, o += kOut) {
        const Out px[3] = {sample(p), sample(p + inc), sample(p + 2 * inc)};
        std::memcpy(o, px, kOut);
      }
    }
  }
}

// A grey picture: one sample of each pixel, in the same order as Turn.
template <typename Sample>
void TurnGrey(const QuarterTurn& q, int r0, int n, uint8_t* out, size_t stride, Sample sample) {
  using Out = typename Sample::Out;
  const ptrdiff_t pixel = 3 * Sample::kIn;
  const ptrdiff_t line = static_cast<ptrdiff_t>(q.cols) * pixel;
  const ptrdiff_t step = q.reverse ? line : -line;
  const ptrdiff_t first_line = q.reverse ? 2 * q.shift : q.rows - 1;
  const uint8_t* c0 = q.buffer + first_line * line + (q.cols - 1 - r0) * pixel;
  for (int k0 = 0; k0 < q.rows; k0 += kTileLines) {
    const int kn = std::min(kTileLines, q.rows - k0);
    for (int j = 0; j < n; ++j) {
      const uint8_t* p = c0 + k0 * step - j * pixel;
      uint8_t* o = out + j * stride + k0 * sizeof(Out);
      for (int k = 0; k < kn; ++k, p += step, o += sizeof(Out)) {
        const Out v = sample(p);
        std::memcpy(o, &v, sizeof v);
      }
    }
  }
}

}  // namespace

size_t TurnRowBytes(const QuarterTurn& q) {
  const size_t out_bytes = (q.in_bytes == 2 && !q.table) ? 2 : 1;
  return static_cast<size_t>(q.rows) * (q.channels == 1 ? 1 : 3) * out_bytes;
}

void TurnRows(const QuarterTurn& q, int r0, int n, uint8_t* out, size_t stride) {
  if (q.channels == 1) {
    if (q.in_bytes == 1)
      TurnGrey(q, r0, n, out, stride, Copy8{nullptr});
    else if (q.table)
      TurnGrey(q, r0, n, out, stride, Map16{q.table});
    else
      TurnGrey(q, r0, n, out, stride, Copy16{nullptr});
    return;
  }
  const bool whole = q.shift == 0;
  if (q.in_bytes == 1) {
    if (whole)
      Turn<Copy8, true>(q, r0, n, out, stride, Copy8{nullptr});
    else
      Turn<Copy8, false>(q, r0, n, out, stride, Copy8{nullptr});
  } else if (q.table) {
    Turn<Map16, false>(q, r0, n, out, stride, Map16{q.table});
  } else if (whole) {
    Turn<Copy16, true>(q, r0, n, out, stride, Copy16{nullptr});
  } else {
    Turn<Copy16, false>(q, r0, n, out, stride, Copy16{nullptr});
  }
}

}  // namespace lumbra
