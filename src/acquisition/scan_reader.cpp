#include "acquisition/scan_reader.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "acquisition/raw_format.h"
#include "acquisition/raw_outcome.h"
#include "acquisition/read_trace.h"
#include "acquisition/scan_buffer.h"
#include "acquisition/scan_consumer.h"
#include "commands/commands.h"
#include "job/globals.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "messages/notices.h"
#include "messages/progress.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/file.h"
#include "platform/owned_fd.h"
#include "platform/thread.h"

namespace lumbra {

namespace {

constexpr uint32_t kTransferLimit = 65536;  // the most one data phase carries
constexpr uint32_t kPassLines = 16;         // keeps progress and abort responsive
constexpr int kWaitMs = 1000;

constexpr uint8_t kReading = 0;
constexpr uint8_t kRunning = 1;
constexpr uint8_t kStopped = 2;

// The fields the two threads share, each written by one of them. The record
// is packed, so they are reached by offset; the scan record in Globals is
// aligned, and these offsets keep them on their natural boundaries.
static_assert(offsetof(ScanRecord, bytes_read) % 4 == 0);

template <typename T, size_t kOffset>
std::atomic_ref<T> Shared(ScanRecord* record) {
  return std::atomic_ref<T>(*reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(record) + kOffset));
}
std::atomic_ref<uint32_t> BytesRead(ScanRecord* r) {
  return Shared<uint32_t, offsetof(ScanRecord, bytes_read)>(r);
}
std::atomic_ref<uint8_t> ReaderState(ScanRecord* r) {
  return Shared<uint8_t, offsetof(ScanRecord, reader_state)>(r);
}
std::atomic_ref<uint8_t> StopRequest(ScanRecord* r) {
  return Shared<uint8_t, offsetof(ScanRecord, stop_request)>(r);
}


struct ReaderStart {
  ScanRecord* record;
  int wake_event;
};

int ReaderBody(void* arg) {
  auto* start = static_cast<ReaderStart*>(arg);
  return ScanReader(start->record, start->wake_event);
}

// The reader thread, from its start to its end: however the read ends, the
// thread is asked to stop and waited for before anything else goes.
class ReaderThread {
 public:
  ReaderThread(ScanRecord* record, int wake_event)
      : start_{record, wake_event}, thread_(platform::ThreadStart(&ReaderBody, &start_)) {}
  ~ReaderThread() {
    if (!thread_) return;
    StopRequest(start_.record).store(1, std::memory_order_release);
    platform::ThreadJoin(thread_);
  }
  ReaderThread(const ReaderThread&) = delete;
  ReaderThread& operator=(const ReaderThread&) = delete;

  bool started() const { return thread_ != nullptr; }
  // Waits for the thread to end (after its READ in progress); the body's result.
  int Join() {
    const int result = platform::ThreadJoin(thread_);
    thread_ = nullptr;
    return result;
  }

 private:
  ReaderStart start_;
  platform::Thread* thread_;
};

// The event the consumer sleeps on: the transport's completion event, or,
// for a host or a test that set none, a private one that goes with the read.
class WakeEvent {
 public:
  WakeEvent()
      : own_(g.data_event < 0 ? platform::EventCreate() : platform::kNullHandle),
        handle_(g.data_event < 0 ? own_ : g.data_event) {}
  ~WakeEvent() { platform::EventClose(own_); }
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;

  int handle() const { return handle_; }

 private:
  int own_;
  int handle_;
};

// The scan buffer is the caller's only after a read that has ended well;
// every other way out of the read releases it.
class BufferUntilDone {
 public:
  explicit BufferUntilDone(ScanRecord* record) : record_(record) {}
  ~BufferUntilDone() {
    if (!kept_) FreeScanBuffer(record_);
  }
  BufferUntilDone(const BufferUntilDone&) = delete;
  BufferUntilDone& operator=(const BufferUntilDone&) = delete;

  void Keep() { kept_ = true; }

