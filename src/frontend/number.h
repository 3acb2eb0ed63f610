#pragma once
#include <cstdint>

namespace lumbra {

// The decimal value at the start of text: an optional sign and digits, 0
// when there are none. Values beyond 32 bits saturate instead of wrapping.
int32_t DecimalValue(const char* text);

// Parses a whole word as a non-negative decimal number; false when it is
// empty, has other characters or is too large.
bool ParseHandle(const char* text, const char* end, int* value);

}  // namespace lumbra
