// The scan buffer stored unchanged as a TIFF, for looking at what the sensor
// delivered (reference pixels, unregistered colours and all).
#pragma once

#include "job/scan_record.h"

namespace lumbra {

// Writes every line of the buffer to path (an existing file is replaced).
// Returns 0, or -1 when there is no scan data or the file cannot be created
// or written (with a message).
int WriteDumpTiff(const char* path, const ScanRecord* record);

}  // namespace lumbra
