/*
 * Compresses image rows into zlib streams after TIFF horizontal differencing, using igzip's
 * stateless mode. Each StripDeflater owns the working buffer igzip uses, so an instance serves one
 * thread at a time. Compress runs PredictRow and then CompressPredicted, which retries
 * CompressInto with larger room. Callers with their own output memory call Predict and
 * CompressInto directly.
 */
#include "output/strip_deflate.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdint>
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
    : bits_(bits), samples_(samples), level_buffer_(ISAL_DEF_LVL1_DEFAULT) {}

size_t StripDeflater::RoomFor(size_t bytes) { return bytes + bytes / 64 + ISAL_DEF_MAX_HDR_SIZE + 64; }

bool StripDeflater::CompressInto(const uint8_t* row, size_t bytes, uint8_t* out, size_t room,
                                 size_t* size) {
  isal_zstream s;
  isal_deflate_stateless_init(&s);
  s.level = kDeflateLevel;
  s.level_buf = level_buffer_.data();
  s.level_buf_size = static_cast<uint32_t>(level_buffer_.size());
  s.gzip_flag = IGZIP_ZLIB;
  // The whole row is final input, so one call yields a complete zlib stream; if the output room is
  // too small, the call fails.
  s.end_of_stream = 1;
  s.flush = NO_FLUSH;
  // igzip reads its input only.
  s.next_in = const_cast<uint8_t*>(row);
  s.avail_in = static_cast<uint32_t>(bytes);
  s.next_out = out;
  s.avail_out = static_cast<uint32_t>(std::min<size_t>(room, UINT32_MAX));
  if (isal_deflate_stateless(&s) != COMP_OK) return false;
  *size = s.total_out;
  return true;
}

bool StripDeflater::CompressPredicted(const uint8_t* row, size_t bytes, std::vector<uint8_t>* out) {
  // A row that does not fit the usual room is tried once more with twice
  // the room.
  for (size_t room = RoomFor(bytes);; room *= 2) {
    out->resize(room);
    size_t size = 0;
    if (CompressInto(row, bytes, out->data(), room, &size)) {
      out->resize(size);
      return true;
    }
    // Gives up once room has passed 4 * bytes + 4096, leaving out empty.
    if (room > 4 * bytes + 4096) {
      out->clear();
      return false;
    }
  }
}

void StripDeflater::Predict(uint8_t* row, size_t bytes) const { PredictRow(row, bytes, bits_, samples_); }

bool StripDeflater::Compress(uint8_t* row, size_t bytes, std::vector<uint8_t>* out) {
  PredictRow(row, bytes, bits_, samples_);
  return CompressPredicted(row, bytes, out);
}

}  // namespace lumbra
