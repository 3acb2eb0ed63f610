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

bool PictureStream::Start(int width, int height, int channels, int bytes,
                          const StreamShape& shape) {
  End();
  shape_ = shape;
  width_ = width;
  height_ = height;
  channels_ = channels;
  bytes_ = bytes;
  const Crop& c = shape.crop;
  const int out_bytes = shape.table || bytes == 1 ? 1 : 2;
  row_bytes_ = static_cast<size_t>(c.Width()) * shape.channels * out_bytes;
  try {
    if (shape.factor > 1) {
      x_axis_ = AreaAxis(shape.factor, c.x0, c.Width(), width);
      y_axis_ = AreaAxis(shape.factor, c.y0, c.Height(), height);
      reduced_.assign(static_cast<size_t>(c.Width()) * channels, 0);
    }
    line_.assign(row_bytes_, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  row_ = c.y0;
  offset_ = 0;
  active_ = true;
  return true;
}

bool PictureStream::Begin(const QuarterTurn& turn, int height, const StreamShape& shape) {
  if (!Start(turn.rows, height, 3, turn.in_bytes, shape)) return false;
  turn_ = turn;
  turn_.table = nullptr;
  band_rows_ = std::min(std::max(kBandRows, static_cast<int>(shape.factor) + 2), height);
  try {
    band_.assign(static_cast<size_t>(band_rows_) * width_ * 3, 0);
    if (bytes_ == 1) raw_.assign(static_cast<size_t>(band_rows_) * width_ * 3, 0);
  } catch (const std::bad_alloc&) {
    End();
    return false;
  }
  return true;
}

bool PictureStream::BeginGrey(const uint16_t* samples, int width, int height,
                              const StreamShape& shape) {
  if (!Start(width, height, 1, 2, shape)) return false;
  grey_ = samples;
  return true;
}

void PictureStream::End() {
  active_ = false;
  grey_ = nullptr;
  band_ = {};
  raw_ = {};
  reduced_ = {};
  line_ = {};
  band_first_ = band_filled_ = 0;
  row_ = shape_.crop.y1;
  offset_ = 0;
}

const uint16_t* PictureStream::SourceRow(int r, int last) {
  const size_t stride = static_cast<size_t>(width_) * channels_;
  if (grey_) return grey_ + static_cast<size_t>(r) * stride;
  if (r < band_first_ || last >= band_first_ + band_filled_) {
    band_first_ = r;
    band_filled_ = std::min(band_rows_, height_ - r);
    if (bytes_ == 2) {
      TurnRows(turn_, r, band_filled_, reinterpret_cast<uint8_t*>(band_.data()), stride * 2);
    } else {
      TurnRows(turn_, r, band_filled_, raw_.data(), stride);
      std::copy(raw_.begin(), raw_.begin() + static_cast<ptrdiff_t>(band_filled_ * stride),
                band_.begin());
    }
  }
  return band_.data() + static_cast<size_t>(r - band_first_) * stride;
}

void PictureStream::MakeRow(int y) {
  const Crop& c = shape_.crop;
  const int n = c.Width();
  // The row at the delivered resolution, in the source's channels.
  const uint16_t* samples;
  if (shape_.factor > 1) {
    const int j = y - c.y0;
    const int first = y_axis_.Begin(j), end = y_axis_.End(j);
    // The first row's refill takes in the last one too (the band holds
    // more rows than any output row spans), so the pointers stay valid.
    sources_.clear();
    for (int r = first; r < end; ++r) sources_.push_back(SourceRow(r, end - 1));
    ReduceRow(x_axis_, y_axis_, j, sources_.data(), channels_, reduced_.data(),
              shape_.srgb ? &SrgbLight::Of(bytes_) : nullptr);
    samples = reduced_.data();
  } else {
    samples = SourceRow(y, y) + static_cast<size_t>(c.x0) * channels_;
  }
  // Into the delivered channels and depth.
  const int out = shape_.channels;
  const bool eight = shape_.table || bytes_ == 1;
  if (out == channels_ && !eight) {
    std::memcpy(line_.data(), samples, row_bytes_);
    return;
  }
  uint8_t* dst = line_.data();
  for (int i = 0; i < n; ++i) {
    const uint16_t* p = samples + static_cast<size_t>(i) * channels_;
    uint16_t v[3];
    if (out == channels_) {
      for (int k = 0; k < out; ++k) v[k] = p[k];
    } else if (out == 1) {
      v[0] = static_cast<uint16_t>((p[0] + p[1] + p[2] + 1) / 3);
    } else {
      v[0] = v[1] = v[2] = p[0];
    }
    for (int k = 0; k < out; ++k) {
      if (shape_.table) {
        *dst++ = shape_.table[v[k]];
      } else if (bytes_ == 1) {
        *dst++ = static_cast<uint8_t>(v[k]);
      } else {
        std::memcpy(dst, &v[k], 2);
        dst += 2;
      }
    }
  }
}

size_t PictureStream::Read(uint8_t* out, size_t max) {
  size_t done = 0;
  while (active_ && done < max && row_ < shape_.crop.y1) {
    if (offset_ == 0) MakeRow(row_);
    const size_t n = std::min(row_bytes_ - offset_, max - done);
    std::memcpy(out + done, line_.data() + offset_, n);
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
