#include "output/strip_deflate.h"

#include <libdeflate.h>

#include <cstring>

namespace lumbra {

void PredictRow(uint8_t* row, size_t bytes, int bits, int samples) {
  const size_t stride = static_cast<size_t>(samples);
  if (bits == 16) {
    const size_t n = bytes / 2;
    // From the end, so that every difference is taken from the sample as it was.
    for (size_t i = n; i-- > stride;) {
      uint16_t a, b;
      std::memcpy(&a, row + 2 * i, 2);
      std::memcpy(&b, row + 2 * (i - stride), 2);
      a = static_cast<uint16_t>(a - b);
      std::memcpy(row + 2 * i, &a, 2);
    }
  } else {
    for (size_t i = bytes; i-- > stride;) row[i] = static_cast<uint8_t>(row[i] - row[i - stride]);
  }
}

StripDeflater::StripDeflater(int bits, int samples)
    : bits_(bits), samples_(samples), compressor_(libdeflate_alloc_compressor(kDeflateLevel)) {}

StripDeflater::~StripDeflater() {
  if (compressor_) libdeflate_free_compressor(compressor_);
}

bool StripDeflater::Compress(uint8_t* row, size_t bytes, std::vector<uint8_t>* out) {
  if (!compressor_) return false;
  PredictRow(row, bytes, bits_, samples_);
  out->resize(libdeflate_zlib_compress_bound(compressor_, bytes));
  const size_t n = libdeflate_zlib_compress(compressor_, row, bytes, out->data(), out->size());
  out->resize(n);
  return n > 0;
}

}  // namespace lumbra
