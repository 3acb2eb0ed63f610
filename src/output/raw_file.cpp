#include "output/raw_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "acquisition/raw_outcome.h"
#include "acquisition/scan_buffer.h"
#include "job/globals.h"
#include "messages/messages.h"
#include "messages/notices.h"
#include "messages/text_field.h"
#include "output/output_names.h"
#include "platform/file.h"

namespace lumbra {

int WriteRawFile(const char* pattern, ScanRecord* record, char* name_out, NameRule rule) {
  char name[kNameSize];
  if (!scan_buffer || !record->buffer) {
    Message("No scan data to write !!!\r\n");
    NoteFailure();
    return -1;
  }
  std::FILE* f = CreateOutputFile(pattern, name, rule);
  const int create_error = errno;
  if (name_out) CopyField(name_out, kNameSize, name);
  if (!f) {
    const char* tried = name[0] ? name : pattern;
    Message("Raw file (%s) create failed !!!\r\n", tried);
    FileFailure("create", "the raw file", tried, create_error);
    return -1;
  }
  // The header goes out first with header_size 0 and is completed only after
  // all data is on the disk, so a file cut short by a failed write says so,
  // as one left by an interrupted read does.
  record->header_size = 0;
  uint8_t head[kRawDataOffset] = {};
  std::memcpy(head, record, kRawHeaderSize);
  bool ok = std::fwrite(head, 1, sizeof head, f) == sizeof head;
  ok = ok && std::fwrite(scan_buffer, 1, record->buffer_bytes, f) == record->buffer_bytes;
  ok = ok && std::fflush(f) == 0 && platform::FileSync(fileno(f)) == 0;
  int error = ok ? 0 : errno;  // the first failure's reason
  if (ok) {
    record->header_size = kRawHeaderSize;
    std::memcpy(head, record, kRawHeaderSize);
    ok = std::fseek(f, 0, SEEK_SET) == 0 && std::fwrite(head, 1, kRawHeaderSize, f) == kRawHeaderSize &&
         std::fflush(f) == 0;
    if (!ok) {
      error = errno;
      record->header_size = 0;
    }
  }
  if (std::fclose(f) != 0 && ok) {
    error = errno;
    ok = false;
  }
  if (!ok) {
    RawFileNotWritten(name, error);
    return -1;
  }
  RawFileCreated(name);
  return 0;
}

}  // namespace lumbra
