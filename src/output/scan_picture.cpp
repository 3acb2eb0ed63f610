/*
 * Derives a ScanPicture from a scan record and its buffer. It checks that the record describes 8-
 * or 16-bit RGB lines that fit the buffer, then works out the shift, the whole-pixel lines and the
 * picture height, and fills the QuarterTurn that gathers rows. PictureHasPixels then tells whether
 * anything can be drawn.
 */
#include "output/scan_picture.h"

#include <algorithm>

#include "acquisition/line_shift.h"

namespace lumbra {

ScanPicture PictureOfScan(const ScanRecord& record, const uint8_t* buffer, int first_sample,
                          const uint8_t* table, int channels) {
  ScanPicture p;
  // Bits round up to whole bytes: 12 bits take 2.
  const int bytes_per_sample = (record.bits_per_sample + 7) / 8;
  // On any failed check the default picture returns, with valid false.
  if (!buffer || (bytes_per_sample != 1 && bytes_per_sample != 2) ||
      record.samples_per_pixel != 3 ||
      static_cast<uint64_t>(record.num_scanlines) * record.bytes_per_scanline > record.buffer_bytes)
    return p;
  p.valid = true;
  // A nonzero line_shift means the read already applied the shift.
  p.shift = record.line_shift == 0 ? LineShift(record.lpi) : 0;
  const int cols = static_cast<int>(record.bytes_per_scanline / (3 * bytes_per_sample));
  // The first and last shift-worth of lines lack a colour: 5904 lines with shift 4 give 5896.
  p.lines = static_cast<long long>(record.num_scanlines) - 2 * p.shift;
  // first_sample counts samples: 12 means 4 reference pixels.
  p.height = cols - first_sample / 3;
  p.turn = QuarterTurn{buffer,
                       cols,
                       static_cast<int>(std::max(0LL, p.lines)),
                       p.shift,
                       record.reverse != 0,
                       bytes_per_sample,
                       bytes_per_sample == 2 ? table : nullptr,
                       channels == 1 ? 1 : 3};
  return p;
}

bool PictureHasPixels(const ScanPicture& p) {
  // height is at most zero when the reference pixels fill the whole line.
  return p.valid && p.turn.rows > 0 && p.height > 0 && p.height <= p.turn.cols;
}

}  // namespace lumbra
