// The work the reading thread does on each piece of a scan as it arrives:
// scaling of 14-bit samples, the per-sample correction with the colour
// boosts, the statistics, and the colour line registration, all in place in
// the scan buffer. Kept apart from the threads so that it can be measured
// and tested on buffers a test builds.
#pragma once
#include <cstdint>
#include <memory>

#include "acquisition/line_shift.h"
#include "job/scan_record.h"

namespace lumbra {

struct ScanConsumer {
  ScanRecord* record = nullptr;
  uint8_t* buffer = nullptr;
  uint32_t line_bytes = 0;
  uint32_t samples = 0;           // per line
  uint32_t bytes_per_sample = 0;  // 1 or 2
  int scale_shift = 0;            // 2 for a 14-bit input, else 0
  int first_sample = 0;
  bool calibrate = false;
  bool wide = false;              // a table entry needs 64-bit arithmetic or 32-bit tables
  bool boosted = false;           // a colour's boost is above 1.0
  uint32_t shift[3] = {};         // lines each colour moves back: R, G, B
  uint32_t registered_lines = 0;  // the lines registration fills: the rest keep their own
  uint32_t line = 0;              // lines consumed so far
  const uint16_t* delivered_end = nullptr;  // of the pass being consumed: how far to prefetch
  // Statistics of the samples before correction.
  uint64_t sum = 0;
  uint64_t count = 0;
  uint32_t sample_min = 0;
  uint32_t sample_max = 0;
  uint32_t underflows = 0;
  uint32_t overflows = 0;
  int64_t worst = 0;              // the lowest corrected value below 0
  uint32_t worst_column = 0;
  uint32_t worst_line = 0;
  // Per column of a line: offset, multiplier and boost; columns that are
  // not corrected hold 0, 16384, 256. The boost comes in three tables of
  // `samples` entries, for lines whose colours start at red, green, blue.
  std::unique_ptr<int32_t[]> offset;
  std::unique_ptr<int32_t[]> multiplier;
  std::unique_ptr<int32_t[]> boost;
  // The same in 16 bits for the vector loops, which read half the bytes
  // per sample; tables that do not fit go the wide way.
  std::unique_ptr<int16_t[]> offset16;
  std::unique_ptr<uint16_t[]> multiplier16;
  std::unique_ptr<uint16_t[]> boost16;
  std::unique_ptr<uint16_t[]> scratch;  // one line, for lines not of whole pixels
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

// Releases the tables before the consumer goes (safe to call twice; the
// consumer releases them itself in any case).
void EndConsume(ScanConsumer* c);

}  // namespace lumbra
