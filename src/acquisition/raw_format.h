// Raw data files: the 48-byte scan record (little-endian, field by field as
// ScanRecord lays it out), zero bytes up to 512, then the scan buffer.
#pragma once
#include <cstdint>

#include "job/scan_record.h"

namespace lumbra {

constexpr uint32_t kRawHeaderBytes = sizeof(ScanRecord);  // 48
constexpr uint32_t kRawDataOffset = 512;
// header_size of a complete file; 0 marks a file whose read did not end normally.
constexpr uint32_t kRawHeaderComplete = kRawHeaderBytes;

static_assert(kRawHeaderBytes == 48);

}  // namespace lumbra
