// The mean of repeated passes over a frame, kept in the scan buffer itself:
// it holds the first pass, registered, and each further pass is resampled to
// the first one's lines and folded into a running mean, so that averaging
// needs no more memory than one pass.
#pragma once
#include <cstdint>

namespace lumbra {

struct MeanPicture {
  uint8_t* buffer = nullptr;  // lines of pixels, R G B interleaved
  uint32_t lines = 0;         // registered lines
  uint32_t line_bytes = 0;
  int bytes_per_sample = 2;   // 1 or 2
  int shift[3] = {0, 0, 0};   // colour c of line y was read in scan line y + shift[c]
};

// A stretch of the scan lines of a further pass, as read and corrected
// (colours not yet registered): line first at data, count lines, of total.
struct PassLines {
  const uint8_t* data = nullptr;
  uint32_t first = 0, count = 0, total = 0;
};

// The scan lines [lo, hi) of a pass offset by offset lines that line y of
// the mean is made from.
void PassLinesFor(const MeanPicture& mean, double offset, uint32_t total, uint32_t y, uint32_t* lo,
                  uint32_t* hi);

// Folds lines [y0, y1) of pass number pass_number (2 for the second) into
// the mean: colour c of line y is the pass at scan line y + shift[c] -
// offset, by cubic convolution between its lines (scan lines beyond the
// pass repeat its first or last), and the mean moves by a pass_number-th of
// its difference to that, rounded. The pass's lines that PassLinesFor names
// must lie in pass.
void AddPassLines(const MeanPicture& mean, const PassLines& pass, double offset, int pass_number,
                  uint32_t y0, uint32_t y1);

}  // namespace lumbra
