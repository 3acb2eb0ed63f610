// Picture rows compressed as TIFF Deflate strips with the horizontal
// predictor (TIFF Predictor 2), the form libtiff's own codec writes and
// every reader takes. Done here rather than in libtiff's codec so that the
// rows of a band are compressed on two cores at once (libdeflate, which is
// several times faster than zlib at the same size), and then written as
// they are.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct libdeflate_compressor;

namespace lumbra {

// libdeflate's level: 1 already finds nearly all a predicted photograph
// gives (level 6 saves under 1 % more on 16-bit film grain at three times
// the time); the goal is a picture written nearly as fast as without.
constexpr int kDeflateLevel = 1;

class StripDeflater {
 public:
  // Rows of samples of bits (8 or 16, little-endian) with samples per pixel.
  StripDeflater(int bits, int samples);
  ~StripDeflater();
  StripDeflater(const StripDeflater&) = delete;
  StripDeflater& operator=(const StripDeflater&) = delete;

  // Compresses one row into out (replaced). The row is changed: the
  // predictor works in place. False when no memory could be had.
  bool Compress(uint8_t* row, size_t bytes, std::vector<uint8_t>* out);

 private:
  int bits_, samples_;
  libdeflate_compressor* compressor_;
};

// Horizontal differencing of one row, in place: each sample less the same
// sample of the pixel before it, modulo 2^bits.
void PredictRow(uint8_t* row, size_t bytes, int bits, int samples);

}  // namespace lumbra
