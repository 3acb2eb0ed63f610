// The work the reading thread does on each piece of a scan as it arrives:
// scaling of 14-bit samples, the per-sample correction with the colour
// boosts, the statistics, and the colour line registration, all in place in
// the scan buffer. Kept apart from the threads so that it can be measured
// and tested on buffers a test builds.
#pragma once
#include <cstdint>

#include "acquisition/line_shift.h"
#include "job/scan_record.h"

namespace lumbra {

struct ScanConsumer {
  ScanRecord* record;
  uint8_t* buffer;
  uint32_t line_bytes;
  uint32_t samples;           // per line
  uint32_t bytes_per_sample;  // 1 or 2
  int scale_shift;            // 2 for a 14-bit input, else 0
  int first_sample;
  bool calibrate;
  bool wide;                  // a table entry needs 64-bit arithmetic
  bool boosted;               // a colour's boost is above 1.0
  uint32_t shift[3];          // lines each colour moves back: R, G, B
  uint32_t line;              // lines consumed so far
  // Statistics of the samples before correction.
  uint64_t sum;
  uint64_t count;
  uint32_t sample_min;
  uint32_t sample_max;
  uint32_t underflows;
  uint32_t overflows;
  int64_t worst;              // the lowest corrected value below 0
  uint32_t worst_column;
  uint32_t worst_line;
  // Per column of a line: offset, multiplier and boost; columns that are
  // not corrected hold 0, 16384, 256. The boost comes in three tables of
  // `samples` entries, for lines whose colours start at red, green, blue.
  int32_t* offset;
  int32_t* multiplier;
  int32_t* boost;
  uint16_t* scratch;          // one line, for lines not of whole pixels
};

// Prepares the consumer for a read whose geometry (num_scanlines,
// bytes_per_scanline) stands in the record: bits is 8, 14 or 16; calibrate
// applies pixel_cal and boost of Globals to 16-bit data; lpi chooses the
// line shift, which is 0 when raw_file is set. Stores line_shift and lowers
// num_scanlines by the lines registration leaves over. 0, or -1 when its
// tables could not be allocated or the geometry holds no sample.
int BeginConsume(ScanConsumer* c, ScanRecord* record, uint8_t* buffer, int bits, int calibrate,
                 int lpi, bool raw_file);

// Processes `bytes` (whole lines) of the buffer starting at byte `first`,
// which must follow on from the previous pass; updates lines_done.
void ConsumePass(ScanConsumer* c, uint32_t first, uint32_t bytes);

// Stores sample_min, sample_max and sample_average in the record.
void FinishConsume(ScanConsumer* c);

// Releases the tables (safe to call twice).
void EndConsume(ScanConsumer* c);

}  // namespace lumbra
