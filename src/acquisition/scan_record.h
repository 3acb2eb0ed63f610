// The description of the scan buffer and the last read; the same 48 bytes
// open every raw file.
#pragma once
#include <cstdint>

namespace lumbra {

#pragma pack(push, 1)
struct ScanRecord {
  uint8_t bytes[48];  // fields arrive with the scan reader
};
#pragma pack(pop)
static_assert(sizeof(ScanRecord) == 48);

}  // namespace lumbra
