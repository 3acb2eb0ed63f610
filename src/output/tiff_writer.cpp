#include "output/tiff_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "acquisition/scan_buffer.h"
#include "job/globals.h"
#include "job/output_settings.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "messages/notices.h"
#include "messages/progress.h"
#include "messages/stop_report.h"
#include "messages/text_field.h"
#include "output/export.h"
#include "output/output_names.h"
#include "output/quarter_turn.h"
#include "output/scan_picture.h"
#include "output/tiff_file.h"
#include "platform/staged_file.h"

namespace lumbra {

namespace {

// Rows are turned in bands of up to 128 rows (and 8 MiB): a band reads 128
// pixels, twelve cache lines, from each buffer line in one run. Every band
// walks all the buffer's lines, each in a page of its own, so fewer, wider
// bands cost fewer of those walks: on a full 16-bit frame 128 rows took 0.6
// of the time of 32 with the shift still to apply, and 256 twice as long
// again (the two bands no longer stay in the cache). Two bands take turns:
// one is turned while the other is being written.
constexpr size_t kBandBytes = 8u << 20;
constexpr int kBandRows = 128;

// "** File NAME created", or "not written" after an abort, as a message and
// as the stage text; the result of the abort poll.
int ReportFile(const char* name, bool written) {
  const char* what = written ? "created" : "not written";
  Message("** File %s %s\r\n", name, what);
  StopReportFile("%s %s", name, written ? "written" : "not written");
  char text[kNameSize + 32];
  std::snprintf(text, sizeof text, "** File %s %s\r\n", name, what);
  ProgressText(text);
  return CheckAbort();
}

}  // namespace

int WriteScanTiff(const char* pattern, ScanRecord* record, int lpi, char* name_out,
                  const PictureNotes* given) {
  const PictureNotes notes = given ? *given : PictureNotes{};
  const PictureEncoding encoding = notes.encoding;
  if (name_out) name_out[0] = '\0';
  if (g.export_) return ExportScan(pattern, record, lpi, notes.raw_pattern);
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
  const uint8_t* table =
      record->bits_per_sample == 16 ? EightBitTable(encoding, OutTable()) : nullptr;
  const int channels = GreyEncoding(encoding) ? 1 : 3;
  const ScanPicture picture = PictureOfScan(*record, scan_buffer, g.first_sample, table, channels);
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
  platform::StagedFile file;
  TiffOutput out;  // after the file and the bands: given up before either goes
  std::FILE* f = bands ? CreateStagedOutputFile(pattern, name, &file, notes.rule) : nullptr;
  int error = bands ? errno : ENOMEM;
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
  PictureTags tags;
  // Buffer lines (the picture's columns) lie at the read's lpi; the window
  // of every picture we scan has the same resolution across.
  tags.x_resolution = tags.y_resolution = record->lpi;
  tags.encoding = FileEncoding(encoding, table);
  if (notes.description) tags.description = notes.description;
  const bool zip = Output().zip;
  TiffSetFields(&out, static_cast<uint32_t>(rows), static_cast<uint32_t>(height), out_bits, channels, tags,
                zip);

  uint8_t* const halves[2] = {reinterpret_cast<uint8_t*>(bands.get()),
                              reinterpret_cast<uint8_t*>(bands.get() + band_words)};
  TiffOutputHold(&out, halves[0], halves[1] + band_bytes);
  bool aborted = false, write_failed = false;
  for (int r0 = 0, b = 0; r0 < height && !aborted && !write_failed; r0 += band, b ^= 1) {
    const int n = std::min(band, height - r0);
    // This half was filled two bands ago; the flush after the last band
    // returned only once it had been written.
    uint8_t* block = halves[b];
    TurnRows(q, r0, n, block, row_bytes);
    TiffCompressRows(&out, static_cast<uint32_t>(r0), block, row_bytes, row_bytes, n);
    for (int j = 0; j < n; ++j) {
      const int r = r0 + j;
      ProgressValue(static_cast<int>(r * 100LL / height));
      if (r % 100 == 0) ProgressMessage("line = %4d\r", r);
      write_failed = TiffWriteRow(&out, static_cast<uint32_t>(r), block + j * row_bytes,
                                  row_bytes) != 0 ||
                     out.failed;
      if (write_failed || (aborted = CheckAbort())) break;
    }
    TiffOutputFlush(&out);  // written while the next band is turned
  }
  // A picture cut off by an abort or a failed write is no picture: neither
  // its name nor its temporary file stays, and the number is free again.
  // One whose rows are all written is kept, whatever comes after.
  if (aborted) {
    TiffOutputDiscard(&out);
    file.Discard();
    return ReportFile(name, false);
  }
  error = TiffOutputCommit(&out, &file, write_failed);
  if (error != 0) {
    // Given up whole, as after an abort: neither its name nor its temporary
    // file stays.
    Message("TIFF file (%s) write failed !!!\r\n", name);
    Message("** File %s not written\r\n", name);
    StopReportFile("%s not written", name);
    FileWriteFailure("the TIFF file", name, error);
    return -1;
  }
  if (name_out) CopyField(name_out, kNameSize, name);
  return ReportFile(name, true);
}

}  // namespace lumbra
