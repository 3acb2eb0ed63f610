#include "acquisition/scan_record.h"

namespace lumbra {

uint8_t* scan_buffer = nullptr;

}  // namespace lumbra
