#include "output/strip_deflate.h"

#include <isa-l/igzip_lib.h>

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

bool StripDeflater::Compress(uint8_t* row, size_t bytes, std::vector<uint8_t>* out) {
  PredictRow(row, bytes, bits_, samples_);
  // Room for rows that do not compress: stored blocks cost a few bytes per
  // 64 KiB, the header and the zlib frame a few hundred at most. A row that
  // still does not fit is tried once more with twice the room.
  for (size_t room = bytes + bytes / 64 + ISAL_DEF_MAX_HDR_SIZE + 64;; room *= 2) {
    out->resize(room);
    isal_zstream s;
    isal_deflate_stateless_init(&s);
    s.level = kDeflateLevel;
    s.level_buf = level_buffer_.data();
    s.level_buf_size = static_cast<uint32_t>(level_buffer_.size());
    s.gzip_flag = IGZIP_ZLIB;
    s.end_of_stream = 1;
    s.flush = NO_FLUSH;
    s.next_in = row;
    s.avail_in = static_cast<uint32_t>(bytes);
    s.next_out = out->data();
    s.avail_out = static_cast<uint32_t>(room);
    const int result = isal_deflate_stateless(&s);
    if (result == COMP_OK) {
      out->resize(s.total_out);
      return true;
    }
    if (result != STATELESS_OVERFLOW || room > 4 * bytes + 4096) {
      out->clear();
      return false;
    }
  }
}

}  // namespace lumbra
