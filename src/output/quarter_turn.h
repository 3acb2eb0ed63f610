// The quarter turn of a scan buffer into picture rows: buffer lines become
// picture columns, the last buffer pixel column becomes the first row, and
// the three colours of a pixel are gathered from lines `shift` apart. This is
// the one place that knows how the picture lies in the buffer; the TIFF
// writer and any other reader of picture rows go through TurnRows.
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
  const uint8_t* table;   // 16-bit input only: 65536 entries mapping a sample to
                          // 8 bits; null keeps 16
  int channels = 3;       // 1: a grey picture, whose buffer holds the grey in
                          // every sample of a pixel (no shift left to apply):
                          // the red one is taken
};

// Bytes of one picture row: rows pixels of `channels` samples, 1 byte each
// with 8-bit input or a table, else 2 (little-endian, as in the TIFF).
size_t TurnRowBytes(const QuarterTurn& q);

// Fills picture rows r0 .. r0 + n - 1 into out, one row every stride bytes
// (stride at least TurnRowBytes; out and stride even for 16-bit rows). Row r
// shows buffer pixel column cols - 1 - r; its pixel k is R, G, B of buffer
// lines L, L + s, L + 2s with L = rows - 1 - k (forward, s = shift) or
// L = 2 * shift + k (reverse, s = -shift). The reference pixels at the start
// of each line are not part of the picture: with p of them, rows 0 .. cols -
// p - 1 exist, and the caller keeps r0 + n within them.
//
// Any caller may ask for any band, in any order, into its own memory: a
// part of the picture's height is a band of rows, a part of its width a
// byte range of each row. A call reads a short stretch of every buffer line,
// so rows are best asked for in bands of a few dozen (the TIFF writer takes
// 128 at a time); one row per call reads the whole buffer for each row.
void TurnRows(const QuarterTurn& q, int r0, int n, uint8_t* out, size_t stride);

}  // namespace lumbra
