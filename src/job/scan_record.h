// The description of the scan buffer and the last read, part of the settings
// record; the same 48 bytes open every raw file.
#pragma once
#include <cstdint>

namespace lumbra {

#pragma pack(push, 1)
struct ScanRecord {
  uint32_t header_size;         // 48 when complete; 0 while a raw file is being written
  uint32_t buffer;              // non-zero while a scan buffer exists (acquisition/scan_buffer.h)
  uint32_t buffer_bytes;
  uint32_t chunk_bytes;
  uint32_t bytes_read;
  uint32_t num_scanlines;
  uint32_t bytes_per_scanline;
  uint32_t lines_done;
  uint8_t bits_per_sample;      // 8 or 16
  uint8_t samples_per_pixel;    // 3
  uint8_t stop_request;
  uint8_t reader_state;         // 0 READ in progress, 1 running, 2 stopped
  uint8_t frame_setting;
  uint8_t reverse;
  uint8_t line_shift;
  uint8_t pad;
  uint16_t lpi;
  uint16_t sample_min;
  uint16_t sample_max;
  uint16_t sample_average;
};
#pragma pack(pop)
static_assert(sizeof(ScanRecord) == 48);

}  // namespace lumbra