 private:
  ScanRecord* record_;
  bool kept_ = false;
};

// Whether the scan that GET DATA STATUS described can be read; says why not.
bool GeometryUsable(uint32_t lines, uint32_t line_bytes, int bits) {
  const uint32_t sample_bytes = (static_cast<uint32_t>(bits) + 7) / 8;
  if (lines == 0 || sample_bytes == 0 || line_bytes < sample_bytes ||
      line_bytes % sample_bytes != 0) {
    Message("Scan holds no samples (%u lines of %u bytes)\r\n", lines, line_bytes);
    return false;
  }
  // READs carry whole lines; a line that no transfer can hold would never
  // arrive.
  if (line_bytes > TransferLimit()) {
    Message("Scan line of %u bytes is longer than the largest transfer (%u bytes)\r\n",
            line_bytes, TransferLimit());
    return false;
  }
  return true;
}

// The read cannot begin or go on: nothing of it is kept.
void ReportFatal(ScanRecord* record) {
  record->num_scanlines = 0;  // no stale geometry beside a released buffer
  ReportFatalRead();
}

const char* ColourName(uint32_t column) {
  static const char* const kNames[3] = {"red", "green", "blue"};
  return kNames[column % 3];
}

}  // namespace

uint32_t TransferLimit() { return std::min(g.max_transfer, kTransferLimit); }

void ReportFatalRead() {
  Message("Fatal error in ReadScan !!!\r\n");
  NoteFailure();
  abort_flag.store(kAbortReadError, std::memory_order_relaxed);
}

int ScanReader(ScanRecord* record, int wake_event) {
  auto bytes_read = BytesRead(record);
  auto state = ReaderState(record);
  auto stop = StopRequest(record);
  const uint32_t total = record->buffer_bytes;
  const uint32_t line = record->bytes_per_scanline;
  uint32_t chunk = std::min(total, TransferLimit());
  chunk = line ? chunk / line * line : 0;
  record->chunk_bytes = chunk;
  bytes_read.store(0, std::memory_order_release);
  // stop_request was cleared before the thread started (AllocScanBuffer);
  // clearing it here could undo a stop the consumer has already asked for.
  state.store(kRunning, std::memory_order_release);
  // A line longer than one transfer makes no progress; stop at once rather
  // than loop for ever (ReadScan refuses such scans before it gets here).
  if (chunk == 0) state.store(kStopped, std::memory_order_release);

  int result = 0;
  uint32_t done = 0;
  while (done < total) {
    if (stop.load(std::memory_order_acquire)) state.store(kStopped, std::memory_order_release);
    if (state.load(std::memory_order_acquire) != kRunning) break;
    const uint32_t n = std::min(chunk, total - done);
    state.store(kReading, std::memory_order_release);
    const int status = ReadData(n, scan_buffer + done);
    if (status != 0) result = -1;
    state.store(status != 0 ? kStopped : kRunning, std::memory_order_release);
    // Published only once the READ has returned: every byte below it is
    // complete. The count moves on after a failure too; the state says so.
    done += n;
    bytes_read.store(done, std::memory_order_release);
    if (wake_event >= 0) platform::EventSignal(wake_event);
  }
  if (wake_event >= 0) platform::EventSignal(wake_event);
  return result;
}

