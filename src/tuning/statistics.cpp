/*
 * Column statistics over the scan buffer. Small helpers reduce a strided column of 16-bit samples
 * to a sum, mean, minimum, maximum or difference total. ScanSamples and ScanLines bound every read
 * to the buffer. MeasureColumns averages each sample position down all lines and pools these means
 * per colour into image and margin records, split at first_sample. MeasureLines takes one untraced
 * scan and measures it. ReportCells prints per-colour averages and maxima of each image column's
 * mean, peak-to-peak, mean deviation and standard deviation.
 */
#include "tuning/statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "acquisition/scan_buffer.h"
#include "acquisition/scan_reader.h"
#include "commands/commands.h"
#include "job/globals.h"
#include "job/holder.h"
#include "messages/messages.h"

namespace lumbra {

// RoundDiv(7, 2) is (7 + 1) / 2 = 4. RoundDiv(-7, 2) is (-7 + 1) / 2 = -3, since the division
// truncates toward zero.
int32_t RoundDiv(int32_t a, int32_t b) {
  if (b == 0) return 0;
  // Widened so that a near the ends of the range neither overflows nor traps
  // (INT32_MIN / -1); the result wraps back to 32 bits.
  int64_t half = static_cast<int64_t>(b) / 2;
  return static_cast<int32_t>((static_cast<int64_t>(a) + half) / b);
}

int32_t SumSamples(const uint16_t* p, int step, int n) {
  int64_t sum = 0;
  for (int j = 0; j < n; ++j) sum += p[static_cast<ptrdiff_t>(j) * step];
  // Up to 32768 samples of 65535 the sum still fits in 32 bits.
  return static_cast<int32_t>(sum);
}

int32_t MeanSamples(const uint16_t* p, int step, int n) {
  if (n <= 0) return 0;
  return RoundDiv(SumSamples(p, step, n), n);
}

uint16_t MinSamples(const uint16_t* p, int step, int n) {
  uint16_t m = 65535;
  for (int j = 0; j < n; ++j) m = std::min(m, p[static_cast<ptrdiff_t>(j) * step]);
  return m;
}

uint16_t MaxSamples(const uint16_t* p, int step, int n) {
  uint16_t m = 0;
  for (int j = 0; j < n; ++j) m = std::max(m, p[static_cast<ptrdiff_t>(j) * step]);
  return m;
}

int32_t DiffTotal(const uint16_t* p, int step, int n, int threshold) {
  int64_t total = 0;
  // Starting previous at p[0] makes the first difference 0.
  int32_t previous = n > 0 ? p[0] : 0;
  for (int j = 0; j < n; ++j) {
    int32_t x = p[static_cast<ptrdiff_t>(j) * step];
    int64_t d = static_cast<int64_t>(std::abs(x - previous)) - threshold;
    if (d > 0) total += d;
    previous = x;
  }
  return static_cast<int32_t>(total);
}

const uint16_t* ScanSamples(const ScanRecord& record) {
  // Only whether record.buffer is non-zero matters; the samples always come from scan_buffer.
  if (record.buffer == 0 || scan_buffer == nullptr) return nullptr;
  return reinterpret_cast<const uint16_t*>(scan_buffer);
}

uint32_t ScanLines(const ScanRecord& record) {
  if (ScanSamples(record) == nullptr || record.bytes_per_scanline < 2) return 0;
  // With 24000 bytes a line, 240000 buffer bytes and 16 scan lines claimed, min(16, 10) gives 10.
  return std::min(record.num_scanlines, record.buffer_bytes / record.bytes_per_scanline);
}

void MeasureColumns(const ScanRecord& record, ChannelStats* stats) {
  // min starts at 65535 so the first counted column replaces it.
  for (int r = 0; r < kMeasureRecords; ++r) stats[r] = ChannelStats{0, 65535, 0, 0, 0};
  const uint16_t* samples = ScanSamples(record);
  const int lines = static_cast<int>(std::min<uint32_t>(ScanLines(record), INT32_MAX));
  const int n = static_cast<int>(record.bytes_per_scanline / 2);
  if (samples != nullptr) {
    for (int i = 0; i < n; ++i) {
      // Stride n is one whole line, so this is the mean of sample position i down all lines.
      const uint16_t v = static_cast<uint16_t>(MeanSamples(samples + i, n, lines));
      // The colour is the position modulo 3. With first_sample 30, sample 29 goes to margin B
      // (record 5) and sample 31 to image G (record 1).
      ChannelStats& s = stats[i % 3 + (i < g.first_sample ? kMarginRed : kImageRed)];
      s.total += v;
      if (v < s.min) s.min = v;
      if (v > s.max) s.max = v;
      ++s.count;
    }
  }
  for (int r = 0; r < kMeasureRecords; ++r)
    if (stats[r].count != 0) stats[r].mean = static_cast<uint16_t>(stats[r].total / stats[r].count);
}


int MeasureLines(int speed, ChannelStats* stats) {
  PushDebug(0);  // the commands of a measurement are not traced
  // Only the low 8 bits of speed reach the scanner.
  SetScanMode(speed & 0xFF, DepthCode());
  StartScan();
  // An abort raised after a complete read still leaves a whole buffer, so
  // only a failure counts; the callers stop through their abort poll.
  if (ReadScan(&g.scan_record, 3, g.in_bits, 0, 0, nullptr) < 0) {
    PopDebug();
    return -1;
  }
  PopDebug();
  // Measured after the debug level is restored.
  MeasureColumns(g.scan_record, stats);
  return 0;
}

namespace {

struct CellTotals {
  int32_t mean_sum = 0, pp_sum = 0, md_sum = 0;
  double sd_sum = 0;
  int32_t pp_max = 0, md_max = 0;
  double sd_max = 0;
  int32_t cells = 0;
};

// Averages over no cells print as 0 instead of dividing by zero.
int32_t Average(int32_t sum, int32_t cells) { return cells ? sum / cells : 0; }

}  // namespace

int ReportCells(int exposure, const ScanRecord* record) {
  CellTotals totals[3];
  const uint16_t* samples = ScanSamples(*record);
  const int lines = static_cast<int>(std::min<uint32_t>(ScanLines(*record), INT32_MAX));
  const int n = static_cast<int>(record->bytes_per_scanline / 2);
  // No lines: no cells to report. One line: every spread is 0 (the sample
  // variance would be 0/0).
  if (samples != nullptr && lines > 0) {
    // n(n − 1), the denominator of the sample variance n·Σv² − (Σv)² over n(n − 1). Values 1 and 3
    // give (2·10 − 16) / 2 = 2, so the deviation is about 1.41.
    const double pairs = static_cast<double>(
        static_cast<uint32_t>(lines) * static_cast<uint32_t>(lines - 1));
    // Only image columns are reported; a negative first_sample starts at 0.
    for (int c = std::max(g.first_sample, 0); c < n; ++c) {
      const uint16_t* column = samples + c;
      const int32_t m = MeanSamples(column, n, lines);
      int64_t abs_dev = 0, s = 0;
      double q = 0;
      for (int j = 0; j < lines; ++j) {
        const int32_t v = column[static_cast<ptrdiff_t>(j) * n];
        abs_dev += std::abs(v - m);
        s += v;
        q += static_cast<double>(v) * static_cast<double>(v);
      }
      const int32_t md = RoundDiv(static_cast<int32_t>(abs_dev), lines);
      double sd = 0;
      if (lines > 1) {
        const double sd_s = static_cast<double>(s);
        const double variance = (lines * q - sd_s * sd_s) / pairs;
        // Rounding in the double sums can leave a tiny negative variance, which would give NaN
        // from sqrt.
        sd = variance > 0 ? std::sqrt(variance) : 0;
      }
      const int32_t pp = MaxSamples(column, n, lines) - MinSamples(column, n, lines);
      // Cells pool by position modulo 3, like MeasureColumns.
      CellTotals& t = totals[c % 3];
      t.mean_sum += m;
      t.pp_sum += pp;
      t.md_sum += md;
      t.sd_sum += sd;
      t.pp_max = std::max(t.pp_max, pp);
      t.md_max = std::max(t.md_max, md);
      t.sd_max = std::max(t.sd_max, sd);
      ++t.cells;
    }
  }
  // The lines the figures are over: the record's count unless the buffer
  // holds fewer.
  Message("  Exposure = %2d, Scanlines = %d\r\n", exposure, lines);
  WriteMessage(" CCD      Avg    Peak-pk    Mean dev   Std dev  \r\n");
  WriteMessage("cells    Value   Avg/Max    Avg/Max    Avg/Max  \r\n");
  for (int ch = 0; ch < 3; ++ch) {
    const CellTotals& t = totals[ch];
    // The average deviation is truncated to whole units for printing.
    const int sd_avg = t.cells ? static_cast<int>(t.sd_sum / t.cells) : 0;
    // Indexing the literal picks the row's letter R, G or B.
    Message("%c %5d  %5d  %4d/%-4d  %4d/%-4d  %4d/%-4d\r\n", "RGB"[ch], t.cells,
            Average(t.mean_sum, t.cells), Average(t.pp_sum, t.cells), t.pp_max,
            Average(t.md_sum, t.cells), t.md_max, sd_avg, static_cast<int>(t.sd_max));
  }
  return 0;
}

}  // namespace lumbra
