/*
 * Rotates an interleaved RGB scan buffer a quarter turn into picture rows, pulling each pixel's
 * colours from lines shift apart. One template walks the buffer. Three sample functors decide how
 * a sample is read: an 8-bit copy, a 16-bit copy, or a 16-bit value mapped through an 8-bit table.
 * TurnRows picks the functor from in_bytes and table.
 */
#include "acquisition/quarter_turn.h"

#include <cstring>

namespace lumbra {

namespace {

inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);  // host order is little-endian, as the samples are
  return v;
}

struct Copy8 {
  using Out = uint8_t;
  static constexpr ptrdiff_t kIn = 1;
  const uint8_t* unused;
  uint8_t operator()(const uint8_t* p) const { return *p; }
};

struct Copy16 {
  using Out = uint16_t;
  static constexpr ptrdiff_t kIn = 2;
  const uint8_t* unused;
  uint16_t operator()(const uint8_t* p) const { return Load16(p); }
};

struct Map16 {
  using Out = uint8_t;
  static constexpr ptrdiff_t kIn = 2;
  const uint8_t* table;
  uint8_t operator()(const uint8_t* p) const { return table[Load16(p)]; }
};

template <typename Sample>
void Turn(const QuarterTurn& q, int r0, int n, uint8_t* out, size_t stride, Sample sample) {
  using Out = typename Sample::Out;
  constexpr ptrdiff_t kIn = Sample::kIn;
  const ptrdiff_t pixel = 3 * kIn;
  const ptrdiff_t line = static_cast<ptrdiff_t>(q.cols) * pixel;
  // Byte distance from a pixel's R to its G and from G to B.
  const ptrdiff_t inc = (q.reverse ? -1 : 1) * q.shift * line + kIn;
  const int c0 = q.cols - 1 - r0;  // buffer column of the band's first row
  for (int k = 0; k < q.rows; ++k) {
    // Forward, pixel k takes line rows - 1 - k, so the first pixel comes from the last line with
    // whole colours; reverse counts up from 2 * shift.
    const ptrdiff_t L = q.reverse ? 2 * q.shift + k : q.rows - 1 - k;
    const uint8_t* src = q.buffer + L * line + c0 * pixel;
    uint8_t* dst = out + static_cast<size_t>(k) * 3 * sizeof(Out);
    for (int j = 0; j < n; ++j) {
      const uint8_t* p = src - j * pixel;
      Out* o = reinterpret_cast<Out*>(dst + j * stride);
      o[0] = sample(p);
      o[1] = sample(p + inc);
      o[2] = sample(p + 2 * inc);
    }
  }
}

}  // namespace

size_t TurnRowBytes(const QuarterTurn& q) {
  // Only 16-bit input without a table keeps two bytes per sample.
  const size_t out_bytes = (q.in_bytes == 2 && !q.table) ? 2 : 1;
  return static_cast<size_t>(q.rows) * 3 * out_bytes;
}

void TurnRows(const QuarterTurn& q, int r0, int n, uint8_t* out, size_t stride) {
  if (q.in_bytes == 1)
    Turn(q, r0, n, out, stride, Copy8{nullptr});
  else if (q.table)
    Turn(q, r0, n, out, stride, Map16{q.table});
  else
    Turn(q, r0, n, out, stride, Copy16{nullptr});
}

}  // namespace lumbra
