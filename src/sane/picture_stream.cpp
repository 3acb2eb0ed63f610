#include "sane/picture_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace lumbra::sane {

// The quarter turn writes 16-bit samples little-endian, as the TIFF holds
// them; a frontend takes them in the host's order, which is the same here.
static_assert(std::endian::native == std::endian::little);

namespace {

// As the TIFF writer: a band reads a short stretch of every buffer line, so
// a few dozen rows at a time keep that cheap; 32 full rows of a frame are
// about 1 MiB.
constexpr int kBandRows = 32;

}  // namespace

bool PictureStream::Begin(const QuarterTurn& turn, const Crop& crop) {
  End();
  turn_ = turn;
  crop_ = crop;
  turned_row_bytes_ = TurnRowBytes(turn);
  pixel_bytes_ = turned_row_bytes_ / std::max(turn.rows, 1);
  row_bytes_ = static_cast<size_t>(crop.Width()) * pixel_bytes_;
  band_rows_ = std::min(kBandRows, std::max(crop.Height(), 1));
  band_.reset(new (std::nothrow) uint8_t[turned_row_bytes_ * band_rows_]);
  row_ = crop.y0;
  return band_ != nullptr;
}

void PictureStream::BeginGrey(const uint16_t* samples, int width, const Crop& crop) {
  End();
  crop_ = crop;
  grey_ = samples;
  grey_width_ = width;
  pixel_bytes_ = 2;
  row_bytes_ = static_cast<size_t>(crop.Width()) * pixel_bytes_;
  row_ = crop.y0;
}

void PictureStream::End() {
  band_.reset();
  grey_ = nullptr;
  band_first_ = band_filled_ = 0;
  row_ = crop_.y1;
  offset_ = 0;
}

size_t PictureStream::Read(uint8_t* out, size_t max) {
  size_t done = 0;
  while ((band_ || grey_) && done < max && row_ < crop_.y1) {
    const uint8_t* row;
    if (grey_) {
      row = reinterpret_cast<const uint8_t*>(grey_ + static_cast<size_t>(row_) * grey_width_);
    } else {
      if (row_ >= band_first_ + band_filled_) {
        band_first_ = row_;
        band_filled_ = std::min(band_rows_, crop_.y1 - row_);
        TurnRows(turn_, band_first_, band_filled_, band_.get(), turned_row_bytes_);
      }
      row = band_.get() + (row_ - band_first_) * turned_row_bytes_;
    }
    const size_t n = std::min(row_bytes_ - offset_, max - done);
    std::memcpy(out + done, row + crop_.x0 * pixel_bytes_ + offset_, n);
    done += n;
    offset_ += n;
    if (offset_ == row_bytes_) {
      offset_ = 0;
      ++row_;
    }
  }
  return done;
}

}  // namespace lumbra::sane
