// Column statistics of short scans: every tuning stage and sensor test looks
// at each sample position of the line (one cell of one colour) down all the
// lines of the scan buffer.
#pragma once
#include <cstdint>

#include "job/scan_record.h"

namespace lumbra {

// The statistics of one channel over one set of columns.
struct ChannelStats {
  uint32_t total;  // sum of the column means
  uint16_t min;    // smallest column mean; 65535 when none was counted
  uint16_t max;    // largest column mean; 0 when none was counted
  uint16_t count;  // columns counted
  uint16_t mean;   // total / count, truncated; 0 when none was counted
};

// Record indexes of a measurement: image area R, G, B, then margin R, G, B.
constexpr int kImageRed = 0;
constexpr int kMarginRed = 3;
constexpr int kMeasureRecords = 6;

// (a + b/2) / b in signed 32-bit arithmetic, both divisions truncating.
// A zero divisor gives 0 rather than a trap.
int32_t RoundDiv(int32_t a, int32_t b);

// The column functions read p[0], p[step], ..., p[(n - 1) * step]. A count
// of 0 or less reads nothing.
int32_t SumSamples(const uint16_t* p, int step, int n);
int32_t MeanSamples(const uint16_t* p, int step, int n);  // 0 for no samples
uint16_t MinSamples(const uint16_t* p, int step, int n);  // 65535 for no samples
uint16_t MaxSamples(const uint16_t* p, int step, int n);  // 0 for no samples
// Sum of max(0, |x - previous| - threshold); the first sample is its own
// previous, so the first term is max(0, -threshold).
int32_t DiffTotal(const uint16_t* p, int step, int n, int threshold);

// The 16-bit samples of the buffer that record describes, and how many whole
// lines of it may be read: never more than the buffer holds, whatever the
// record says (a host can write it). Null and 0 when there is no buffer.
const uint16_t* ScanSamples(const ScanRecord& record);
uint32_t ScanLines(const ScanRecord& record);

// Steps 6 to 8 of a measurement on the buffer as it stands: overwrites the
// six records of stats.
void MeasureColumns(const ScanRecord& record, ChannelStats* stats);

// Reads one scan with the window the caller has set, at this speed (low 8
// bits) and the current exposure settings, uncorrected, and measures it into
// the six records of stats. 0, or -1 when the read failed (stats untouched).
int MeasureLines(int speed, ChannelStats* stats);

// Writes the cell report of the image area of the buffer record describes.
// exposure is only printed. Returns 0.
int ReportCells(int exposure, const ScanRecord* record);

}  // namespace lumbra
