// Test helper: a small scan buffer installed as the process-wide one, with
// samples that differ from their neighbours so that a misplaced one shows.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "acquisition/scan_buffer.h"
#include "job/globals.h"

namespace lumbra::test {

class TestScan {
 public:
  // lines x cols pixels of 3 samples, 8 or 16 bits.
  TestScan(uint32_t lines, uint32_t cols, int bits, uint32_t seed = 1) {
    const uint32_t bytes = bits == 8 ? 1 : 2;
    const size_t n = size_t{lines} * cols * 3;
    words_.assign((n * bytes + 1) / 2, 0);
    uint8_t* p = Data();
    uint32_t x = seed;
    for (size_t i = 0; i < n; ++i) {
      x = x * 1664525u + 1013904223u;
      const uint16_t v = static_cast<uint16_t>(x >> 16);
      if (bytes == 1)
        p[i] = static_cast<uint8_t>(v);
      else
        std::memcpy(p + 2 * i, &v, 2);
    }
    ScanRecord& r = g.scan_record;
    std::memset(&r, 0, sizeof r);
    r.header_size = 48;
    r.buffer = 1;
    r.buffer_bytes = static_cast<uint32_t>(n * bytes);
    r.num_scanlines = lines;
    r.bytes_per_scanline = cols * 3 * bytes;
    r.bits_per_sample = static_cast<uint8_t>(bits);
    r.samples_per_pixel = 3;
    scan_buffer = p;
  }
  ~TestScan() {
    scan_buffer = nullptr;
    g.scan_record.buffer = 0;
  }
  TestScan(const TestScan&) = delete;
  TestScan& operator=(const TestScan&) = delete;

  uint8_t* Data() { return reinterpret_cast<uint8_t*>(words_.data()); }
  // Sample i of the buffer (counted in samples).
  uint32_t Sample(size_t i, int bits) {
    if (bits == 8) return Data()[i];
    uint16_t v;
    std::memcpy(&v, Data() + 2 * i, 2);
    return v;
  }

 private:
  std::vector<uint16_t> words_;
};

}  // namespace lumbra::test
