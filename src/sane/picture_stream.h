// The picture handed out in pieces of any size, row after row, as the TIFF
// writer lays it out: a crop of the quarter-turned scan buffer, turned a band
// of rows at a time into a small buffer of its own, so that the picture is
// never copied whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "output/quarter_turn.h"
#include "sane/geometry.h"

namespace lumbra::sane {

class PictureStream {
 public:
  // Starts on the rows crop.y0 .. y1 - 1 of the picture turn makes, each cut
  // to the columns crop.x0 .. x1 - 1 (a crop within the picture). False
  // when the band's memory cannot be had.
  bool Begin(const QuarterTurn& turn, const Crop& crop);
  // Starts on the same crop of a grey picture of 16-bit samples, width per
  // row, held in memory as a whole.
  void BeginGrey(const uint16_t* samples, int width, const Crop& crop);
  // Lets the band go; Read then delivers nothing.
  void End();

  // Copies the next bytes of the picture into out, at most max; how many
  // were copied, 0 at the end. A row may end in one call and go on in the
  // next.
  size_t Read(uint8_t* out, size_t max);

  // Bytes of one delivered row: pixels x 3 samples x 1 or 2 bytes.
  size_t RowBytes() const { return row_bytes_; }

 private:
  QuarterTurn turn_{};
  Crop crop_{};
  size_t turned_row_bytes_ = 0;  // a whole picture row as TurnRows fills it
  size_t pixel_bytes_ = 0;
  size_t row_bytes_ = 0;
  std::unique_ptr<uint8_t[]> band_;
  const uint16_t* grey_ = nullptr;
  int grey_width_ = 0;
  int band_rows_ = 0;            // capacity
  int band_first_ = 0, band_filled_ = 0;
  int row_ = 0;                  // next row to deliver
  size_t offset_ = 0;            // bytes of it already delivered
};

}  // namespace lumbra::sane
