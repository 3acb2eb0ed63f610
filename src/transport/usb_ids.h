// The scanner on USB: the vendor and product numbers both carriers look for
// and the virtual scanner reports, and the endpoint the scan data comes on.
#pragma once
#include <cstdint>

namespace lumbra {

constexpr uint16_t kScannerVendor = 0x04A9;
constexpr uint16_t kScannerProduct = 0x3042;
constexpr uint8_t kScannerBulkIn = 0x81;

}  // namespace lumbra
