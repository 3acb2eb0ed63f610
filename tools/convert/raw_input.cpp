/*
 * Loads a raw file back into a ScanRecord and the scan buffer. The header block is read first and
 * checked, on its own by CheckHeader and then against the file length, before any size taken from
 * it is used. Only after these checks is the buffer allocated at the size the read had, and then
 * the data bytes are read into scan_buffer. A file whose header size is 0 is accepted only with
 * incomplete; it is cut to its whole lines and a note reports this. Every failure leaves the
 * reason in error and the record freed.
 */
#include "convert/raw_input.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "acquisition/raw_format.h"
#include "acquisition/scan_buffer.h"

namespace lumbra {

namespace {

// Used as a unique_ptr deleter, so the file is closed on every return path.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Up to three numbers go into a 256-byte buffer; snprintf cuts any longer text.
std::string Format(const char* format, unsigned long long a, unsigned long long b = 0,
                   unsigned long long c = 0) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// The header alone: what it says must hold together before any size from it
// is trusted.
int CheckHeader(const ScanRecord& h, std::string* error) {
  if (h.bits_per_sample != 8 && h.bits_per_sample != 16) {
    *error = Format("not a raw file: %llu bits per sample (8 or 16 expected)", h.bits_per_sample);
    return -1;
  }
  if (h.samples_per_pixel != 3) {
    *error = Format("not a raw file: %llu samples per pixel (3 expected)", h.samples_per_pixel);
    return -1;
  }
  // 3 bytes per pixel for 8-bit samples and 6 for 16-bit ones, since there are always three
  // samples.
  const uint32_t pixel_bytes = h.bits_per_sample / 8u * 3u;
  if (h.bytes_per_scanline == 0 || h.bytes_per_scanline % pixel_bytes != 0) {
    *error = Format("inconsistent header: %llu bytes per line is not a whole number of %llu-byte "
                    "pixels",
                    h.bytes_per_scanline, pixel_bytes);
    return -1;
  }
  if (h.buffer_bytes == 0 || h.buffer_bytes % h.bytes_per_scanline != 0) {
    *error = Format("inconsistent header: %llu data bytes are not a whole number of %llu-byte lines",
                    h.buffer_bytes, h.bytes_per_scanline);
    return -1;
  }
  // The read leaves out the last 2 x shift lines when it registers the
  // colours; every other line of the data is counted.
  const uint64_t lines = h.buffer_bytes / h.bytes_per_scanline;
  // Example: 100 counted lines with a shift of 2 need 104 lines of data, so buffer_bytes must be
  // 104 times bytes_per_scanline. The sum is done in 64 bits so that a large num_scanlines cannot
  // wrap around.
  if (h.line_shift > 8 || uint64_t{h.num_scanlines} + 2u * h.line_shift != lines) {
    *error = Format("inconsistent header: %llu lines with a colour shift of %llu do not fit the "
                    "%llu lines of data",
                    h.num_scanlines, h.line_shift, lines);
    return -1;
  }
  return 0;
}

}  // namespace

int LoadRawFile(const char* path, bool incomplete, ScanRecord* record, std::string* error,
                std::string* note) {
  // The record is freed first, so a failure at any later step leaves no scan behind.
  FreeScanBuffer(record);
  note->clear();
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path, "rb"));
  struct stat st{};
  // errno comes from whichever call failed, fopen or fstat.
  if (!f || fstat(fileno(f.get()), &st) != 0) {
    *error = std::string("cannot open: ") + std::strerror(errno);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = "not a regular file";
    return -1;
  }
  const uint64_t length = static_cast<uint64_t>(st.st_size);
  uint8_t head[kRawDataOffset];
  // The header block is exactly kRawDataOffset bytes, and the data follows it.
  if (length < kRawDataOffset || std::fread(head, 1, sizeof head, f.get()) != sizeof head) {
    *error = Format("too short for a raw file: %llu bytes, where the header block alone has %llu",
                    length, kRawDataOffset);
    return -1;
  }
  ScanRecord h;
  // This relies on ScanRecord being no larger than the header block it is copied from.
  std::memcpy(&h, head, sizeof h);
  if (h.header_size != kRawHeaderComplete && h.header_size != 0) {
    *error = Format("not a raw file: header size %llu (%llu expected)", h.header_size,
                    kRawHeaderComplete);
    return -1;
  }
  // Everything between the record bytes and the start of the data must be zero.
  if (std::any_of(head + kRawHeaderBytes, head + kRawDataOffset, [](uint8_t b) { return b; })) {
    *error = Format("not a raw file: bytes %llu to %llu of its header block are not zero",
                    kRawHeaderBytes, kRawDataOffset - 1);
    return -1;
  }
  const bool finished = h.header_size == kRawHeaderComplete;
  if (!finished && !incomplete) {
    *error = "the read that wrote this file did not finish (header size 0); --incomplete "
             "converts the complete lines it holds";
    return -1;
  }
  if (CheckHeader(h, error) != 0) return -1;

  // The length check above makes sure this subtraction cannot go below zero.
  const uint64_t data = length - kRawDataOffset;
  if (data > h.buffer_bytes) {
    *error = Format("inconsistent: %llu bytes follow the %llu data bytes its header gives",
                    data - h.buffer_bytes, h.buffer_bytes);
    return -1;
  }
  uint32_t lines = h.num_scanlines;
  if (finished && data < h.buffer_bytes) {
    *error = Format("truncated: it holds %llu of the %llu data bytes its header gives", data,
                    h.buffer_bytes);
    return -1;
  }
  if (!finished) {
    // An unfinished read appended its data line by line; what made it to
    // the file is good, the rest never came.
    const uint64_t whole = data / h.bytes_per_scanline;
    // Example: 5500 data bytes with 1000-byte lines hold 5 whole lines, so 5 of, say, 100 counted
    // lines are converted. The min keeps the count from going above num_scanlines even when the
    // data reaches into the 2 × shift lines.
    lines = static_cast<uint32_t>(std::min<uint64_t>(lines, whole));
    if (lines == 0) {
      *error = "the read that wrote this file did not finish and left no complete line";
      return -1;
    }
    *note = Format("the read that wrote this file did not finish: converting %llu of its %llu "
                   "lines",
                   lines, h.num_scanlines);
  }

  // The buffer is allocated at the size the read had, so that the writer
  // sees what it would have seen after the read.
  *record = h;
  // For the allocation, num_scanlines is set to every line of the data, including the shift lines,
  // so that the buffer has the size the read gave it.
  record->buffer = 0;
  record->buffer_bytes = 0;
  record->num_scanlines = h.buffer_bytes / h.bytes_per_scanline;
  if (AllocScanBuffer(record, 3, h.bits_per_sample) != 0) {
    FreeScanBuffer(record);
    *error = Format("not enough memory for %llu bytes of scan data", h.buffer_bytes);
    return -1;
  }
  // The buffer handle is kept across the copy of the header, which sets the buffer field again.
  const uint32_t buffer = record->buffer;
  *record = h;
  // The record is always marked complete here, so that its header size never shows 0 after
  // loading, whether or not the read finished.
  record->header_size = kRawHeaderComplete;
  record->buffer = buffer;
  record->num_scanlines = lines;
  // Only the bytes present in the file are read. For an unfinished file this can be less than the
  // buffer holds.
  if (std::fread(scan_buffer, 1, data, f.get()) != data) {
    FreeScanBuffer(record);
    *error = std::string("read failed: ") + std::strerror(errno);
    return -1;
  }
  return 0;
}

}  // namespace lumbra
