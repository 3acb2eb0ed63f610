// The picture handed out in pieces of any size, row after row, as the TIFF
// writer lays it out: a crop of the quarter-turned scan buffer (or of a grey
// picture in memory), turned a band of rows at a time into a small buffer
// of its own, so that the picture is never copied whole. On the way a row
// may be reduced to a lower resolution by area averaging, change from
// colour to grey or back, and go through a 16-to-8-bit table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "develop/area_reduce.h"
#include "output/quarter_turn.h"
#include "sane/geometry.h"

namespace lumbra::sane {

// What the delivered picture is made of its source.
struct StreamShape {
  double factor = 1;  // source pixels per delivered pixel; 1 delivers them as they are
  Crop crop;          // delivered pixels, in the grid of the source reduced by factor
  int channels = 3;   // delivered: 3 (R G B) or 1 (grey: the mean of R, G and B)
  const uint8_t* table = nullptr;  // 16-bit samples to 8 bits; null keeps the source's depth
  bool srgb = false;  // the source carries the sRGB curve (developed): reduced as light
};

class PictureStream {
 public:
  // Starts on the picture turn makes (height rows; its own table must be
  // null: the shape's table maps after any reduction). False when the
  // memory for a band cannot be had.
  bool Begin(const QuarterTurn& turn, int height, const StreamShape& shape);
  // Starts on a grey picture of 16-bit samples held in memory as a whole.
  bool BeginGrey(const uint16_t* samples, int width, int height, const StreamShape& shape);
  // Lets the band go; Read then delivers nothing.
  void End();

  // Copies the next bytes of the picture into out, at most max; how many
  // were copied, 0 at the end. A row may end in one call and go on in the
  // next.
  size_t Read(uint8_t* out, size_t max);

  // Bytes of one delivered row.
  size_t RowBytes() const { return row_bytes_; }

 private:
  bool Start(int width, int height, int channels, int bytes, const StreamShape& shape);
  // Source row r as 16-bit samples, from the band (filled as needed so that
  // rows r .. last are in it) or from the grey picture.
  const uint16_t* SourceRow(int r, int last);
  void MakeRow(int y);  // delivered row y (of the crop's grid) into line_

  StreamShape shape_{};
  QuarterTurn turn_{};
  const uint16_t* grey_ = nullptr;
  int width_ = 0, height_ = 0;  // of the source
  int channels_ = 3;            // of the source
  int bytes_ = 2;               // per source sample
  AreaAxis x_axis_, y_axis_;
  bool active_ = false;

  std::vector<uint16_t> band_;  // source rows band_first_ .., widened to 16 bits
  std::vector<uint8_t> raw_;    // an 8-bit band as TurnRows fills it
  int band_rows_ = 0, band_first_ = 0, band_filled_ = 0;
  std::vector<const uint16_t*> sources_;  // the source rows of a reduced row
  std::vector<uint16_t> reduced_;  // a row at the delivered resolution, source channels
  std::vector<uint8_t> line_;      // the delivered row
  size_t row_bytes_ = 0;
  int row_ = 0;       // next delivered row (of the crop's grid)
  size_t offset_ = 0; // bytes of row_ already delivered
};

}  // namespace lumbra::sane
