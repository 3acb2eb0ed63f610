// Leaving the conversion of a scan to the converter program.
#pragma once

#include "job/scan_record.h"

namespace lumbra {

// Stores lpi into the record when it has none, writes the buffer as a raw file
// named from raw_pattern (null: the raw_name pattern) and, when that worked,
// starts the converter on it with output_pattern. Returns the result of
// CheckAbort.
int ExportScan(const char* output_pattern, ScanRecord* record, int lpi,
               const char* raw_pattern = nullptr);

}  // namespace lumbra