int ReadScan(ScanRecord* record, int samples_per_pixel, int bits, int calibrate, int lpi,
             const char* raw_path) {
  FreeScanBuffer(record);
  TraceOff trace;  // the reader thread's READs print nothing
  BufferUntilDone buffer(record);
  // The read cannot begin: the trace is back for the CANCEL, which goes out
  // before the report.
  auto fatal = [&] {
    trace.Restore();
    Cancel();
    ReportFatal(record);
    return -1;
  };

  uint32_t lines = 0, line_bytes = 0;
  const int status = GetDataStatus(&lines, &line_bytes);
  if (status == 0) {
    record->num_scanlines = lines;
    record->bytes_per_scanline = line_bytes;
  }
  if (status != 0 || !GeometryUsable(lines, line_bytes, bits) ||
      AllocScanBuffer(record, samples_per_pixel, bits) != 0)
    return fatal();
  record->lpi = static_cast<uint16_t>(lpi);
  record->frame_setting = static_cast<uint8_t>(g.frame_setting);
  record->reverse = record->frame_setting & 1;

  platform::OwnedFd raw;
  // The first failed write of the raw file, for the person: the read goes on
  // without it as the format allows, but the file is not what it claims.
  int raw_error = 0;
  auto write_raw = [&](const void* data, size_t n) {
    if (platform::FileWrite(raw.Get(), data, n) != 0 && raw_error == 0) raw_error = errno ? errno : EIO;
  };
  if (raw_path && lpi > 0) {
    raw.Reset(platform::FileCreate(raw_path));
    if (!raw) {
      const int error = errno;
      Message("Raw file (%s) create failed !!!\r\n", raw_path);
      FileFailure("create", "the raw file", raw_path, error);
    } else {
      // The header says "incomplete" until the read has ended normally.
      record->header_size = 0;
      uint8_t head[kRawDataOffset] = {};
      std::memcpy(head, record, kRawHeaderBytes);
      write_raw(head, sizeof head);
    }
  }

  ScanConsumer consumer;
  if (BeginConsume(&consumer, record, scan_buffer, bits, calibrate, lpi, static_cast<bool>(raw)) != 0)
    return fatal();

  // The consumer sleeps on the event; the reader thread signals it after
  // each READ itself, so the wake-up does not hang on what a carrier does
  // with the transport's event.
  WakeEvent event;
  ReaderThread reader(record, event.handle());
  if (!reader.started()) return fatal();

  auto bytes_read = BytesRead(record);
  auto state = ReaderState(record);
  const uint32_t total = record->buffer_bytes;
  const uint32_t pass_limit = kPassLines * line_bytes;
  uint32_t processed = 0;
  bool stopped = false;
  while (processed < total) {
    if (CheckAbort() || state.load(std::memory_order_acquire) == kStopped) {
      StopRequest(record).store(1, std::memory_order_release);
      stopped = true;
      break;
    }
    uint32_t available = bytes_read.load(std::memory_order_acquire) - processed;
    if (available == 0) {
      platform::EventReset(event.handle());
      available = bytes_read.load(std::memory_order_acquire) - processed;
      if (available == 0) {
        if (platform::EventWait(event.handle(), kWaitMs) < 0) platform::SleepMs(1);
        continue;
      }
    }
    const uint32_t pass = std::min(available, pass_limit);
    ConsumePass(&consumer, processed, pass);
    if (raw) write_raw(scan_buffer + processed, pass);
    processed += pass;
    if (record->num_scanlines > 100) {
      const int percent =
          static_cast<int>(record->lines_done * 100u / record->num_scanlines);
      ProgressValue(percent);
      ProgressMessage("Reading %d%%\r", percent);
    }
  }

  // A read that went to its end gets the trace back before the reader is
  // waited for; a stopped one only after its CANCEL.
  if (!stopped) trace.Restore();
  // The thread ends after its READ in progress; only then may another
  // command go out.
  const bool read_failed = reader.Join() != 0;
  if (stopped || read_failed) {
    // A READ that failed on the last piece ends the loop normally; it is a
    // failed read all the same, not a complete scan. The buffer goes, and a
    // raw file keeps header_size 0.
    Cancel();
    trace.Restore();
    if (read_failed) ReportFatal(record);
    if (raw) {
      raw.Reset();
      if (raw_error)
        RawFileNotWritten(raw_path, raw_error);
      else
        RawFileLeftUnfinished(raw_path);
    }
    return -1;
  }

  buffer.Keep();
  FinishConsume(&consumer);
  if (g.step)
    Message("Samples = %d, min = %d, max = %d, average = %d\r\n",
            static_cast<int>(consumer.count), record->sample_min, record->sample_max,
            record->sample_average);
  if (raw) {
    // The header says complete only once every byte is on the disk: a file
    // cut short by a failed write, or by a crash, keeps header_size 0.
    if (raw_error == 0 && platform::FileSync(raw.Get()) != 0) raw_error = errno ? errno : EIO;
    if (raw_error == 0) {
      record->header_size = kRawHeaderComplete;
      if (platform::FileSeek(raw.Get(), 0) != 0) raw_error = errno ? errno : EIO;
      if (raw_error == 0) write_raw(record, kRawHeaderBytes);
      if (raw_error != 0) record->header_size = 0;
    }
    raw.Reset();
    if (raw_error == 0)
      RawFileCreated(raw_path);
    else
      RawFileNotWritten(raw_path, raw_error);
  }
  if (consumer.underflows)
    Message("Underflows = %d (worst = %d at %d %s on line %d)\r\n",
            static_cast<int>(consumer.underflows), static_cast<int>(consumer.worst),
            (static_cast<int>(consumer.worst_column) - consumer.first_sample) / 3,
            ColourName(consumer.worst_column), static_cast<int>(consumer.worst_line));
  if (consumer.overflows) Message("Overflows = %d\r\n", static_cast<int>(consumer.overflows));
  return CheckAbort() ? 1 : 0;
}

}  // namespace lumbra
