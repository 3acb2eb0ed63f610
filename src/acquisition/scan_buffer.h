// The scan buffer the record describes: one allocation for a whole image.
#pragma once
#include <cstdint>

#include "job/scan_record.h"

namespace lumbra {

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
