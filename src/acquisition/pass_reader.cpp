/*
 * Reads a started scan pass in pieces into a window of whole lines, correcting each piece through
 * a ScanConsumer and then calling the caller's sink. The line the sink returns decides how many
 * leading lines are dropped when the window fills. Every failure leaves through one exit that
 * restores tracing, cancels the scan and reports it when fatal.
 */
#include "acquisition/pass_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "acquisition/read_trace.h"
#include "acquisition/scan_consumer.h"
#include "acquisition/scan_reader.h"
#include "commands/commands.h"
#include "job/scan_record.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "messages/progress.h"

namespace lumbra {

namespace {

// The window holds at least this many lines, whatever its size in bytes:
// enough for the colour registration and the resampling around a line.
constexpr uint32_t kLeastLines = 64;

}  // namespace

int ReadPassWindowed(uint32_t lines, uint32_t line_bytes, int bits, int calibrate,
                     size_t window_bytes, LineWindowSink sink, void* context) {
  TraceOff trace;
  auto stop = [&](bool fatal) {
    trace.Restore();  // the CANCEL is traced, before the report
    Cancel();
    if (fatal) ReportFatalRead();
    return -1;
  };

  uint32_t status_lines = 0, status_bytes = 0;
  // The device must report exactly the caller's geometry, and one line must fit a single transfer.
  if (GetDataStatus(&status_lines, &status_bytes) != 0 || status_lines != lines ||
      status_bytes != line_bytes || line_bytes == 0 || line_bytes > TransferLimit())
    return stop(true);
  // Example: a 1 MiB window of 24000-byte lines holds 43 lines, raised to 64; a 50-line pass gets
  // only 50.
  const uint32_t capacity = static_cast<uint32_t>(
      std::min<size_t>(lines, std::max<size_t>(kLeastLines, window_bytes / line_bytes)));
  // 16-bit words keep 16-bit lines aligned.
  std::unique_ptr<uint16_t[]> words(new (std::nothrow) uint16_t[(size_t{capacity} * line_bytes + 1) / 2]);
  if (!words) return stop(true);
  uint8_t* window = reinterpret_cast<uint8_t*>(words.get());

  ScanRecord record{};
  record.num_scanlines = lines;
  record.bytes_per_scanline = line_bytes;
  ScanConsumer consumer;
  if (BeginConsume(&consumer, &record, window, bits, calibrate, 0, false) != 0) return stop(true);

  const uint32_t chunk = std::max<uint32_t>(1, TransferLimit() / line_bytes);
  LineWindow w{window, 0, 0, lines, capacity, line_bytes};
  uint32_t keep = 0;
  int shown = -1;
  while (w.first + w.count < lines) {
    if (CheckAbort()) return stop(false);
    if (w.count == capacity) {
      // A full window whose sink still needs its first line can take nothing more, so the pass
      // fails instead of looping forever.
      if (keep <= w.first) return stop(true);
      const uint32_t drop = std::min(keep - w.first, w.count);
      std::memmove(window, window + uint64_t{drop} * line_bytes, uint64_t{w.count - drop} * line_bytes);
      w.first += drop;
      w.count -= drop;
    }
    // The READ is bounded by the transfer limit, the free room and the lines left, and lands after
    // the held lines, so ConsumePass sees only new bytes.
    const uint32_t n = std::min({chunk, capacity - w.count, lines - w.first - w.count});
    const uint32_t at = w.count * line_bytes;
    if (ReadData(n * line_bytes, window + at) != 0) return stop(true);
    ConsumePass(&consumer, at, n * line_bytes);
    w.count += n;
    keep = sink(context, w);
    const int percent = static_cast<int>(uint64_t{w.first + w.count} * 100 / lines);
    // Passes of 100 lines or fewer show no percentage.
    if (lines > 100 && percent != shown) {
      shown = percent;
      ProgressValue(percent);
      ProgressMessage("Reading %d%%\r", percent);
    }
  }
  return 0;
}

}  // namespace lumbra
