// Picture rows compressed as TIFF Deflate strips with the horizontal
// predictor (TIFF Predictor 2), the form libtiff's own codec writes and
// every reader takes. Done here rather than in libtiff's codec so that the
// rows of a band are compressed on two cores at once, and with ISA-L's
// igzip: on 16-bit film grain it compresses three times as fast as
// libdeflate's fastest level, and zlib's, to the same size (0.69 of the
// rows), which is what keeps a compressed frame within a few times the
// uncompressed write.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumbra {

// igzip's level 1: on predicted photographs level 3 finds under 1 % more.
constexpr int kDeflateLevel = 1;

class StripDeflater {
 public:
  // Rows of samples of bits (8 or 16, little-endian) with samples per pixel.
  StripDeflater(int bits, int samples);
  StripDeflater(const StripDeflater&) = delete;
  StripDeflater& operator=(const StripDeflater&) = delete;

  // Compresses one row into out (replaced) as one zlib stream. The row is
  // changed: the predictor works in place. False when it failed.
  bool Compress(uint8_t* row, size_t bytes, std::vector<uint8_t>* out);
  // The predictor alone, in place.
  void Predict(uint8_t* row, size_t bytes) const;
  // Compress for a row the predictor has already been through.
  bool CompressPredicted(const uint8_t* row, size_t bytes, std::vector<uint8_t>* out);
  // Compresses a predicted row into the room bytes at out; its size in
  // *size. False when it did not fit (or failed): nothing is then said of
  // out.
  bool CompressInto(const uint8_t* row, size_t bytes, uint8_t* out, size_t room, size_t* size);

  // The room a row of bytes bytes takes at the most, nearly always: a row
  // that does not compress goes into stored blocks of a few bytes per
  // 64 KiB, with the header and the zlib frame.
  static size_t RoomFor(size_t bytes);

 private:
  int bits_, samples_;
  std::vector<uint8_t> level_buffer_;  // igzip's working memory for its level
};

// Horizontal differencing of one row, in place: each sample less the same
// sample of the pixel before it, modulo 2^bits.
void PredictRow(uint8_t* row, size_t bytes, int bits, int samples);

}  // namespace lumbra
