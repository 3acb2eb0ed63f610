#include "acquisition/tiff_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "acquisition/export.h"
#include "acquisition/output_names.h"
#include "acquisition/quarter_turn.h"
#include "acquisition/scan_picture.h"
#include "acquisition/scan_buffer.h"
#include "acquisition/tiff_file.h"
#include "job/globals.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "messages/notices.h"
#include "messages/progress.h"
#include "messages/text_field.h"

namespace lumbra {

namespace {

// Rows are turned in bands of up to 32 rows (and about 1 MiB): a band reads
// 32 pixels, three cache lines, from each buffer line in one run, and is
// still in the cache when it is written. Two bands take turns: one is turned
// while the other is being written.
constexpr size_t kBandBytes = 1u << 20;
constexpr int kBandRows = 32;

}  // namespace

int WriteScanTiff(const char* pattern, ScanRecord* record, int lpi, char* name_out) {
  if (name_out) name_out[0] = '\0';
  if (g.export_) return ExportScan(pattern, record, lpi);
  if (record->lpi == 0) record->lpi = static_cast<uint16_t>(lpi);

  const int bytes_per_sample = (record->bits_per_sample + 7) / 8;
  // The record lives in the host-visible settings: check it against the
  // buffer before reading through it.
  if (!scan_buffer || !record->buffer || (bytes_per_sample != 1 && bytes_per_sample != 2) ||
      record->samples_per_pixel != 3 ||
      static_cast<uint64_t>(record->num_scanlines) * record->bytes_per_scanline >
          record->buffer_bytes) {
    Message("No scan data to write !!!\r\n");
    NoteFailure();
    return -1;
  }
  const uint8_t* table = record->bits_per_sample == 16 ? OutTable() : nullptr;
  const ScanPicture picture = PictureOfScan(*record, scan_buffer, g.first_sample, table);
  const int shift = picture.shift;
  if (record->line_shift == 0) record->line_shift = static_cast<uint8_t>(shift);
  const int cols = picture.turn.cols;
  const int rows = picture.turn.rows;
  const int height = picture.height;
  int inc = 3 * shift * cols + 1;
  if (record->reverse) inc = 2 - inc;
  Message("LPI = %d, cols = %d, rows = %d, shift = %d, inc = %d\r\n", lpi, cols,
          static_cast<int>(picture.lines), shift, inc);
  if (!PictureHasPixels(picture)) {
    Message("No scan data to write !!!\r\n");
    NoteFailure();
    return -1;
  }

  const int out_bits = (record->bits_per_sample == 16 && !table) ? 16 : 8;
  const QuarterTurn& q = picture.turn;
  // Rows of a band lie back to back, so that the band goes to the file
  // system in one piece.
  const size_t row_bytes = TurnRowBytes(q);
  const int band = static_cast<int>(
      std::clamp<size_t>(kBandBytes / row_bytes, 1, static_cast<size_t>(kBandRows)));
  const size_t band_bytes = row_bytes * band;
  // Sized from the rows, so any width fits; uint16_t keeps 16-bit rows aligned.
  const size_t band_words = (band_bytes + 1) / 2;
  std::unique_ptr<uint16_t[]> bands(new (std::nothrow) uint16_t[2 * band_words]);

  char name[kNameSize] = "";
  TiffOutput out;
  bool fresh = false;
  std::FILE* f = bands ? CreateOutputFile(pattern, name, &fresh) : nullptr;
  int error = bands ? errno : ENOMEM;
  if (name_out && f) CopyField(name_out, kNameSize, name);
  if (f && TiffOutputOpen(&out, f, name) != 0) {
    error = errno;
    f = nullptr;
  }
  if (!f) {
    const char* tried = name[0] ? name : pattern;
    Message("TIFF file (%.255s) create failed !!!\r\n", tried);
    FileFailure("create", "the TIFF file", tried, error);
    return -1;
  }
  TiffSetFields(out.tiff, static_cast<uint32_t>(rows), static_cast<uint32_t>(height), out_bits);

  uint8_t* const halves[2] = {reinterpret_cast<uint8_t*>(bands.get()),
                              reinterpret_cast<uint8_t*>(bands.get() + band_words)};
  TiffOutputHold(&out, halves[0], halves[1] + band_bytes);
  bool stop = false, write_failed = false;
  for (int r0 = 0, b = 0; r0 < height && !stop; r0 += band, b ^= 1) {
    const int n = std::min(band, height - r0);
    // This half was filled two bands ago; the flush after the last band
    // returned only once it had been written.
    uint8_t* block = halves[b];
    TurnRows(q, r0, n, block, row_bytes);
    for (int j = 0; j < n; ++j) {
      const int r = r0 + j;
      ProgressValue(static_cast<int>(r * 100LL / height));
      if (r % 100 == 0) ProgressMessage("line = %4d\r", r);
      write_failed = TiffWriteRow(&out, static_cast<uint32_t>(r), block + j * row_bytes,
                                  row_bytes) != 0 ||
                     out.failed;
      if (write_failed || CheckAbort()) {
        stop = true;
        break;
      }
    }
    TiffOutputFlush(&out);  // written while the next band is turned
  }
  if (!TiffOutputClose(&out) || write_failed) {
    // A cut-off TIFF is not a picture: leave no file that looks like one.
    // Only a file made here is taken away; a name the pattern gave outright
    // may be anything (a device, say).
    if (fresh) std::remove(name);
    Message("TIFF file (%s) write failed !!!\r\n", name);
    FileFailure("write", "the TIFF file", name, out.error);
    return -1;
  }
  Message("** File %s created\r\n", name);
  char text[kNameSize + 32];
  std::snprintf(text, sizeof text, "** File %s created\r\n", name);
  ProgressText(text);
  return CheckAbort();
}

}  // namespace lumbra
