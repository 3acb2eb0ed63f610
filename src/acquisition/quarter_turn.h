// The quarter turn of a scan buffer into picture rows: buffer lines become
// picture columns, the last buffer pixel column becomes the first row, and
// the three colours of a pixel are gathered from lines `shift` apart.
#pragma once
#include <cstddef>
#include <cstdint>

namespace lumbra {

struct QuarterTurn {
  const uint8_t* buffer;  // lines of cols pixels, R G B interleaved
  int cols;               // pixels per buffer line, reference pixels included
  int rows;               // pixels per picture row: buffer lines that give whole pixels
  int shift;              // colour line shift still to apply
  bool reverse;           // reverse scan: the colours arrived in the other order
  int in_bytes;           // 1 (8-bit samples) or 2 (16-bit little-endian words)
  const uint8_t* table;   // 16-bit input only: map each sample to 8 bits; null keeps 16
};

// Bytes of one picture row.
size_t TurnRowBytes(const QuarterTurn& q);

// Fills picture rows r0 .. r0 + n - 1 into out, one row every stride bytes
// (out and stride aligned to 2 bytes for 16-bit rows). Row r shows buffer
// pixel column cols - 1 - r; its pixel k is R, G, B of buffer lines L, L + s,
// L + 2s with L = rows - 1 - k (forward, s = shift) or L = 2 * shift + k
// (reverse, s = -shift). The band is filled in tiles of a few buffer lines,
// so each buffer line is read in runs of n pixels and each row is written in
// runs of consecutive pixels, both within the cache.
void TurnRows(const QuarterTurn& q, int r0, int n, uint8_t* out, size_t stride);

}  // namespace lumbra
