#include "output/dump_tiff.h"

#include <cerrno>
#include <cstdio>

#include "acquisition/scan_buffer.h"
#include "messages/messages.h"
#include "messages/notices.h"
#include "output/tiff_file.h"
#include "platform/staged_file.h"

namespace lumbra {

int WriteDumpTiff(const char* path, const ScanRecord* record) {
  const int bits = (record->bits_per_sample + 7) & ~7;
  const uint32_t pixel = static_cast<uint32_t>(bits / 8) * record->samples_per_pixel;
  if (!scan_buffer || !record->buffer || (bits != 8 && bits != 16) ||
      record->samples_per_pixel != 3 || record->bytes_per_scanline < pixel) {
    Message("No scan data to write !!!\r\n");
    NoteFailure();
    return -1;
  }
  const uint32_t cols = record->bytes_per_scanline / pixel;
  const uint32_t lines = record->buffer_bytes / record->bytes_per_scanline;
  // The dump replaces its file only once it is whole.
  platform::StagedFile file;
  TiffOutput out;
  std::FILE* f = file.Open(path, platform::StagedFile::Hold::kReplace);
  if (!f || TiffOutputOpen(&out, f, path) != 0) {
    const int error = errno;
    Message("TIFF file (%s) create failed !!!\r\n", path);
    FileFailure("create", "the TIFF file", path, error);
    return -1;
  }
  // Every line of the buffer is written, also those a registered read no
  // longer counts, so the length is the number of lines the buffer holds.
  PictureTags tags;
  // Across the line every read of ours has 4000 samples per inch; along the
  // carriage the read's lpi, which reads for the tunings leave at 0 (their
  // windows run at 4000 too).
  tags.x_resolution = 4000;
  tags.y_resolution = record->lpi ? record->lpi : 4000;
  tags.description = "Scan buffer as read: reference pixels first, colours not registered";
  TiffSetFields(&out, cols, lines, bits, 3, tags);
  TiffOutputHold(&out, scan_buffer, scan_buffer + record->buffer_bytes);
  const size_t row_bytes = size_t{cols} * pixel;
  bool write_failed = false;
  for (uint32_t r = 0; r < lines && !write_failed; ++r) {
    uint8_t* row = scan_buffer + static_cast<size_t>(r) * record->bytes_per_scanline;
    write_failed = TiffWriteRow(&out, r, row, row_bytes) != 0 || out.failed;
  }
  if (const int error = TiffOutputCommit(&out, &file, write_failed)) {
    Message("TIFF file (%s) write failed !!!\r\n", path);
    FileWriteFailure("the TIFF file", path, error);
    return -1;
  }
  Message("** Dump file %s created\r\n", path);
  return 0;
}

}  // namespace lumbra
