#include "output/export.h"

#include "job/globals.h"
#include "messages/keys.h"
#include "output/converter.h"
#include "output/raw_file.h"

namespace lumbra {

int ExportScan(const char* output_pattern, ScanRecord* record, int lpi, const char* raw_pattern) {
  if (record->lpi == 0) record->lpi = static_cast<uint16_t>(lpi);
  // The converter gets the name the file was actually created under.
  char raw[kNameSize];
  if (WriteRawFile(raw_pattern ? raw_pattern : g.raw_name, record, raw) == 0) RunConverter(output_pattern, raw);
  return CheckAbort();
}

}  // namespace lumbra
