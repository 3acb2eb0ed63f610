// Raw data files: the 48-byte scan record, zeros up to offset 512, then the
// scan buffer as it stands.
#pragma once
#include <cstdint>

#include "job/scan_record.h"
#include "output/output_names.h"

namespace lumbra {

constexpr uint32_t kRawHeaderSize = sizeof(ScanRecord);  // 48
constexpr uint32_t kRawDataOffset = 512;

// Writes the scan buffer described by record to a new file named from
// pattern (see NextFreeName; an unnumbered pattern replaces its file).
// Returns 0, or -1 when there is no scan data or the file cannot be created
// or written. When name is given (kNameSize bytes) it receives the name.
int WriteRawFile(const char* pattern, ScanRecord* record, char* name = nullptr,
                 NameRule rule = NameRule::kSpecified);

}  // namespace lumbra
