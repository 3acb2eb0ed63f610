#include "output/raw_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "acquisition/scan_buffer.h"
#include "job/globals.h"
#include "messages/messages.h"
#include "messages/notices.h"
#include "messages/text_field.h"
#include "output/output_names.h"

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
  // all data is written, so a file cut short by a failed write says so, as
  // one left by an interrupted read does.
  record->header_size = 0;
  uint8_t head[kRawDataOffset] = {};
  std::memcpy(head, record, kRawHeaderSize);
  bool ok = std::fwrite(head, 1, sizeof head, f) == sizeof head;
  ok = ok && std::fwrite(scan_buffer, 1, record->buffer_bytes, f) == record->buffer_bytes;
  record->header_size = kRawHeaderSize;
  if (ok) {
    std::memcpy(head, record, kRawHeaderSize);
    ok = std::fflush(f) == 0 && std::fseek(f, 0, SEEK_SET) == 0 &&
         std::fwrite(head, 1, kRawHeaderSize, f) == kRawHeaderSize;
  }
  int error = ok ? 0 : errno;  // the first failure's reason
  if (std::fclose(f) != 0 && ok) {
    error = errno;
    ok = false;
  }
  if (!ok) {
    Message("Raw file (%s) write failed !!!\r\n", name);
    FileFailure("write", "the raw file", name, error);
    return -1;
  }
  Message("** Raw file %s created\r\n", name);
  return 0;
}

}  // namespace lumbra
