// The description of the scan buffer and the last read; the same 48 bytes
// open every raw file.
#pragma once
#include <cstdint>

namespace lumbra {

#pragma pack(push, 1)
struct ScanRecord {
  uint32_t header_size;         // 48 when complete; 0 while a raw file is being written
  uint32_t buffer;              // non-zero while a scan buffer exists (see scan_buffer)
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

// The scan buffer itself. The record keeps a 32-bit slot for its address,
// too narrow for a 64-bit pointer, so the slot only says whether a buffer
// exists and the address lives here.
extern uint8_t* scan_buffer;

// Releases any old buffer and allocates one zero-filled buffer of
// num_scanlines x bytes_per_scanline bytes, then resets the read fields of
// the record (bits_per_sample is 16 for a 14-bit input). 0, or 1 when no
// buffer could be had (also for an empty or oversized geometry).
int AllocScanBuffer(ScanRecord* record, int samples_per_pixel, int bits);
// Releases the buffer; clears buffer and buffer_bytes.
void FreeScanBuffer(ScanRecord* record);

}  // namespace lumbra
