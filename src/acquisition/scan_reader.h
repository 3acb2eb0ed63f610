// Reading a started scan into the scan buffer: a reader thread sends the
// READs while the calling thread corrects, registers and measures each piece
// that has arrived, in place.
#pragma once
#include <cstdint>

#include "job/scan_record.h"

namespace lumbra {

// The largest READ in force: the transport's, within what one READ can
// carry.
uint32_t TransferLimit();

// A read that cannot go on: says so, notes the failure and abandons the
// rest of the command input.
void ReportFatalRead();

// The reader thread's body: READs of whole lines, each at most max_transfer
// bytes, into the scan buffer until buffer_bytes have come, a READ fails or
// stop_request is set. Signals wake_event (when not -1) after every READ so
// that the consumer wakes whatever the transport does with its own event.
// bytes_read, reader_state and stop_request are shared with the consumer.
int ScanReader(ScanRecord* record, int wake_event);

// Reads the scan the caller has started into a new scan buffer. bits: 8, 14
// or 16 as delivered; calibrate: apply pixel_cal and boost (16-bit data);
// lpi: resolution for the colour line shift (0 none); raw_path: a raw file
// written during the read when lpi > 0, or null. 0 when everything was read
// and no abort is pending; -1 on a fatal error, a failed READ or an abort;
// otherwise the abort poll's result at the end.
int ReadScan(ScanRecord* record, int samples_per_pixel, int bits, int calibrate, int lpi,
             const char* raw_path);

}  // namespace lumbra
