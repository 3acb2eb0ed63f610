#include <cstdint>
#include <cstdlib>
#include <memory>

#include "acquisition/scan_buffer.h"

namespace lumbra {

namespace {

struct Free {
  void operator()(uint8_t* p) const { std::free(p); }
};

// The memory behind scan_buffer, released with the next allocation, by
// FreeScanBuffer or at the end of the process. scan_buffer may also point
// at a buffer a test made; that one is never released here.
std::unique_ptr<uint8_t, Free> owned;

}  // namespace

uint8_t* scan_buffer = nullptr;

int AllocScanBuffer(ScanRecord* record, int samples_per_pixel, int bits) {
  FreeScanBuffer(record);
  record->header_size = sizeof(ScanRecord);
  // The product is taken in 64 bits: a geometry whose size does not fit the
  // record's 32-bit field is refused rather than allocated short.
  const uint64_t bytes = uint64_t{record->bytes_per_scanline} * record->num_scanlines;
  if (bytes == 0 || bytes > UINT32_MAX) return 1;
  // One allocation for the whole image; calloc of this size maps zero pages
  // lazily, so the memory is committed zero-filled without being written.
  owned.reset(static_cast<uint8_t*>(std::calloc(bytes, 1)));
  if (!owned) return 1;
  scan_buffer = owned.get();
  record->buffer_bytes = static_cast<uint32_t>(bytes);
  // The slot is too narrow for the address; it keeps its low bits, never 0.
  const uint32_t low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(scan_buffer));
  record->buffer = low != 0 ? low : 1;
  record->bytes_read = 0;
  record->lines_done = 0;
  record->samples_per_pixel = static_cast<uint8_t>(samples_per_pixel);
  record->bits_per_sample = static_cast<uint8_t>(bits == 14 ? 16 : bits);
  record->stop_request = 0;
  record->reader_state = 0;
  record->frame_setting = 0;
  record->reverse = 0;
  record->line_shift = 0;
  record->lpi = 0;
  return 0;
}

void FreeScanBuffer(ScanRecord* record) {
  owned.reset();
  scan_buffer = nullptr;
  record->buffer = 0;
  record->buffer_bytes = 0;
}

}  // namespace lumbra
